#pragma once

#include <juce_graphics/juce_graphics.h>

namespace clop::artgen
{

// The 154 x 107 header picture: an engraved horse's head in light hatching on a dark ground.
juce::Image drawHeader(const juce::var& plan, const juce::var& header);

} // namespace clop::artgen
