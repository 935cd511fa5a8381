#include "app/Window.h"

#include "app/NativeWindow.h"
#include "ui/art/Artwork.h"
#include "ui/editor/Editor.h"
#include "ui/platform/WindowIcon.h"
#include "ui/platform/WindowSize.h"

namespace clop
{
namespace
{

juce::Rectangle<int> primaryUserArea()
{
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return display->userArea;
    return {0, 0, 1290, 835};
}

} // namespace

ClopwrightApp::Window::Window()
    : juce::DocumentWindow("Clopwright", juce::Colour(0xFF20211F), juce::DocumentWindow::allButtons, true)
{
    setUsingNativeTitleBar(true);
    setResizable(true, false);
    setResizeLimits(940, 580, 3200, 2000);
    setContentOwned(new Editor(), true);

    const auto size = mainWindowSize(primaryUserArea().getWidth(), primaryUserArea().getHeight());
    centreWithSize(size.x, size.y);

    // Every size up to 128 px: the X11 icon property of the 256 px image is larger than one request may
    // carry, and the framework then sets an empty icon.
    const auto icon = appIcon(128);
    setIcon(icon);
    if (auto* peer = getPeer(); peer != nullptr)
        setWindowIcons(*peer);

    setVisible(true);
}

ClopwrightApp::Window::~Window()
{
    // The editor stops its audio and waits for its render job while the window is still whole.
    clearContentComponent();
}

void ClopwrightApp::Window::closeButtonPressed()
{
    if (auto* app = juce::JUCEApplication::getInstance())
        app->systemRequestedQuit();
}

void ClopwrightApp::Window::raise()
{
    toFront(true);
    raiseNativeWindow(*this);
    if (auto* content = getContentComponent())
        content->grabKeyboardFocus();
    else
        grabKeyboardFocus();
}

} // namespace clop
