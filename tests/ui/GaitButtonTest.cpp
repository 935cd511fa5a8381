/*
 * Checks a gait button by painting it into an image and reading pixels back, and by measuring the
 * silhouette it has scaled to fit. Each test sets up its own button, because size, picture, toggle
 * and enabled state all shape the result. Expected positions are worked out by hand from the
 * button's size, so a change to its margins or caption strip must be carried over here.
 */
#include "ui/controls/GaitButton.h"
#include "tests/ui/ThemeTestSupport.h"
#include "ui/art/Artwork.h"

#include <gtest/gtest.h>

namespace clop
{
namespace
{

// Hover is passed in as an argument, so no mouse is needed; toggle and enabled state are read from
// the button itself, and pressed is always false.
juce::Image paintGait(GaitButton& button, bool highlighted = false)
{
    return test::paintInto(button, [&](juce::Graphics& g) { button.paintButton(g, highlighted, false); });
}

TEST(GaitButtonTest, SilhouetteIsFittedBetweenTheTopMarginAndTheCaptionKeepingItsProportions)
{
    GaitButton button;
    EXPECT_EQ(button.getName(), "gait");
    button.setSize(150, 200);
    EXPECT_TRUE(button.scaledSilhouette().isNull()); // nothing to fit yet
    button.setSilhouette(gaitSilhouette(3));

    // Fits (12, 17, 126, 146): the width decides for a 415 x 239 picture.
    const auto& scaled = button.scaledSilhouette();
    EXPECT_EQ(scaled.getWidth(), 126);
    EXPECT_EQ(scaled.getHeight(), juce::roundToInt(126.0 * 239 / 415));

    // A later resize refits.
    button.setSize(400, 120);
    // Now the height decides: 66 pixels remain between the margins, giving a width of 66 * 415 /
    // 239, about 115, well inside the 376 available.
    EXPECT_EQ(button.scaledSilhouette().getHeight(), 120 - 17 - 37);
    EXPECT_EQ(button.scaledSilhouette().getWidth(), juce::roundToInt(66.0 * 415 / 239));
}

TEST(GaitButtonTest, TooSmallButtonGetsAOnePixelSilhouetteAndStillDrawsItsCaption)
{
    // The margins take 17 + 37 = 54 pixels, so these heights leave exactly 0, then -14 and -44.
    for (const int height : {54, 40, 10})
    {
        GaitButton button;
        button.setButtonText("Gallop");
        button.setSilhouette(gaitSilhouette(3));
        button.setSize(150, height);
        EXPECT_EQ(button.scaledSilhouette().getBounds(), juce::Rectangle<int>(0, 0, 1, 1)) << height;
        const auto image = paintGait(button);
        const int strip = juce::jmin(height, 32);
        EXPECT_GT(test::maxAlpha(image, {0, height - strip, 150, strip}), 200) << height;
    }
}

TEST(GaitButtonTest, OnStateGildsTheCaptionAndAddsTheBar)
{
    GaitButton button;
    button.setButtonText("Walk");
    button.setSilhouette(gaitSilhouette(0));
    button.setSize(150, 120);
    const auto off = paintGait(button);
    button.setToggleState(true, juce::dontSendNotification);
    const auto on = paintGait(button);

    // The bar under the caption: (w / 8, h - 2, w * 3 / 4, 2).
    EXPECT_EQ(test::maxAlpha(off, {18, 118, 112, 2}), 0);
    EXPECT_EQ(on.getPixelAt(75, 119).getARGB(), juce::Colour(0xffdfbf84).getARGB());
    EXPECT_EQ(on.getPixelAt(10, 119).getAlpha(), 0);

    // The silhouette takes the warmer gradient when on: a pixel in the middle of the horse.
    const auto& scaled = button.scaledSilhouette();
    // With a 66 pixel high silhouette this gives y = 11 + 6 + 33 = 50.
    const int x = 75, y = (120 - 32 - scaled.getHeight()) / 2 + 6 + scaled.getHeight() / 2;
    // Saturation means little on a transparent pixel, so the sample point must first be shown to
    // hit the horse.
    ASSERT_GT(off.getPixelAt(x, y).getAlpha(), 200);
    EXPECT_GT(on.getPixelAt(x, y).getSaturation(), off.getPixelAt(x, y).getSaturation() + 0.1f);
}

TEST(GaitButtonTest, ADisabledButtonFadesItsPictureCaptionAndBar)
{
    GaitButton button;
    button.setButtonText("Trot");
    button.setSilhouette(gaitSilhouette(1));
    button.setSize(150, 120);
    button.setToggleState(true, juce::dontSendNotification);
    const auto enabled = paintGait(button);
    button.setEnabled(false);
    const auto disabled = paintGait(button);

    const auto& scaled = button.scaledSilhouette();
    const juce::Rectangle<int> picture((150 - scaled.getWidth()) / 2, (120 - 32 - scaled.getHeight()) / 2 + 6,
                                       scaled.getWidth(), scaled.getHeight());
    for (const auto& area : {picture, juce::Rectangle<int>(0, 88, 140, 30) /* caption, not the separator */,
                             juce::Rectangle<int>(18, 118, 112, 2)})
    {
        const int on = test::maxAlpha(enabled, area);
        // A faint starting alpha would make the ratio below too coarse for its 0.02 tolerance.
        ASSERT_GT(on, 200) << area.toString();
        EXPECT_NEAR(test::maxAlpha(disabled, area) / (double)on, 0.48, 0.02) << area.toString();
    }
}

TEST(GaitButtonTest, HoverTintsTheWholeButton)
{
    GaitButton button;
    // No caption or silhouette is set, so the tint alone can colour the sampled corner.
    button.setSize(150, 120);
    const auto plain = paintGait(button);
    const auto hovered = paintGait(button, true);
    EXPECT_EQ(plain.getPixelAt(3, 3).getAlpha(), 0);
    EXPECT_EQ(hovered.getPixelAt(3, 3).getAlpha(), 0x12);
}

} // namespace
} // namespace clop
