/*
 * Small drawing helpers shared by the controls: two paint straight into the caller's graphics
 * context, the third prepares a scaled picture ahead of painting.
 */
#include "ui/controls/Drawing.h"

namespace clop
{

void drawGradientBox(juce::Graphics& g, juce::Rectangle<float> area, juce::Colour top, juce::Colour bottom,
                     juce::Colour outline)
{
    g.setGradientFill(juce::ColourGradient(top, 0.0f, area.getY(), bottom, 0.0f, area.getBottom(), false));
    g.fillRoundedRectangle(area, 4.0f);
    g.setColour(outline);
    g.drawRoundedRectangle(area, 4.0f, 1.0f);
}

// Uses whatever colour or fill is current in g, so callers set it first.
void drawChevron(juce::Graphics& g, float x, float y, float dy, float dx)
{
    g.drawLine(x - dx, y - dy, x, y + dy, 1.3f);
    g.drawLine(x, y + dy, x + dx, y - dy, 1.3f);
}

juce::Image fitImageWithin(const juce::Image& picture, int boxWidth, int boxHeight)
{
    if (picture.isNull())
        return {};
    // The placement scales up as well as down: a 200 x 100 picture in a 50 x 50 box becomes 50 x
    // 25.
    const auto fitted =
        juce::RectanglePlacement(juce::RectanglePlacement::centred)
            .appliedTo(picture.getBounds().toFloat(),
                       juce::Rectangle<int>(juce::jmax(boxWidth, 0), juce::jmax(boxHeight, 0)).toFloat());
    return picture.rescaled(juce::jmax(1, juce::roundToInt(fitted.getWidth())),
                            juce::jmax(1, juce::roundToInt(fitted.getHeight())),
                            juce::Graphics::highResamplingQuality);
}

} // namespace clop
