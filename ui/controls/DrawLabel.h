#pragma once

#include <juce_graphics/juce_graphics.h>

namespace clop
{

// The editor's one way of drawing a caption: one line in the serif or the sans face, plain, with an
// ellipsis when it does not fit; centred, or centred vertically at the left.
void drawLabel(juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, float fontHeight,
               juce::Colour colour, bool centred, bool serif);

} // namespace clop
