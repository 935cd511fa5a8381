#pragma once

#include "app/ClopwrightApp.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace clop
{

// The one main window; the editor lives in its content slot.
class ClopwrightApp::Window : public juce::DocumentWindow
{
public:
    Window();
    ~Window() override;

    void closeButtonPressed() override;

    // Brings the window in front of every other one and gives the editor keyboard focus, also on a
    // desktop without a window manager to honour the framework's activation request.
    void raise();
};

} // namespace clop
