#pragma once

#include <juce_graphics/juce_graphics.h>

namespace clop::artgen
{

// The application icon at one size: a gold galloping horse over a small waveform on a dark rounded square
// with a gold border.
juce::Image drawIcon(const juce::var& plan, const juce::var& icon, int size);

} // namespace clop::artgen
