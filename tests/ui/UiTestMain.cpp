#include <dlfcn.h>
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{

// A JUCE application ignores X errors such as the window-manager properties a bare X server (Xvfb
// without a window manager) does not know; a plain main has to do that itself, or the first window
// aborts the run. libX11 is looked up at run time, as JUCE itself does.
void ignoreXErrors()
{
    using Handler = int (*)(void*, void*);
    using SetHandler = Handler (*)(Handler);
    if (void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL))
        if (auto setHandler = reinterpret_cast<SetHandler>(dlsym(x11, "XSetErrorHandler")))
            setHandler([](void*, void*) { return 0; });
}

} // namespace

// The message manager, the desktop and the font machinery exist for the whole run, as in the program.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    ignoreXErrors();
    // Renders with the saddle layer fill the saddle cache: the build folder's, never the user's.
    setenv("XDG_CACHE_HOME", (juce::String(CLOPWRIGHT_BIN_DIR) + "/test-cache").toRawUTF8(), 1);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
