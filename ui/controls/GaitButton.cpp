/*
 * Paints a gait's silhouette, caption and selection bar. Scaling happens in resized, which
 * setSilhouette also calls, and paintButton only places the stored result. The picture acts as a
 * mask, so one image serves the on, off and disabled looks.
 */
#include "ui/controls/GaitButton.h"

#include "ui/controls/Drawing.h"
#include "ui/controls/Fonts.h"
#include "ui/controls/Palette.h"

namespace clop
{

GaitButton::GaitButton() : juce::Button("gait") {}

GaitButton::~GaitButton() = default;

void GaitButton::setSilhouette(const juce::Image& image)
{
    picture = image;
    // A new picture does not change the button's size, so JUCE would not call resized by itself
    // and the scaled copy would stay that of the old picture.
    resized();
    repaint();
}

void GaitButton::resized()
{
    if (picture.isNull())
        return;
    const int w = getWidth();
    const int h = getHeight();
    // The picture sits between a 17-pixel top margin and the caption strip.
    const juce::Rectangle<int> area(12, 17, juce::jmax(w - 24, 0), juce::jmax(juce::jmax(h - 17, 0) - 37, 0));
    scaledPicture = fitImageWithin(picture, area.getWidth(), area.getHeight());
}

void GaitButton::paintButton(juce::Graphics& g, bool highlighted, bool)
{
    const int w = getWidth();
    const int h = getHeight();
    const bool on = getToggleState();
    // Disabled, the picture, the caption and the bar fade together.
    const float alpha = isEnabled() ? 1.0f : Palette::disabledAlpha;
    auto faded = [alpha](juce::uint32 argb) { return juce::Colour(argb).withMultipliedAlpha(alpha); };

    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    if (highlighted)
        g.fillAll(juce::Colour(0x12dfbf84));

    g.setColour(Palette::line);
    g.drawVerticalLine(w - 1, 9.0f, (float)(h - 9));

    const int c = juce::jmin(h, 32);
    g.setFont(serifFont(17.0f));
    g.setColour((on ? Palette::gold : Palette::text).withMultipliedAlpha(alpha));
    g.drawText(getButtonText(), juce::Rectangle<int>(0, h - c, w, c), juce::Justification::centred, true);

    if (scaledPicture.isValid())
    {
        // The gradient is the fill that drawImageAt pushes through the picture's alpha channel, so
        // it must be set immediately before the draw.
        g.setGradientFill(juce::ColourGradient(faded(on ? 0xfff5d999 : 0xffcec5b6), 0.0f, 16.0f,
                                               faded(on ? 0xffc3995c : 0xff90887e), 0.0f, (float)(h - c),
                                               false));
        // The 6 pixels bring a full-height picture to the top margin: at h = 150 it is 96 high,
        // and (150 - 32 - 96) / 2 + 6 = 17.
        g.drawImageAt(scaledPicture, (w - scaledPicture.getWidth()) / 2,
                      (h - c - scaledPicture.getHeight()) / 2 + 6, true);
    }

    if (on)
    {
        g.setColour(Palette::gold.withMultipliedAlpha(alpha));
        g.fillRect(w / 8, h - 2, w * 3 / 4, 2);
    }
}

} // namespace clop
