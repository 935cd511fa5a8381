/*
 * Gives a native window its icons in two steps: the framework's own call for the 128 px image,
 * then, on Linux, a property holding the small sizes together. The property data is built by
 * filtering the icon sizes, rendering each one and flattening it to width, height and pixels. It
 * is written over a short-lived display connection, which works because window ids are valid
 * across the whole X server. The framework's call has to come first, since the property write
 * replaces what is there.
 */
#include "ui/platform/WindowIcon.h"

#include "ui/art/Artwork.h"

#if JUCE_LINUX
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#endif

namespace clop
{

juce::Array<int> windowIconSizes()
{
    juce::Array<int> sizes;
    // The limit is inclusive, so 128 itself is kept.
    for (const int size : appIconSizes)
        if (size <= 128)
            sizes.add(size);
    return sizes;
}

std::vector<unsigned long> windowIconProperty()
{
    std::vector<unsigned long> data;
    for (const int size : windowIconSizes())
    {
        // A size without an image is skipped whole, so no header stands without its pixels. A 16 x
        // 16 icon adds 2 + 256 = 258 items.
        const auto icon = appIcon(size);
        if (icon.isNull())
            continue;
        data.push_back((unsigned long)icon.getWidth());
        data.push_back((unsigned long)icon.getHeight());
        for (int y = 0; y < icon.getHeight(); ++y)
            for (int x = 0; x < icon.getWidth(); ++x)
                data.push_back((unsigned long)icon.getPixelAt(x, y).getARGB());
    }
    return data;
}

namespace
{

#if JUCE_LINUX
// Xlib is reached the way the framework reaches it, loaded at run time, so the program gains no link-time
// dependency; without it the window keeps the framework's single icon.
bool setX11Icons(::Window window, const std::vector<unsigned long>& data)
{
    void* library = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (library == nullptr)
        return false;
    using OpenDisplay = Display* (*)(const char*);
    using InternAtom = Atom (*)(Display*, const char*, Bool);
    using ChangeProperty = int (*)(Display*, ::Window, Atom, Atom, int, int, const unsigned char*, int);
    using Sync = int (*)(Display*, Bool);
    using CloseDisplay = int (*)(Display*);
    const auto openDisplay = reinterpret_cast<OpenDisplay>(dlsym(library, "XOpenDisplay"));
    const auto internAtom = reinterpret_cast<InternAtom>(dlsym(library, "XInternAtom"));
    const auto changeProperty = reinterpret_cast<ChangeProperty>(dlsym(library, "XChangeProperty"));
    const auto sync = reinterpret_cast<Sync>(dlsym(library, "XSync"));
    const auto closeDisplay = reinterpret_cast<CloseDisplay>(dlsym(library, "XCloseDisplay"));
    bool done = false;
    if (openDisplay != nullptr && internAtom != nullptr && changeProperty != nullptr && sync != nullptr &&
        closeDisplay != nullptr)
    {
        // A null name selects the display from the DISPLAY environment variable; when it can't be
        // opened, the result stays false.
        if (auto* display = openDisplay(nullptr))
        {
            // Format 32 takes one long per item.
            changeProperty(display, window, internAtom(display, "_NET_WM_ICON", False), XA_CARDINAL, 32,
                           PropModeReplace, reinterpret_cast<const unsigned char*>(data.data()),
                           (int)data.size());
            // Waits until the server has processed the property change before the connection is
            // closed.
            sync(display, False);
            closeDisplay(display);
            done = true;
        }
    }
    dlclose(library);
    return done;
}
#endif

} // namespace

void setWindowIcons(juce::ComponentPeer& peer)
{
    const auto largest = appIcon(128);
    if (largest.isValid())
        peer.setIcon(largest);
#if JUCE_LINUX
    if (auto* handle = peer.getNativeHandle())
        setX11Icons((::Window)(juce::pointer_sized_uint)handle, windowIconProperty());
#endif
}

} // namespace clop
