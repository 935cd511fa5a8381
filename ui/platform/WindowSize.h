#pragma once

#include <algorithm>
#include <juce_graphics/juce_graphics.h>

namespace clop
{

// The main window's opening size for a display's user area (the screen minus task bars): 1260 x 780
// wherever that fits with room to spare, a little less than the user area on smaller screens.
inline juce::Point<int> mainWindowSize(int userAreaWidth, int userAreaHeight)
{
    return {std::min(userAreaWidth, 1290) - 30, std::min(userAreaHeight, 835) - 55};
}

} // namespace clop
