#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace clop
{

// Gives a native window the application icon at every size up to 128 px, so that the title bar and the
// task bar each take the drawing made for their size (16 and 24 px are a different, simpler drawing)
// instead of shrinking a single large one into a smear. The framework hands the windowing system one image
// only; on X11 this replaces that with all sizes in one _NET_WM_ICON property, keeping the framework's
// 128 px image for window managers that read only the old icon hints.
void setWindowIcons(juce::ComponentPeer& peer);

// The sizes given to the window: every icon size up to 128 px (256 px would not fit in one X request).
juce::Array<int> windowIconSizes();

// The _NET_WM_ICON data for these sizes: for each, its width, its height and its ARGB pixels row by row.
std::vector<unsigned long> windowIconProperty();

} // namespace clop
