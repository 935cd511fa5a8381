/*
 * Feeds made-up mouse events straight into a drag area and counts its drag-start callbacks, then
 * checks the text that carries dragged file paths to a drop target. The fixture's callback only
 * increments a counter, so no real drag begins.
 */
#include "ui/controls/DragArea.h"
#include "tests/ui/SyntheticMouse.h"
#include "ui/platform/X11FileDrag.h"

#include <gtest/gtest.h>

namespace clop
{
namespace
{

struct DragAreaTest : testing::Test
{
    DragArea area;
    int fired = 0;

    DragAreaTest()
    {
        area.setSize(200, 100);
        area.onDragStart = [this] { ++fired; };
    }

    // The default press point matches the one `press` uses, so travel is measured from (50, 50).
    juce::MouseEvent event(juce::Point<float> at, juce::ModifierKeys mods,
                           juce::Point<float> downAt = {50, 50})
    {
        return uitest::syntheticMouseEvent(area, at, mods, downAt);
    }

    // One press at (50, 50), drags through the offsets, then release.
    void press(std::initializer_list<juce::Point<float>> offsets,
               juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        // Offsets are absolute from the press point, not steps added to each other: {1, 0}, {3, 0}
        // ends three pixels away, not four.
        area.mouseDown(event({50, 50}, mods));
        for (const auto offset : offsets)
            area.mouseDrag(event(juce::Point<float>(50, 50) + offset, mods));
    }
};

TEST_F(DragAreaTest, StartsOnlyAfterFourPixelsWithTheLeftButton)
{
    struct Case
    {
        const char* what;
        std::initializer_list<juce::Point<float>> moves;
        juce::ModifierKeys mods;
        int fires;
    };
    const auto left = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier);
    const auto right = juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier);
    // Distance is the straight line rounded to whole pixels: {2, 2.6} is about 3.28, giving 3,
    // while {2.9, 2.9} is about 4.10, giving 4.
    const Case cases[] = {{"click without movement", {}, left, 0},
                          {"three pixels", {{1, 0}, {3, 0}}, left, 0},
                          {"3.3 pixels rounds down", {{2, 2.6f}}, left, 0},
                          {"3.6 pixels rounds up", {{0, 3.6f}}, left, 1},
                          {"four pixels diagonally", {{2.9f, 2.9f}}, left, 1},
                          {"right button", {{10, 0}, {30, 0}}, right, 0}};
    for (const auto& c : cases)
    {
        // Only the counter is reset here; `dragStarted` must be cleared by the next press, even a
        // right-button one, as the last case follows one that fired.
        fired = 0;
        press(c.moves, c.mods);
        EXPECT_EQ(fired, c.fires) << c.what;
        EXPECT_EQ(area.dragStarted, c.fires > 0) << c.what;
    }
}

TEST_F(DragAreaTest, FiresOncePerPressAndRearmsOnTheNextPress)
{
    // All three offsets are past the threshold, yet only the first may fire.
    press({{5, 0}, {20, 0}, {40, 10}});
    EXPECT_EQ(fired, 1);
    press({{0, 8}});
    EXPECT_EQ(fired, 2);
}

} // namespace
} // namespace clop

namespace clop
{
namespace
{

// What a drop target reads back must name the same files: every byte that a URI reserves is escaped.
TEST(FileUriList, EscapesEveryReservedByteAndEndsEachLineWithCrLf)
{
    // The two UTF-8 bytes of one letter become %C5%84, while slashes, dots, hyphens, underscores
    // and tildes stay as they are.
    const juce::StringArray paths{"/home/a b/100% #1.wav", juce::String::fromUTF8("/tmp/ko\xc5\x84/x+y?.mp3"),
                                  "/plain/Clopwright-walk-42_saddle~.wav"};
    EXPECT_EQ(fileUriList(paths), "file:///home/a%20b/100%25%20%231.wav\r\n"
                                  "file:///tmp/ko%C5%84/x%2By%3F.mp3\r\n"
                                  "file:///plain/Clopwright-walk-42_saddle~.wav\r\n");
    EXPECT_EQ(fileUriList({}), "");
}

} // namespace
} // namespace clop
