#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace clop
{

// Puts a desktop window on top of its siblings (mapping it again if it was iconified) straight through the
// windowing system. The framework only asks the window manager to activate the window, which does
// nothing when no window manager runs.
void raiseNativeWindow(juce::Component& window);

} // namespace clop
