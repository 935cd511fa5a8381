// The framework's X11 declarations are only visible with this switch (this file is built without the
// precompiled header for that reason).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "ui/platform/X11FileDrag.h"

namespace clop
{

juce::String fileUriList(const juce::StringArray& paths)
{
    juce::String list;
    for (const auto& path : paths)
    {
        juce::String uri("file://");
        const char* bytes = path.toRawUTF8();
        for (; *bytes != 0; ++bytes)
        {
            const auto c = static_cast<unsigned char>(*bytes);
            // The range test keeps out bytes from 0x80 up, which are parts of multi-byte
            // characters, whatever the letter test says of them.
            if (juce::CharacterFunctions::isLetterOrDigit(static_cast<char>(c)) && c < 0x80)
                uri << static_cast<char>(c);
            else if (c == '/' || c == '-' || c == '_' || c == '.' || c == '~')
                uri << static_cast<char>(c);
            else
                uri << "%" << juce::String::toHexString(c).paddedLeft('0', 2).toUpperCase();
        }
        list << uri << "\r\n";
    }
    return list;
}

#if JUCE_LINUX || JUCE_BSD
namespace
{

// The framework's mouse state still has the button down, as the release went to the drag's connection:
// when the drag is over, tell the source component it went up, as the framework's own drag does.
void releaseFrameworkButton(juce::Component::SafePointer<juce::Component> source)
{
    // The component may have been deleted while the drag ran; the safe pointer is null then.
    if (source == nullptr)
        return;
    // The buttons are cleared first because the event below passes these modifiers on; with none
    // held it reads as the release.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withoutMouseButtons();
    if (auto* peer = source->getPeer())
    {
        const auto position =
            peer->globalToLocal(juce::Desktop::getInstance().getMainMouseSource().getScreenPosition());
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, position,
                               juce::ModifierKeys::currentModifiers, juce::MouseInputSource::defaultPressure,
                               juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
    }
}

// One drag on a display connection of its own, so that the target's answers come to us and not to the
// framework's event loop. It lives from the press that started it until the target reports the drop done
// (or refuses it, or the pointer is released over nothing).
class X11FileDrag : private juce::Timer
{
public:
    // Set while a started drag object exists and cleared just before it is deleted. It is what
    // refuses a second drag.
    static inline X11FileDrag* active = nullptr;

    // Takes over the display connection, which the destructor closes. Atoms are numbered by the
    // server, so the ids fetched here match those that other clients use.
    X11FileDrag(::Display* d, const juce::StringArray& files, juce::Component& sourceComponent,
                ::Window sourceWindow)
        : display(d), x(juce::X11Symbols::getInstance()), source(&sourceComponent), ownWindow(sourceWindow),
          uriList(fileUriList(files))
    {
        root = x->xDefaultRootWindow(display);
        auto atom = [this](const char* name) { return x->xInternAtom(display, name, False); };
        xdndAware = atom("XdndAware");
        xdndProxy = atom("XdndProxy");
        xdndEnter = atom("XdndEnter");
        xdndPosition = atom("XdndPosition");
        xdndStatus = atom("XdndStatus");
        xdndLeave = atom("XdndLeave");
        xdndDrop = atom("XdndDrop");
        xdndFinished = atom("XdndFinished");
        xdndSelection = atom("XdndSelection");
        xdndTypeList = atom("XdndTypeList");
        xdndActionCopy = atom("XdndActionCopy");
        xdndActionMove = atom("XdndActionMove");
        xdndActionLink = atom("XdndActionLink");
        xdndActionList = atom("XdndActionList");
        xdndActionDescription = atom("XdndActionDescription");
        uriListType = atom("text/uri-list");
        targetsType = atom("TARGETS");
    }

    // Also cleans up after a start() that failed halfway, so each resource is released only if it
    // was made; the connection goes last because the other calls need it.
    ~X11FileDrag() override
    {
        stopTimer();
        if (window != 0)
            x->xDestroyWindow(display, window);
        if (cursor != 0)
            x->xFreeCursor(display, cursor);
        x->xCloseDisplay(display);
    }

    // Sets up the source window and its properties, takes the pointer and the selection, then
    // plays in the current pointer state. On false the caller deletes the object. On true it
    // deletes itself through end(), which may already have run by the time this returns.
    bool start(::Display* frameworkDisplay)
    {
        // Override-redirect keeps the window manager from managing or placing this helper window,
        // which serves as message source, grab window and selection owner.
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.event_mask = PropertyChangeMask;
        window = x->xCreateWindow(display, root, -10, -10, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent,
                                  CWOverrideRedirect | CWEventMask, &attributes);
        if (window == 0)
            return false;
        // For a target that answers "ask": the choices it may offer.
        const Atom actions[] = {xdndActionCopy, xdndActionMove, xdndActionLink};
        x->xChangeProperty(display, window, xdndActionList, XA_ATOM, 32, PropModeReplace,
                           reinterpret_cast<const unsigned char*>(actions), 3);
        // Each description ends in its own zero byte, in the order of the actions above. The size
        // less one drops the extra terminator the compiler adds: 16 - 1 = 15 bytes.
        static const char descriptions[] = "Copy\0Move\0Link\0";
        x->xChangeProperty(display, window, xdndActionDescription, XA_STRING, 8, PropModeReplace,
                           reinterpret_cast<const unsigned char*>(descriptions), sizeof(descriptions) - 1);
        x->xChangeProperty(display, window, xdndTypeList, XA_ATOM, 32, PropModeReplace,
                           reinterpret_cast<const unsigned char*>(&uriListType), 1);

        // The press that began the gesture gave the framework's connection the pointer; it lets it go, so
        // that this connection can take it for the drag.
        {
            juce::XWindowSystemUtilities::ScopedXLock lock;
            x->xUngrabPointer(frameworkDisplay, CurrentTime);
            // Requests on two connections have no order between them. Waiting here makes sure that
            // the server has dropped the framework's grab before ours is asked for; otherwise ours
            // could fail as already grabbed.
            x->xSync(frameworkDisplay, False);
        }
        // A pointer grab needs a viewable window: ours is mapped, off screen and unmanaged.
        x->xMapWindow(display, window);
        x->xSync(display, False);
        cursor = x->xCreateFontCursor(display, XC_hand2);
        const unsigned int mask = PointerMotionMask | ButtonMotionMask | ButtonReleaseMask;
        if (x->xGrabPointer(display, window, False, mask, GrabModeAsync, GrabModeAsync, None, cursor,
                            CurrentTime) != GrabSuccess)
            return false;
        // The target fetches the file list through this selection. The request itself reports no
        // failure, so the owner is read back to see whether it was granted.
        x->xSetSelectionOwner(display, xdndSelection, window, CurrentTime);
        if (x->xGetSelectionOwner(display, xdndSelection) != window)
        {
            x->xUngrabPointer(display, CurrentTime);
            return false;
        }

        // Watching the connection's descriptor lets the framework's event loop call handleEvents()
        // when the server sends something, so the drag needs neither a thread nor a blocking loop.
        const int fd = x->xConnectionNumber(display);
        juce::LinuxEventLoop::registerFdCallback(fd, [this](int) { handleEvents(); });
        fdRegistered = true;
        // A drag that never hears back from its target must not hold the pointer forever.
        startTimer(1000);

        ::Window rootReturn, childReturn;
        int rootX = 0, rootY = 0, winX = 0, winY = 0;
        unsigned int buttons = 0;
        // Motion or a release from before the grab never reaches this connection as an event, so
        // the first position and the button state are asked for instead.
        x->xQueryPointer(display, root, &rootReturn, &childReturn, &rootX, &rootY, &winX, &winY, &buttons);
        moveTo(rootX, rootY, CurrentTime);
        if ((buttons & Button1Mask) == 0) // released already while the drag was being set up
            release(CurrentTime);
        x->xFlush(display);
        // The round trips above may already have read events into Xlib's queue, where the
        // descriptor no longer signals them. This call drains them, and also ends a drag that was
        // released over nothing during setup.
        handleEvents();
        return true;
    }

private:
    void handleEvents()
    {
        // Events still queued once the drag is finished are left unread. Handlers only set the
        // flag; end() runs after the loop.
        while (!finished && x->xPending(display) > 0)
        {
            XEvent event;
            x->xNextEvent(display, &event);
            handle(event);
        }
        x->xFlush(display);
        if (finished)
            end();
    }

    void handle(const XEvent& event)
    {
        switch (event.type)
        {
        case MotionNotify:
            moveTo(event.xmotion.x_root, event.xmotion.y_root, event.xmotion.time);
            break;
        case ButtonRelease:
            if (event.xbutton.button == Button1)
                release(event.xbutton.time);
            break;
        case SelectionRequest:
            answerSelectionRequest(event.xselectionrequest);
            break;
        case SelectionClear:
            finished = true; // another drag took over
            break;
        case ClientMessage:
            // The first item names the window that answers. A late answer from a target the
            // pointer has already left is dropped here, so it can't change the state kept for the
            // current one.
            if (static_cast<::Window>(event.xclient.data.l[0]) != target)
                break;
            if (event.xclient.message_type == xdndStatus)
                statusArrived(event.xclient);
            else if (event.xclient.message_type == xdndFinished)
                finished = true;
            break;
        default:
            break;
        }
    }

    // The innermost window under the point that takes drops (XdndAware), below a window manager's frames;
    // none over our own window or over windows that do not take drops.
    ::Window targetAt(int rootX, int rootY, int& version)
    {
        ::Window current = root;
        // Each round goes one window deeper, from the root through a frame to the client window,
        // and stops at the first one that speaks version 3 or later. The bound ends the walk in
        // very deep trees. The version is meaningful to the caller only when a window is returned.
        for (int depth = 0; depth < 32; ++depth)
        {
            ::Window child = 0;
            int cx = 0, cy = 0;
            if (!x->xTranslateCoordinates(display, root, current, rootX, rootY, &cx, &cy, &child) ||
                child == 0)
                return 0;
            if (child == ownWindow)
                return 0;
            version = awareVersion(child);
            if (version >= 3)
                return child;
            current = child;
        }
        return 0;
    }

    // Returns the protocol version the window announces, or -1 when the property is missing or has
    // another type or format.
    int awareVersion(::Window w)
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, left = 0;
        unsigned char* data = nullptr;
        int version = -1;
        // Asks for one 32-bit item, but Xlib hands format 32 data back as an array of long, hence
        // the cast to unsigned long. The buffer belongs to Xlib and is freed below.
        if (x->xGetWindowProperty(display, w, xdndAware, 0, 1, False, XA_ATOM, &type, &format, &count, &left,
                                  &data) == Success &&
            type == XA_ATOM && format == 32 && count == 1 && data != nullptr)
            version = static_cast<int>(*reinterpret_cast<unsigned long*>(data));
        if (data != nullptr)
            x->xFree(data);
        return version;
    }

    // Where the messages for a target go: its XdndProxy window when it names one.
    ::Window deliveryWindow(::Window w)
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, left = 0;
        unsigned char* data = nullptr;
        ::Window proxy = w;
        if (x->xGetWindowProperty(display, w, xdndProxy, 0, 1, False, XA_WINDOW, &type, &format, &count,
                                  &left, &data) == Success &&
            type == XA_WINDOW && count == 1 && data != nullptr)
            proxy = static_cast<::Window>(*reinterpret_cast<unsigned long*>(data));
        if (data != nullptr)
            x->xFree(data);
        return proxy;
    }

    // The message names the target as its window even when it is delivered to a proxy, and its
    // first item is our window, so that the receiver knows whom to answer. Reads target and
    // targetProxy, so both must be current.
    void send(Atom type, long l1, long l2, long l3, long l4)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.display = display;
        event.xclient.window = target;
        event.xclient.message_type = type;
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(window);
        event.xclient.data.l[1] = l1;
        event.xclient.data.l[2] = l2;
        event.xclient.data.l[3] = l3;
        event.xclient.data.l[4] = l4;
        x->xSendEvent(display, targetProxy, False, NoEventMask, &event);
    }

    // Handles a pointer position: on a change of target it says leave to the old one and enter to
    // the new one, then reports the position unless an answer is still due.
    void moveTo(int rootX, int rootY, ::Time time)
    {
        lastX = rootX;
        lastY = rootY;
        int version = -1;
        const auto found = targetAt(rootX, rootY, version);
        if (found != target)
        {
            // The leave must go out before target and targetProxy change, as send() addresses it
            // by them.
            if (target != 0)
                send(xdndLeave, 0, 0, 0, 0);
            target = found;
            // The answers of the old target don't count for the new one, which must accept for
            // itself.
            accepted = false;
            awaitingStatus = false;
            if (target == 0)
                return;
            targetProxy = deliveryWindow(target);
            // Speaks the lower of the target's version and 5, carried in the top byte: version 5
            // gives 5 << 24 = 83886080. The low bit stays clear, which says that the types are all
            // in the message itself, here just one.
            const long speaks = std::min(version, 5);
            send(xdndEnter, speaks << 24, static_cast<long>(uriListType), 0, 0);
        }
        if (target == 0)
            return;
        if (awaitingStatus)
        {
            // Later moves overwrite lastX and lastY, so the next message carries the newest point:
            // moves to x = 100, 110 and 120 during one wait lead to a single message with 120.
            positionPending = true; // one position in flight at a time
            pendingTime = time;
            return;
        }
        sendPosition(time);
    }

    void sendPosition(::Time time)
    {
        awaitingStatus = true;
        positionPending = false;
        // Both coordinates share one item, x in the upper 16 bits and y in the lower: (100, 200)
        // becomes 100 * 65536 + 200 = 6553800. The mask keeps a negative y from overwriting x.
        send(xdndPosition, 0, (static_cast<long>(lastX) << 16) | (lastY & 0xffff), static_cast<long>(time),
             static_cast<long>(xdndActionCopy));
    }

    // After the release the answer decides the outcome at once; before it, a move that was held
    // back is sent now.
    void statusArrived(const XClientMessageEvent& status)
    {
        awaitingStatus = false;
        // Any action the target chooses is fine: the files were written for this drag.
        accepted = (status.data.l[1] & 1) != 0 && static_cast<Atom>(status.data.l[4]) != None;
        if (released)
            dropOrLeave();
        else if (positionPending)
            sendPosition(pendingTime);
    }

    void release(::Time time)
    {
        if (released)
            return;
        released = true;
        releaseTime = time;
        // The pointer is given back right away, so a slow target doesn't keep the user from
        // working while its answer is awaited.
        x->xUngrabPointer(display, CurrentTime);
        if (!awaitingStatus)
            dropOrLeave();
        // otherwise the answer to the last position decides
    }

    void dropOrLeave()
    {
        // A drop needs a target whose latest answer was yes. The object then stays alive, because
        // the target still has to fetch the list through the selection; in the other cases the
        // drag is over here.
        if (target != 0 && accepted)
        {
            send(xdndDrop, 0, static_cast<long>(releaseTime), 0, 0);
            dropped = true; // finished when the target says so
            return;
        }
        if (target != 0)
            send(xdndLeave, 0, 0, 0, 0);
        finished = true;
    }

    // Hands the list, or the types on offer, to the asking client by writing a property on its
    // window and then notifying it.
    void answerSelectionRequest(const XSelectionRequestEvent& request)
    {
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.display = display;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.time = request.time;
        // A reply without a property means refusal, so a request for another selection or type
        // still gets an answer.
        reply.xselection.property = None;
        // Older clients may name no property; the convention is to use the target atom in its
        // place.
        const Atom property = request.property != None ? request.property : request.target;
        if (request.selection == xdndSelection && request.target == uriListType)
        {
            x->xChangeProperty(display, request.requestor, property, uriListType, 8, PropModeReplace,
                               reinterpret_cast<const unsigned char*>(uriList.toRawUTF8()),
                               static_cast<int>(uriList.getNumBytesAsUTF8()));
            reply.xselection.property = property;
        }
        else if (request.selection == xdndSelection && request.target == targetsType)
        {
            const Atom offered[] = {targetsType, uriListType};
            x->xChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                               reinterpret_cast<const unsigned char*>(offered), 2);
            reply.xselection.property = property;
        }
        x->xSendEvent(display, request.requestor, False, NoEventMask, &reply);
    }

    // The timer only ends a drag whose target went silent: ten seconds after the release, or after the
    // drop without a word that it is done.
    void timerCallback() override
    {
        if (!released)
            return;
        // Ticks come once a second from the start of the drag and count only after the release.
        // The tenth one ends the drag, so the real wait lies between about nine and ten seconds.
        if (++secondsSinceRelease < 10)
            return;
        // A target that was sent the drop gets no leave after it; one that never answered its last
        // position does.
        if (target != 0 && !dropped)
            send(xdndLeave, 0, 0, 0, 0);
        finished = true;
        end();
    }

    // Shared finish for handleEvents() and the timer. It stops both sources of callbacks before
    // the deletion it queues, as each of them would otherwise reach a deleted object.
    void end()
    {
        if (ending)
            return;
        ending = true;
        stopTimer();
        // After a release the grab is already gone; this covers a drag that ends with the button
        // still down, as when the selection is lost.
        if (!released)
            x->xUngrabPointer(display, CurrentTime);
        // Gives the selection up only if it is still ours, so that a drag begun by another program
        // keeps its own.
        if (x->xGetSelectionOwner(display, xdndSelection) == window)
            x->xSetSelectionOwner(display, xdndSelection, None, CurrentTime);
        x->xFlush(display);
        if (fdRegistered)
            juce::LinuxEventLoop::unregisterFdCallback(x->xConnectionNumber(display));
        fdRegistered = false;
        releaseFrameworkButton(source);
        // Not from inside our own callback: the event loop still holds it.
        juce::MessageManager::callAsync(
            [self = this]
            {
                // Runs from the message loop, after startX11Drag() has stored the pointer, even
                // when the drag ended inside start().
                if (active == self)
                    active = nullptr;
                delete self;
            });
    }

    ::Display* display;
    juce::X11Symbols* x;
    // Becomes null if the component is deleted during the drag.
    juce::Component::SafePointer<juce::Component> source;
    // The window the drag came from, which targetAt() never offers as a target.
    const ::Window ownWindow;
    // Built once, so repeated requests for the data get the same text.
    const juce::String uriList;
    ::Window root = 0, window = 0, target = 0, targetProxy = 0;
    Cursor cursor = 0;
    Atom xdndAware = 0, xdndProxy = 0, xdndEnter = 0, xdndPosition = 0, xdndStatus = 0, xdndLeave = 0,
         xdndDrop = 0, xdndFinished = 0, xdndSelection = 0, xdndTypeList = 0, xdndActionCopy = 0,
         xdndActionMove = 0, xdndActionLink = 0, xdndActionList = 0, xdndActionDescription = 0,
         uriListType = 0, targetsType = 0;
    // Latest pointer position in root coordinates, read when a position message is sent.
    int lastX = 0, lastY = 0;
    ::Time pendingTime = CurrentTime, releaseTime = CurrentTime;
    // At most one position is unanswered (awaitingStatus), with a newer one held back
    // (positionPending). finished asks for the end, while ending makes sure end() does its work
    // once.
    bool accepted = false, awaitingStatus = false, positionPending = false, released = false, dropped = false,
         finished = false, ending = false, fdRegistered = false;
    int secondsSinceRelease = 0;
};

// Needs the framework's X11 display and a source that sits in a native window; false lets the
// caller fall back to the framework's drag.
bool startX11Drag(const juce::StringArray& files, juce::Component& source)
{
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* peer = source.getPeer();
    if (system == nullptr || system->getDisplay() == nullptr || peer == nullptr)
        return false;
    auto* x = juce::X11Symbols::getInstance();
    auto* display = x->xOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    const auto own =
        static_cast<::Window>(reinterpret_cast<juce::pointer_sized_uint>(peer->getNativeHandle()));
    // The drag owns the new connection from here, so a failed start closes it when the pointer
    // goes out of scope.
    auto drag = std::make_unique<X11FileDrag>(display, files, source, own);
    if (!drag->start(system->getDisplay()))
        return false;
    // Ownership passes to the drag itself, which deletes itself once it is over.
    X11FileDrag::active = drag.release();
    return true;
}

} // namespace
#endif

bool startExternalFileDrag(const juce::StringArray& files, juce::Component& source)
{
    if (files.isEmpty())
        return false;
#if JUCE_LINUX || JUCE_BSD
    // Returns at once instead of falling through, so the framework's drag isn't started on top of
    // a running one.
    if (X11FileDrag::active != nullptr)
        return false;
    if (startX11Drag(files, source))
        return true;
#endif
    // The false tells the framework that the target may not move the files, only copy them.
    return juce::DragAndDropContainer::performExternalDragDropOfFiles(files, false, &source);
}

} // namespace clop
