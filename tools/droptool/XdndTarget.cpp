// The drop tool's target: a plain X11 window that takes file drops with the action it is told to answer,
// as file managers do (they answer move, link or ask rather than echo the source's copy). It prints every
// path it receives, one a line, and with --into DIR does to each file what its answer says: copies it,
// moves it, or links to it there (ask: the user would pick from the source's list; copy is taken).
#include "tools/droptool/XdndTarget.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace clop
{
namespace
{

// Runs the receiving side of an XDND version 5 drag on a bare Xlib event loop. An enter message
// records the source window and whether it offers a URI list, each position message is answered
// with a status, and a drop asks for the data. The data comes later as a SelectionNotify event,
// where the paths are decoded, printed and, if a folder was given, acted on before the source is
// told the outcome. The source window and the file flag carry the state of the drag between these
// events, so enter has to come first.
std::string decodeUri(const std::string& uri)
{
    std::string path = uri.rfind("file://", 0) == 0 ? uri.substr(7) : uri;
    std::string out;
    for (size_t i = 0; i < path.size(); ++i)
    {
        // An escape needs two characters after the percent sign. A percent sign too near the end
        // is copied as it stands.
        if (path[i] == '%' && i + 2 < path.size())
        {
            // Reads the two digits as hexadecimal: "%20" gives 32, a space. A character beyond
            // ASCII arrives as several escapes, one byte each, and comes out as its original byte
            // sequence.
            out += static_cast<char>(std::strtol(path.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        }
        else
            out += path[i];
    }
    return out;
}

// Creates or overwrites the destination and returns true only if each read, each write and the
// final close succeeded. An empty source gives an empty file and counts as success.
bool copyFile(const std::string& from, const std::string& to)
{
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = out >= 0;
    char buffer[65536];
    while (ok)
    {
        const auto got = ::read(in, buffer, sizeof(buffer));
        if (got == 0)
            break;
        // A read error (-1) and a short write both end the loop as failures; the remainder of a
        // short write is not retried.
        ok = got > 0 && ::write(out, buffer, static_cast<size_t>(got)) == got;
    }
    ::close(in);
    // The close comes first in the condition so that the descriptor is released even after a
    // failed copy. Its own result counts too, since a write error may be reported only there.
    if (out >= 0)
        ok = ::close(out) == 0 && ok;
    return ok;
}

// Gives the part after the last slash, "c.wav" for "/a/b/c.wav", or the whole text if there is no
// slash.
std::string baseName(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// One window and the state of at most one drag at a time. The display belongs to the caller and
// must outlive this object.
class Target
{
public:
    Target(Display* d, const std::string& answerName, const std::string& folder, int atX, int atY)
        : display(d), into(folder)
    {
        // With False as the last argument the atom is created if it does not exist yet, so these
        // names work even when no other client has used them.
        auto atom = [this](const char* name) { return XInternAtom(display, name, False); };
        xdndAware = atom("XdndAware");
        xdndEnter = atom("XdndEnter");
        xdndPosition = atom("XdndPosition");
        xdndStatus = atom("XdndStatus");
        xdndLeave = atom("XdndLeave");
        xdndDrop = atom("XdndDrop");
        xdndFinished = atom("XdndFinished");
        xdndSelection = atom("XdndSelection");
        xdndTypeList = atom("XdndTypeList");
        xdndActionList = atom("XdndActionList");
        uriList = atom("text/uri-list");
        dataProperty = atom("CLOPWRIGHT_DROP");
        wmDelete = atom("WM_DELETE_WINDOW");
        answerName_ = answerName;
        // Builds the action's name by raising the first letter to upper case, 32 lower in ASCII:
        // "copy" becomes "XdndActionCopy". This relies on a non-empty lower-case word, which
        // runDropTarget has checked.
        answer =
            atom(("XdndAction" + std::string(1, static_cast<char>(answerName[0] - 32)) + answerName.substr(1))
                     .c_str());

        const int screen = DefaultScreen(display);
        window = XCreateSimpleWindow(display, RootWindow(display, screen), atX, atY, 300, 140, 0,
                                     BlackPixel(display, screen), 0x2f4f4f);
        // Exposure events drive the repainting. Client messages and SelectionNotify are delivered
        // without being selected here.
        XSelectInput(display, window, StructureNotifyMask | PropertyChangeMask | ExposureMask);
        XStoreName(display, window, "Drop target");
        XChangeProperty(display, window, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>("Drop target"), 11);
        XSizeHints hints{};
        // Marks the position and size as the user's choice, which window managers tend to honour
        // instead of placing the window themselves.
        hints.flags = USPosition | USSize;
        hints.x = atX;
        hints.y = atY;
        hints.width = 300;
        hints.height = 140;
        XSetWMNormalHints(display, window, &hints);
        // Has the window manager send a message on close instead of cutting the connection, so
        // that run can return normally.
        XSetWMProtocols(display, window, &wmDelete, 1);
        // Xlib takes properties of format 32 as an array of C longs, even where a long has 64
        // bits, so the version must not be an int. This property is what announces the window as a
        // drop target.
        const long version = 5;
        XChangeProperty(display, window, xdndAware, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&version), 1);
        gc = XCreateGC(display, window, 0, nullptr);
        XSetForeground(display, gc, WhitePixel(display, screen));
        XMapWindow(display, window);
        XFlush(display);
    }

    // Blocks on the next event and returns, with 0, only when the window manager asks for the
    // window to be closed.
    int run()
    {
        for (;;)
        {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == ClientMessage)
            {
                const auto& message = event.xclient;
                if (message.message_type == XInternAtom(display, "WM_PROTOCOLS", False) &&
                    static_cast<Atom>(message.data.l[0]) == wmDelete)
                    return 0;
                if (message.message_type == xdndEnter)
                    enter(message);
                else if (message.message_type == xdndPosition)
                    position(message);
                else if (message.message_type == xdndLeave)
                    source = 0;
                else if (message.message_type == xdndDrop)
                    drop(message);
            }
            else if (event.type == SelectionNotify)
                received(event.xselection);
            else if (event.type == Expose && event.xexpose.count == 0)
                paint();
        }
    }

private:
    // What a screenshot shows: the answer and the number of drops so far.
    void paint()
    {
        const auto text = "answers " + answerName_ + " - drops: " + std::to_string(drops);
        XClearWindow(display, window);
        XDrawString(display, window, gc, 12, 74, text.c_str(), static_cast<int>(text.size()));
        XFlush(display);
    }

    // Sends one XDND reply to the current source. The first data field names this window, as the
    // protocol requires, and the other four depend on the message type.
    void sendToSource(Atom type, long l1, long l2, long l3, long l4)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.display = display;
        event.xclient.window = source;
        event.xclient.message_type = type;
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(window);
        event.xclient.data.l[1] = l1;
        event.xclient.data.l[2] = l2;
        event.xclient.data.l[3] = l3;
        event.xclient.data.l[4] = l4;
        XSendEvent(display, source, False, NoEventMask, &event);
        XFlush(display);
    }

    // Reads up to 64 atoms from another client's property. A property that is missing or not a
    // list of atoms gives an empty list.
    std::vector<Atom> atomList(Window w, Atom property)
    {
        std::vector<Atom> atoms;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, left = 0;
        unsigned char* data = nullptr;
        // Format 32 data comes back as longs, the width of an Atom, so the buffer can be copied
        // directly.
        if (XGetWindowProperty(display, w, property, 0, 64, False, XA_ATOM, &type, &format, &count, &left,
                               &data) == Success &&
            data != nullptr && format == 32)
            atoms.assign(reinterpret_cast<unsigned long*>(data),
                         reinterpret_cast<unsigned long*>(data) + count);
        if (data != nullptr)
            XFree(data);
        return atoms;
    }

    void enter(const XClientMessageEvent& message)
    {
        source = static_cast<Window>(message.data.l[0]);
        std::vector<Atom> types;
        // The lowest bit says that the source offers more than three types and lists them in a
        // property on its window. Otherwise the message itself holds up to three, with None in the
        // unused places.
        if ((message.data.l[1] & 1) != 0)
            types = atomList(source, xdndTypeList);
        else
            for (int i = 2; i < 5; ++i)
                types.push_back(static_cast<Atom>(message.data.l[i]));
        takesFiles = false;
        for (const auto type : types)
            takesFiles = takesFiles || type == uriList;
    }

    void position(const XClientMessageEvent& message)
    {
        // After a leave the source is 0, so a late message from the abandoned drag gets no answer.
        if (source != static_cast<Window>(message.data.l[0]))
            return;
        // Bit 0 accepts the drop and bit 1 asks for further position messages: 3 takes the files,
        // 2 refuses but keeps listening. The two zeros are an empty rectangle, so no area is
        // exempt from updates.
        sendToSource(xdndStatus, takesFiles ? 3 : 2, 0, 0, takesFiles ? static_cast<long>(answer) : None);
    }

    void drop(const XClientMessageEvent& message)
    {
        if (source != static_cast<Window>(message.data.l[0]))
            return;
        if (!takesFiles)
        {
            // A refused drop still has to be answered, because the source waits for the finished
            // message.
            sendToSource(xdndFinished, 0, None, 0, 0);
            return;
        }
        if (answerName_ == "ask" && atomList(source, xdndActionList).empty())
            std::fprintf(stderr, "droptool: the source answers ask but lists no actions\n");
        // Only requests the data, with the timestamp of the drop; the owner's reply reaches
        // received through the event loop. The finished message must wait until then.
        XConvertSelection(display, xdndSelection, uriList, dataProperty, window,
                          static_cast<Time>(message.data.l[2]));
        XFlush(display);
    }

    // Ends the drop: collects the list, handles each path and reports back. A property of None
    // means the source could not convert the data, which leaves the text empty and is reported as
    // a failure.
    void received(const XSelectionEvent& selection)
    {
        std::string text;
        if (selection.property != None)
        {
            long offset = 0;
            for (;;)
            {
                Atom type = 0;
                int format = 0;
                unsigned long count = 0, left = 0;
                unsigned char* data = nullptr;
                if (XGetWindowProperty(display, window, dataProperty, offset, 65536, False, AnyPropertyType,
                                       &type, &format, &count, &left, &data) != Success)
                    break;
                if (data != nullptr)
                {
                    text.append(reinterpret_cast<char*>(data),
                                count * static_cast<unsigned long>(format / 8));
                    XFree(data);
                }
                // Offsets count units of four bytes, whatever the format. A full first part of
                // 65536 units is 262144 bytes, so the next read starts at 262144 / 4 = 65536.
                offset += static_cast<long>(count * static_cast<unsigned long>(format / 8) / 4);
                if (left == 0)
                    break;
            }
            XDeleteProperty(display, window, dataProperty);
        }
        bool done = !text.empty();
        size_t start = 0;
        while (start < text.size())
        {
            auto end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            std::string line = text.substr(start, end - start);
            start = end + 1;
            // Lines of a URI list end in CR LF. The search stops at the LF, so the CR has to be
            // taken off or it would become part of the file name.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            // A leading # marks a comment in a URI list.
            if (line.empty() || line[0] == '#')
                continue;
            const auto path = decodeUri(line);
            std::printf("%s\n", path.c_str());
            std::fflush(stdout);
            if (!into.empty())
                done = perform(path) && done;
        }
        // One failed file makes the whole drop a failure, reported with no action.
        sendToSource(xdndFinished, done ? 1 : 0, done ? static_cast<long>(answer) : None, 0, 0);
        source = 0;
        ++drops;
        paint();
    }

    // Applies the answer to one file under its own name in the folder. A file already there is
    // replaced by a copy or a move, but makes a link fail.
    bool perform(const std::string& path)
    {
        const auto to = into + "/" + baseName(path);
        if (answerName_ == "move")
            return ::rename(path.c_str(), to.c_str()) == 0 ||
                   (copyFile(path, to) && ::unlink(path.c_str()) == 0);
        if (answerName_ == "link")
            return ::symlink(path.c_str(), to.c_str()) == 0;
        return copyFile(path, to);
    }

    Display* display;
    std::string into;
    std::string answerName_;
    // The source is the window of the drag in progress, 0 when there is none.
    Window window = 0, source = 0;
    Atom xdndAware = 0, xdndEnter = 0, xdndPosition = 0, xdndStatus = 0, xdndLeave = 0, xdndDrop = 0,
         xdndFinished = 0, xdndSelection = 0, xdndTypeList = 0, xdndActionList = 0, uriList = 0,
         dataProperty = 0, wmDelete = 0, answer = 0;
    GC gc = nullptr;
    bool takesFiles = false;
    int drops = 0;
};

} // namespace

// Options without their values and unknown words, --target among them, are skipped; the last of a
// repeated option wins. A bad answer gives 2 before the display is opened, and a display that
// cannot be opened gives 1.
int runDropTarget(int argc, char** argv)
{
    std::string answer = "copy", into;
    int atX = 0, atY = 0;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--answer" && i + 1 < argc)
            answer = argv[++i];
        else if (arg == "--into" && i + 1 < argc)
            into = argv[++i];
        else if (arg == "--at" && i + 2 < argc)
        {
            atX = std::atoi(argv[++i]);
            atY = std::atoi(argv[++i]);
        }
    }
    if (answer != "copy" && answer != "move" && answer != "link" && answer != "ask")
    {
        std::fprintf(stderr, "droptool: --answer takes copy, move, link or ask\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
    {
        std::fprintf(stderr, "droptool: cannot open the display\n");
        return 1;
    }
    Target target(display, answer, into, atX, atY);
    const int status = target.run();
    XCloseDisplay(display);
    return status;
}

} // namespace clop
