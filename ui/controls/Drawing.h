#pragma once

#include <juce_graphics/juce_graphics.h>

namespace clop
{

// A box with a vertical gradient and a one-pixel outline, corner size 4.
void drawGradientBox(juce::Graphics& g, juce::Rectangle<float> area, juce::Colour top, juce::Colour bottom,
                     juce::Colour outline);

// The picture rescaled, once, to the size it takes centred within a box of the given size with its
// proportions kept (each side at least 1), so that painting places it instead of resampling it every frame.
juce::Image fitImageWithin(const juce::Image& picture, int boxWidth, int boxHeight);

// Two strokes meeting at (x, y + dy); a positive dy points down, a negative one up.
void drawChevron(juce::Graphics& g, float x, float y, float dy, float dx);

} // namespace clop
