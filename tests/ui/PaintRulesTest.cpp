#include "ui/editor/PaintRules.h"
#include "ui/controls/Fonts.h"

#include <gtest/gtest.h>

namespace clop::paint
{
namespace
{

const juce::String ellipsis = juce::String::fromUTF8("\xe2\x80\xa6");

// Every character 7 wide, so the expected cuts can be worked out by hand.
float monospaced(const juce::String& text)
{
    return 7.0f * static_cast<float>(text.length());
}

TEST(PaintRules, RoundsHalvesToEven)
{
    EXPECT_EQ(roundHalfEven(0.5), 0);
    EXPECT_EQ(roundHalfEven(1.5), 2);
    EXPECT_EQ(roundHalfEven(2.5), 2);
    EXPECT_EQ(roundHalfEven(2.6), 3);
}

TEST(PaintRules, TimeTexts)
{
    EXPECT_EQ(sampleLengthText(60000, 48000), "0:01.25");
    EXPECT_EQ(sampleLengthText(44100 * 75.5, 44100), "1:15.50");
    EXPECT_EQ(sampleLengthText(100, 0), "0:00.00");
    EXPECT_EQ(clockText(0.0), "00:00.00");
    EXPECT_EQ(clockText(61.234), "01:01.23");
    EXPECT_EQ(clockText(300.0), "05:00.00");
    EXPECT_EQ(clockText(0.125), "00:00.12"); // half a hundredth goes to the even neighbour
}

TEST(PaintRules, SampleNamesLoseTheirExtensionThenTheirMiddle)
{
    const juce::String name = "hoof_strike_gravel_long_01.wav"; // 30 characters
    EXPECT_EQ(shortenSampleName(name, 210, monospaced), name);
    EXPECT_EQ(shortenSampleName(name, 209, monospaced), "hoof_strike_gravel_long_01");
    EXPECT_EQ(shortenSampleName(name, 182, monospaced), "hoof_strike_gravel_long_01");

    const auto cut = shortenSampleName(name, 100, monospaced); // 14 characters fit
    EXPECT_EQ(cut, "hoof_s" + ellipsis + "long_01");

    // Nothing fits: the head is gone, the tail stays.
    EXPECT_EQ(shortenSampleName(name, 10, monospaced), ellipsis + "long_01");
    // A short name without an extension keeps everything after the ellipsis.
    EXPECT_EQ(shortenSampleName("abcdefg", 20, monospaced), ellipsis + "abcdefg");
    // Only the last dot starts the extension.
    EXPECT_EQ(shortenSampleName("a.b.wav", 40, monospaced), "a.b");
}

TEST(PaintRules, SplitPiecesKeepTheirNumberWhenShortened)
{
    // Seven characters a piece in the monospaced measure: "take.wav #3" is 77 wide, "take #3" 49.
    const struct
    {
        juce::String name;
        float width;
        juce::String shown;
    } cases[] = {
        {"take.wav #3", 70, "take #3"},
        {"take.wav #12", 70, "take #12"},
        {"hoof_strike_gravel_long_01.wav #12", 150, "hoof_strike_g" + ellipsis + "_01 #12"},
        {"take #3", 40, ellipsis + "take #3"}, // no extension before the number
        {"a.wav #x", 50, "a"},                 // not a piece number: an ordinary extension
        {"a.b #", 30, "a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shortenSampleName(c.name, c.width, monospaced), c.shown) << c.name;
}

TEST(PaintRules, SampleNameInTheRealFontEndsInTheTail)
{
    const auto font = sansFont(13.5f);
    const juce::String name = "hoof_strike_gravel_long_01.wav";
    const auto cut = shortenSampleName(name, 110, font);
    EXPECT_TRUE(cut.endsWith(ellipsis + "long_01")) << cut;
    EXPECT_LE(font.getStringWidthFloat(cut), 110.0f);
    EXPECT_FALSE(cut.contains(".wav"));
}

TEST(PaintRules, RulerOfAnEightSecondRenderInSixHundredFortyPixels)
{
    const auto ruler = timeRuler(8.0, 100, 640);
    EXPECT_EQ(ruler.step, 1);
    ASSERT_EQ(ruler.marks.size(), 17u); // every half second from 0 to 8
    juce::StringArray labels;
    for (size_t k = 0; k < ruler.marks.size(); ++k)
    {
        const auto& mark = ruler.marks[k];
        EXPECT_DOUBLE_EQ(mark.seconds, 0.5 * static_cast<double>(k));
        EXPECT_EQ(mark.major, k % 2 == 0);
        if (mark.major)
            labels.add(mark.label);
        else
            EXPECT_TRUE(mark.label.isEmpty());
    }
    EXPECT_EQ(labels.joinIntoString(" "), "0:00 0:01 0:02 0:03 0:04 0:05 0:06 0:07 0:08");
    EXPECT_EQ(ruler.marks.front().x, 100);
    EXPECT_EQ(ruler.marks[1].x, 140);          // 100 + 639 / 16 = 139.94
    EXPECT_EQ(ruler.marks.back().x, 739);      // the last pixel column
    EXPECT_EQ(ruler.marks.front().labelX, 82); // held at the left edge
    EXPECT_EQ(ruler.marks[2].labelX, 160);     // centred on its tick
    EXPECT_EQ(ruler.marks.back().labelX, 701); // held inside the right edge
}

TEST(PaintRules, RulerStepsKeepLabelsApart)
{
    // 30 s in 300 px: 48 * 30 / 300 = 4.8 -> labels every 5 s, marks every 2.5 s.
    const auto ruler = timeRuler(30.0, 0, 300);
    EXPECT_EQ(ruler.step, 5);
    EXPECT_EQ(ruler.marks.size(), 13u);
    EXPECT_EQ(ruler.marks[4].label, "0:10");
    EXPECT_TRUE(ruler.marks[5].label.isEmpty()); // 12.5 s: a short tick only
    EXPECT_TRUE(timeRuler(-1.0, 0, 300).marks.empty());
    // No width or no duration still gives finite marks at the left edge.
    EXPECT_EQ(timeRuler(8.0, 10, 0).marks.front().x, 10);
    ASSERT_EQ(timeRuler(0.0, 10, 300).marks.size(), 1u);
    EXPECT_EQ(timeRuler(0.0, 10, 300).marks.front().x, 10);
}

TEST(PaintRules, LaneColumnsTakeTheLargestPeakOfTheirRange)
{
    // Fewer columns than peaks: each column covers two or three.
    std::vector<float> peaks = {0.1f, 0.9f, 0.2f, 0.3f, 2.0f, 0.0f, 0.4f};
    const auto narrow = laneColumns(peaks, 3, 100);
    ASSERT_EQ(narrow.size(), 3u);
    EXPECT_EQ(narrow[0].first, 0);
    EXPECT_EQ(narrow[0].last, 2);
    EXPECT_FLOAT_EQ(narrow[0].peak, 0.9f);
    EXPECT_EQ(narrow[1].first, 2);
    EXPECT_EQ(narrow[1].last, 4);
    EXPECT_EQ(narrow[2].first, 4);
    EXPECT_EQ(narrow[2].last, 7);
    EXPECT_FLOAT_EQ(narrow[2].peak, 2.0f);
    EXPECT_FLOAT_EQ(narrow[2].amplitude, 46.0f); // peaks above 1 are clipped
    EXPECT_NEAR(narrow[0].amplitude, std::pow(0.9, 0.82) * 46.0, 1e-4);

    // More columns than peaks: every column still covers one peak.
    const auto wide = laneColumns({0.5f, 1.0f}, 5, 50);
    ASSERT_EQ(wide.size(), 5u);
    for (const auto& column : wide)
        EXPECT_EQ(column.last, column.first + 1);
    EXPECT_EQ(wide[4].first, 1);

    EXPECT_TRUE(laneColumns({}, 100, 50).empty());
}

TEST(PaintRules, PlayheadAndStripSeparators)
{
    EXPECT_EQ(playheadX(0.0, 8.0, 100, 640), 100);
    EXPECT_EQ(playheadX(8.0, 8.0, 100, 640), 739);
    EXPECT_EQ(playheadX(4.0, 8.0, 100, 640), 420); // 319.5 goes to the even 320
    EXPECT_EQ(playheadX(3.0, 0.0, 100, 640), 100);

    const auto strip = stripSeparators(216, 740);
    EXPECT_EQ(strip.x1, 216 + 321); // (39960 - 7776) / 100
    EXPECT_EQ(strip.x2, 216 + 595);
    EXPECT_EQ(stripSeparators(0, 100).x1, -23); // truncated toward zero
}

} // namespace
} // namespace clop::paint
