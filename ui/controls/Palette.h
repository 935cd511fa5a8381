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

// A disabled control draws everything it shows (fill, outline, text, picture) at this share of its alpha.
inline constexpr float disabledAlpha = 0.48f;
} // namespace clop::Palette
