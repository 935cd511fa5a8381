#pragma once

#include <juce_graphics/juce_graphics.h>

// The six colours every control and painted surface draws with.
namespace clop::Palette
{
inline const juce::Colour gold{0xffdfbf84};
inline const juce::Colour text{0xffece7db};
inline const juce::Colour textDim{0xffb1ae9f};
inline const juce::Colour panel{0xff212020};
inline const juce::Colour deep{0xff181818};
inline const juce::Colour line{0xff514d47};
} // namespace clop::Palette
