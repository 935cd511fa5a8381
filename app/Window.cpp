#include "app/Window.h"

#include "app/NativeWindow.h"
#include "ui/Artwork.h"
#include "ui/WindowSize.h"

#if __has_include("ui/Editor.h")
#include "ui/Editor.h"
#define CLOPWRIGHT_HAVE_EDITOR 1
#endif

namespace clop
{
namespace
{

#ifndef CLOPWRIGHT_HAVE_EDITOR
// STAND-IN until ui/Editor lands: a plain 1200 x 740 content component.
struct Editor : juce::Component
{
    Editor() { setSize(1200, 740); }
    void paint(juce::Graphics& g) override { g.fillAll(juce::Colour(0xFF2A2B28)); }
};
#endif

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

    const auto icon = appIcon(256);
    setIcon(icon);
    if (auto* peer = getPeer(); peer != nullptr && icon.isValid())
        peer->setIcon(icon);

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
