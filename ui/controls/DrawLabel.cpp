/*
 * Sets the colour and font on the graphics context, then draws the text; both are still set on g
 * when it returns.
 */
#include "ui/controls/DrawLabel.h"

#include "ui/controls/Fonts.h"

namespace clop
{

void drawLabel(juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, float fontHeight,
               juce::Colour colour, bool centred, bool serif)
{
    g.setColour(colour);
    g.setFont(serif ? serifFont(fontHeight) : sansFont(fontHeight));
    g.drawText(text, area, centred ? juce::Justification::centred : juce::Justification::centredLeft, true);
}

} // namespace clop
