#include "ui/controls/Theme.h"
#include "tests/ui/ThemeTestSupport.h"
#include "ui/controls/Palette.h"

#include <gtest/gtest.h>

namespace clop
{
namespace
{

struct ThemeTest : testing::Test
{
    Theme theme;

    // Makes a button that is never shown and is not given the theme as its look and feel; the
    // tests pass it to the theme's draw methods themselves. The ID has to be set before painting,
    // since it picks the icon or the style.
    std::unique_ptr<juce::TextButton> button(const juce::String& id, const juce::String& text, int w = 120,
                                             int h = 32)
    {
        auto b = std::make_unique<juce::TextButton>(text);
        b->setComponentID(id);
        b->setSize(w, h);
        return b;
    }
};

// Every icon or text drawn in the base colour fades to 48 % when the button is disabled, toggled or not.
TEST_F(ThemeTest, DisabledTextAndIconsAreDrawnAt48PercentAlpha)
{
    // Where strokes of an icon cross, their alphas add up; each case looks where nothing overlaps.
    struct Case
    {
        const char* id;
        const char* text;
        bool toggled;
        // Only the size of the first rectangle is used, for the button. An empty area means the
        // whole image is searched, while a filled one keeps the search away from overlapping
        // strokes.
        juce::Rectangle<int> w, area;
    };
    const juce::Rectangle<int> wide(120, 32), small(44, 32), stepper(16, 12);
    const Case cases[] = {{"", "Add files", false, wide, {}},
                          {"", "Loop", true, wide, {}},
                          {"primary", "Export", false, wide, {30, 0, 90, 32}},
                          {"play", "Play", false, small, {}},
                          {"play", "Pause", false, small, {}},
                          {"stop", "Stop", false, small, {}},
                          {"loop", "Loop", true, small, {}},
                          {"up", "", false, stepper, {4, 3, 3, 7}}};
    for (const auto& c : cases)
    {
        auto b = button(c.id, c.text, c.w.getWidth(), c.w.getHeight());
        b->setToggleState(c.toggled, juce::dontSendNotification);
        // Both states are measured in the same area and compared as a ratio, so a peak of 255 must
        // drop to about 122. The floor of 200 makes sure that something was really drawn, and
        // keeps the division away from zero.
        const int enabled = test::maxAlpha(test::paintButtonText(theme, *b), c.area);
        b->setEnabled(false);
        const int disabled = test::maxAlpha(test::paintButtonText(theme, *b), c.area);
        ASSERT_GT(enabled, 200) << c.id << " " << c.text;
        EXPECT_NEAR((double)disabled / enabled, 0.48, 0.02) << c.id << " " << c.text;
    }
}

// A disabled button fades as a whole: a disabled Play or Export must not look gold and ready, and Reroll's
// gold die fades with its text.
TEST_F(ThemeTest, DisabledButtonsFadeTheirFillOutlineAndGoldIconsToo)
{
    for (const auto* id : {"play", "primary", "", "dice"})
    {
        auto b = button(id, "Export");
        const auto enabled = test::paintButtonBackground(theme, *b, false, false);
        b->setEnabled(false);
        const auto disabled = test::paintButtonBackground(theme, *b, false, false);
        // The middle of the fill keeps its colour and loses alpha; the outline fades as well.
        const auto on = enabled.getPixelAt(60, 16), off = disabled.getPixelAt(60, 16);
        ASSERT_GT(on.getAlpha(), 200) << id;
        EXPECT_NEAR(off.getAlpha() / (double)on.getAlpha(), 0.48, 0.02) << id;
        EXPECT_NEAR(off.getHue(), on.getHue(), 0.02f) << id;
        EXPECT_LT(test::maxAlpha(disabled, {0, 0, 120, 1}), test::maxAlpha(enabled, {0, 0, 120, 1}) * 0.6)
            << id;
    }

    auto dice = button("dice", "Reroll");
    const juce::Rectangle<int> die(8, 8, 8, 3); // the die's top edge, left of the text
    const int enabled = test::maxAlpha(test::paintButtonText(theme, *dice), die);
    dice->setEnabled(false);
    ASSERT_GT(enabled, 200);
    EXPECT_NEAR(test::maxAlpha(test::paintButtonText(theme, *dice), die) / (double)enabled, 0.48, 0.02);
}

TEST_F(ThemeTest, ToggledButtonsAndMainActionsWearTheGoldGradientWithDarkText)
{
    auto loop = button("loop", "Loop", 44, 32);
    loop->setToggleState(true, juce::dontSendNotification);
    auto exportButton = button("primary", "Export");
    auto plain = button("", "Add files");
    for (auto* b : {loop.get(), exportButton.get()})
    {
        const auto background = test::paintButtonBackground(theme, *b, false, false);
        EXPECT_GT(background.getPixelAt(b->getWidth() / 2, 3).getBrightness(), 0.7f) << b->getComponentID();
        const auto text = test::paintButtonText(theme, *b);
        // The most covered text pixel carries the palette's deep colour.
        juce::Colour strongest;
        // The colour starts fully transparent and is replaced only by a higher alpha, so the first
        // pixel with the highest coverage wins. Edge pixels with little coverage would give a less
        // exact colour.
        for (int y = 0; y < text.getHeight(); ++y)
            for (int x = 0; x < text.getWidth(); ++x)
                if (text.getPixelAt(x, y).getAlpha() > strongest.getAlpha())
                    strongest = text.getPixelAt(x, y);
        // A difference of 3 in 255 is allowed for rounding in pixels that are not fully covered.
        const bool sawDeep = std::abs(strongest.getRed() - Palette::deep.getRed()) <= 3 &&
                             std::abs(strongest.getBlue() - Palette::deep.getBlue()) <= 3;
        EXPECT_TRUE(sawDeep) << b->getComponentID();
    }
    // The counterpart: an untoggled button without a special ID stays dark in the same row where
    // the gold ones are bright.
    const auto plainBackground = test::paintButtonBackground(theme, *plain, false, false);
    EXPECT_LT(plainBackground.getPixelAt(60, 3).getBrightness(), 0.25f);
}

// Pressing swaps the two gradient ends; hovering brightens only the top end.
TEST_F(ThemeTest, PressingSwapsTheGradientAndHoveringBrightensOnlyTheTop)
{
    for (const bool toggled : {false, true})
    {
        auto b = button("", "Add files", 120, 40);
        b->setToggleState(toggled, juce::dontSendNotification);
        // Rows 2 and 37 of a 40 pixel button both lie two pixels inside their edge, so after a
        // swap each row should show what the other one showed before.
        auto top = [](const juce::Image& i) { return i.getPixelAt(60, 2); };
        auto bottom = [](const juce::Image& i) { return i.getPixelAt(60, 37); };

        const auto normal = test::paintButtonBackground(theme, *b, false, false);
        const auto pressed = test::paintButtonBackground(theme, *b, false, true);
        const auto hovered = test::paintButtonBackground(theme, *b, true, false);

        EXPECT_GT(top(normal).getBrightness(), bottom(normal).getBrightness());
        EXPECT_LT(top(pressed).getBrightness(), bottom(pressed).getBrightness());
        EXPECT_NEAR(top(pressed).getBrightness(), bottom(normal).getBrightness(), 0.03f);
        EXPECT_NEAR(bottom(pressed).getBrightness(), top(normal).getBrightness(), 0.03f);

        // Brightness follows only the strongest channel; the sum also notices a change in the
        // other two.
        auto sum = [](juce::Colour c) { return c.getRed() + c.getGreen() + c.getBlue(); };
        EXPECT_GT(sum(top(hovered)), sum(top(normal)) + 10);
        EXPECT_NEAR(sum(bottom(hovered)), sum(bottom(normal)), 3); // only the gradient's reach moves it
        EXPECT_NEAR(sum(top(pressed)), sum(bottom(normal)), 6);
    }
}

TEST_F(ThemeTest, SteppersDrawNoBackground)
{
    for (const char* id : {"up", "down"})
    {
        // Painted as hovered and pressed at once, the state in which a background would be most
        // likely to show.
        auto b = button(id, "", 16, 12);
        EXPECT_EQ(test::maxAlpha(test::paintButtonBackground(theme, *b, true, true)), 0) << id;
    }
}

// The editor writes "Pause" or "Pauza" into the play button while playing: two bars with a gap in the
// middle instead of the triangle.
TEST_F(ThemeTest, PlayButtonShowsPauseBarsForTextsStartingWithPau)
{
    struct Case
    {
        const char* text;
        bool bars;
    };
    for (const auto& c : {Case{"Pause", true}, Case{"Pauza", true}, Case{"Play", false},
                          Case{"Odtwórz", false}, Case{"", false}})
    {
        // The Polish text holds a letter outside ASCII, so the bytes have to be read as UTF-8.
        auto b = button("play", juce::String::fromUTF8(c.text), 44, 32);
        const auto image = test::paintButtonText(theme, *b);
        const int cx = 22, cy = 16;
        // The gap between the bars is where the triangle is widest; the bars reach where it is narrow.
        EXPECT_EQ(image.getPixelAt(cx, cy).getAlpha() == 0, c.bars) << c.text;
        // This is the pixel (25, 10), right of the centre and six rows above it. A bar covers it
        // completely, whereas the triangle leaves it uncovered or only partly covered. The empty
        // text must give the triangle as well.
        EXPECT_EQ(image.getPixelAt(cx + 3, cy - 6).getAlpha() == 255, c.bars) << c.text;
    }
}

TEST_F(ThemeTest, SectionComboHasNoBoxButKeepsItsArrowAndSerifCaption)
{
    juce::ComboBox section, plain;
    section.setComponentID("section");
    for (auto* box : {&section, &plain})
        box->setSize(200, 30);
    auto paint = [&](juce::ComboBox& box)
    {
        return test::paintInto(
            box, [&](juce::Graphics& g)
            { theme.drawComboBox(g, box.getWidth(), box.getHeight(), false, 0, 0, 0, 0, box); });
    };
    // The areas checked below stop at column 150, clear of the arrow near column 186, so the arrow
    // cannot be mistaken for a part of the box.
    const auto sectionImage = paint(section);
    const auto plainImage = paint(plain);

    // Left half (where only the box could be) is empty for the section combo.
    EXPECT_EQ(test::maxAlpha(sectionImage, {0, 0, 150, 30}), 0);
    EXPECT_EQ(test::maxAlpha(plainImage, {0, 0, 150, 30}), 255);
    // Both draw the arrow round (width - 14, height / 2).
    EXPECT_GT(test::maxAlpha(sectionImage, {180, 12, 12, 6}), 150);

    juce::Label sectionLabel, plainLabel;
    theme.positionComboBoxText(section, sectionLabel);
    theme.positionComboBoxText(plain, plainLabel);
    // Both captions are 171 wide in a 200 pixel box. The section caption starts flush at the left
    // edge and the plain one 7 pixels in, ending at 178, still short of the arrow area checked
    // above.
    EXPECT_EQ(sectionLabel.getBounds(), juce::Rectangle<int>(0, 0, 171, 30));
    EXPECT_EQ(plainLabel.getBounds(), juce::Rectangle<int>(7, 0, 171, 30));
    EXPECT_TRUE(sectionLabel.getFont().isBold());
    EXPECT_FLOAT_EQ(sectionLabel.getFont().getHeight(), 17.0f);
    EXPECT_FALSE(plainLabel.getFont().isBold());
    EXPECT_NE(sectionLabel.getFont().getTypefaceName(), plainLabel.getFont().getTypefaceName());
}

TEST_F(ThemeTest, SliderLayoutLeavesTheRightmost16PixelsForTheSteppers)
{
    juce::Slider slider(juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight);
    slider.setTextBoxStyle(juce::Slider::TextBoxRight, false, 68, 24);
    slider.setSize(300, 30);
    const auto layout = theme.getSliderLayout(slider);
    // The text box ends at 234 + 50 = 284, which is 300 less the 16 pixels for the steppers. Its
    // width is 50 rather than the 68 asked for, and the track ends at 223, leaving 11 pixels
    // between them.
    EXPECT_EQ(layout.sliderBounds, juce::Rectangle<int>(9, 0, 214, 30));
    EXPECT_EQ(layout.textBoxBounds, juce::Rectangle<int>(234, 0, 50, 30));

    // Narrower than its text box: nothing goes negative.
    slider.setSize(40, 30);
    const auto narrow = theme.getSliderLayout(slider);
    EXPECT_EQ(narrow.sliderBounds.getWidth(), 0);
    // The right edge is 2 + 22 = 24, so the 16 stepper pixels are kept even at a width of 40, and
    // the track gives way first.
    EXPECT_EQ(narrow.textBoxBounds, juce::Rectangle<int>(2, 0, 22, 30));
}

TEST_F(ThemeTest, SliderTextBoxFontFollowsTheDialIdentity)
{
    struct Case
    {
        const char* id;
        float height;
    };
    for (const auto& c : {Case{"tempo", 20.0f}, Case{"hoofVolume", 12.0f}, Case{"saddleVolume", 12.0f},
                          Case{"intensity", 14.5f}})
    {
        juce::Slider slider;
        slider.setComponentID(c.id);
        // The theme hands over a new label that the caller owns, so the smart pointer deletes it
        // at the end of each round.
        std::unique_ptr<juce::Label> label(theme.createSliderTextBox(slider));
        EXPECT_FLOAT_EQ(label->getFont().getHeight(), c.height) << c.id;
        EXPECT_EQ(label->getBorderSize(), juce::BorderSize<int>(0)) << c.id;
        EXPECT_EQ(label->findColour(juce::Label::backgroundColourId), juce::Colours::transparentBlack)
            << c.id;
    }
}

// The question box's mark stays in the icon column the window keeps free, instead of lying under the title.
TEST_F(ThemeTest, QuestionMarkStaysLeftOfTheText)
{
    // Made as the window's message boxes are made: through the theme, which the box then keeps.
    const std::unique_ptr<juce::AlertWindow> box(
        theme.createAlertWindow("Add samples", "Split the recordings into individual impacts?", "Split",
                                "One hit per file", "Cancel", juce::MessageBoxIconType::QuestionIcon, 3, nullptr));
    // If the box used another look and feel, the snapshot would say nothing about this theme. The
    // theme belongs to the fixture and so outlives the box.
    ASSERT_EQ(&box->getLookAndFeel(), &theme);
    const auto image = box->createComponentSnapshot(box->getLocalBounds());

    auto goldPixels = [&](juce::Rectangle<int> area)
    {
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto c = image.getPixelAt(x, y);
                // A pixel counts as gold when each of its three channels is within 24 of the
                // palette's gold, which takes in slightly blended pixels too.
                count += std::abs(c.getRed() - Palette::gold.getRed()) < 24
                         && std::abs(c.getGreen() - Palette::gold.getGreen()) < 24
                         && std::abs(c.getBlue() - Palette::gold.getBlue()) < 24;
            }
        return count;
    };
    const int textTop = image.getHeight() - 40 - 20; // above the button row
    EXPECT_GT(goldPixels({0, 0, 80, textTop}), 50);
    // Columns from 80 on belong to the title and text. A single gold pixel there means the mark
    // has reached into them.
    EXPECT_EQ(goldPixels({80, 0, image.getWidth() - 80, textTop}), 0);
}

} // namespace
} // namespace clop
