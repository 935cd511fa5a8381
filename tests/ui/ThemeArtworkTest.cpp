#include "tests/ui/ThemeTestSupport.h"
#include "ui/art/Artwork.h"
#include "ui/platform/WindowIcon.h"

#include <gtest/gtest.h>

namespace clop
{
namespace
{

TEST(ArtworkTest, GaitSilhouettesHaveTheirSizesAndCarryAHorseInTheirAlpha)
{
    // Indexed by gait, so the order here must match the order of the silhouettes.
    const int widths[] = {342, 375, 405, 415};
    for (int gait = 0; gait < gaitCount; ++gait)
    {
        const auto image = gaitSilhouette(gait);
        ASSERT_TRUE(image.isValid()) << gait;
        EXPECT_EQ(image.getWidth(), widths[gait]);
        EXPECT_EQ(image.getHeight(), 239);
        EXPECT_TRUE(image.hasAlphaChannel());
        // Some of the frame is horse, most of it is not, and the corners are clear.
        int covered = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                covered += image.getPixelAt(x, y).getAlpha() > 128 ? 1 : 0;
        // The cast comes first, as an integer division would turn the share into 0.
        const double share = (double)covered / (image.getWidth() * image.getHeight());
        EXPECT_GT(share, 0.15) << gait;
        EXPECT_LT(share, 0.6) << gait;
        EXPECT_EQ(image.getPixelAt(0, 0).getAlpha(), 0) << gait;
    }
    EXPECT_TRUE(gaitSilhouette(-1).isNull());
    EXPECT_TRUE(gaitSilhouette(4).isNull());
}

TEST(ArtworkTest, HeaderPictureAndIconsDecodeAtTheirSizes)
{
    const auto header = headerPicture();
    EXPECT_EQ(header.getBounds(), juce::Rectangle<int>(0, 0, 154, 107));
    EXPECT_EQ(header.getPixelAt(2, 2).getAlpha(), 255); // a dark ground, not transparency
    EXPECT_LT(header.getPixelAt(2, 2).getBrightness(), 0.2f);

    for (const int size : appIconSizes)
    {
        const auto png = appIconPng(size);
        ASSERT_NE(png.data, nullptr) << size;
        // A PNG file starts with one non-text byte followed by the letters PNG, hence the step of
        // one byte before reading three.
        EXPECT_EQ(juce::String::fromUTF8(reinterpret_cast<const char*>(png.data) + 1, 3), "PNG");
        const auto icon = appIcon(size);
        EXPECT_EQ(icon.getBounds(), juce::Rectangle<int>(0, 0, size, size));
        // Gold border at the middle of the top edge, transparent outside the rounded corner.
        EXPECT_EQ(icon.getPixelAt(0, 0).getAlpha(), 0) << size;
        EXPECT_GT(icon.getPixelAt(size / 2, 0).getAlpha(), 100) << size;
    }
    // 20 is not an offered size, and no neighbouring size is substituted.
    EXPECT_EQ(appIconPng(20).data, nullptr);
    EXPECT_TRUE(appIcon(20).isNull());
}

// The small sizes are a drawing of their own, bolder than the large one reduced: more of the square is
// solid gold, where the galloping horse over its waveform would be a thin smear.
TEST(ArtworkTest, SmallIconsAreABolderDrawing)
{
    auto goldShare = [](const juce::Image& icon)
    {
        int gold = 0;
        for (int y = 2; y < icon.getHeight() - 2; ++y)
            for (int x = 2; x < icon.getWidth() - 2; ++x)
                gold += icon.getPixelAt(x, y).getBrightness() > 0.55f ? 1 : 0;
        return (double)gold / ((icon.getWidth() - 4) * (icon.getHeight() - 4));
    };
    const auto reduced = appIcon(48).rescaled(16, 16, juce::Graphics::highResamplingQuality);
    for (const int size : {16, 24, 32})
        EXPECT_GT(goldShare(appIcon(size)), 1.5 * goldShare(reduced)) << size;
}

// The window gets every size up to 128 px in one property: width, height, then the pixels, size by size.
TEST(ArtworkTest, TheWindowIconPropertyHoldsEverySizeUpTo128)
{
    EXPECT_EQ(windowIconSizes(), (juce::Array<int>{16, 24, 32, 48, 64, 128}));
    const auto data = windowIconProperty();
    size_t at = 0;
    for (const int size : windowIconSizes())
    {
        ASSERT_LT(at + 2, data.size()) << size;
        EXPECT_EQ(data[at], (unsigned long)size);
        EXPECT_EQ(data[at + 1], (unsigned long)size);
        const auto icon = appIcon(size);
        EXPECT_EQ(data[at + 2 + (size_t)(size / 2)], (unsigned long)icon.getPixelAt(size / 2, 0).getARGB())
            << size;
        at += 2 + (size_t)(size * size);
    }
    EXPECT_EQ(at, data.size());
}

} // namespace
} // namespace clop
