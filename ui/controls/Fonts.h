#pragma once

#include <juce_graphics/juce_graphics.h>

// The one place the interface's two faces are chosen: a serif for captions and tabs, a sans-serif for
// everything else.
namespace clop
{

juce::String serifTypefaceName();
juce::String sansTypefaceName();

juce::Font serifFont(float height, int styleFlags = juce::Font::plain);
juce::Font sansFont(float height, int styleFlags = juce::Font::plain);

} // namespace clop
