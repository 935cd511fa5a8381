/*
 * Pins the geometry that computeEditorLayout derives from five inputs: window width and height,
 * whether the samples panel is shown, whether the saddle layer is on, and the section index. The
 * first test fixes the rectangles at one size, the next two sweep sizes and sections to reach the
 * limits, and the last checks what is visible. The function takes plain values and no Editor is
 * built, so a failure here points at the arithmetic and not at the components.
 */
#include "ui/editor/EditorLayout.h"

#include <gtest/gtest.h>

namespace clop
{
namespace
{

using Rect = juce::Rectangle<int>;

// One row of the control table. Bounds are compared for hidden controls too, since the layout
// gives them a place even while they are not shown.
struct Expected
{
    const char* name;
    Rect bounds;
    bool visible;
};

// 1200 x 740, panel shown, saddle off, section 1: S = 240, R = 300, X = 900, C = 660, G = 123, D = 267,
// Q = 276, wave area 570 x 315 at (320, 275).
TEST(EditorLayout, EveryControlAtTheStartSize)
{
    const auto layout = computeEditorLayout({1200, 740, true, false, 1});

    // With the saddle off there is one lane of 315 px, and the saddle pair sits one lane height
    // below the hoof pair: 435 + 315 = 750. That is below the 740 px window, which does no harm
    // because both buttons are hidden.
    const Expected controls[] = {
        {"samplesButton", {244, 7, 85, 28}, true},
        {"polishButton", {1098, 7, 40, 28}, true},
        {"englishButton", {1143, 7, 40, 28}, true},
        {"surfaceBox", {94, 95, 134, 29}, true},
        {"addSamplesButton", {12, 136, 216, 32}, true},
        {"normalizeButton", {12, 610, 216, 22}, true},
        {"prevPageButton", {10, 636, 26, 23}, true},
        {"nextPageButton", {41, 636, 26, 23}, true},
        {"removeAllButton", {73, 636, 157, 23}, true},
        {"gait0", {250, 44, 160, 123}, true},
        {"gait1", {410, 44, 160, 123}, true},
        {"gait2", {570, 44, 160, 123}, true},
        {"gait3", {730, 44, 160, 123}, true},
        {"playButton", {257, 185, 48, 35}, true},
        {"stopButton", {313, 185, 42, 35}, true},
        {"loopButton", {363, 185, 44, 35}, true},
        {"waveArea", {320, 275, 570, 315}, true},
        {"hoofSoloButton", {258, 435, 24, 20}, true},
        {"hoofMuteButton", {286, 435, 24, 20}, true},
        {"saddleSoloButton", {258, 750, 24, 20}, false},
        {"saddleMuteButton", {286, 750, 24, 20}, false},
        {"rerollButton", {750, 611, 132, 31}, true},
        {"savePresetButton", {904, 8, 101, 26}, true},
        {"loadPresetButton", {1010, 8, 74, 26}, true},
        {"characterBox", {989, 115, 198, 29}, true},
        {"sectionBox", {913, 158, 274, 29}, true},
        {"transitionBox", {913, 190, 274, 27}, false},
        {"leadButton", {913, 222, 274, 24}, false},
        {"startFromRestButton", {913, 193, 274, 26}, false},
        {"stopAtEndButton", {913, 223, 274, 26}, false},
        {"saddleButton", {913, 196, 274, 30}, false},
        {"formatBox", {913, 194, 274, 30}, false},
        {"separateSaddleButton", {913, 234, 274, 30}, false},
        {"resetButton", {1092, 582, 95, 22}, true},
        {"naturalnessTabButton", {913, 610, 274, 26}, true},
        {"transitionsTabButton", {913, 640, 274, 26}, true},
        {"dragBox", {845, 684, 205, 42}, true},
        {"exportButton", {1062, 684, 126, 42}, true},
    };
    // The equal count together with the lookup of each name below means that a control added to
    // the layout fails the test until it gets a row here.
    EXPECT_EQ(layout.controls.size(), std::size(controls));
    for (const auto& e : controls)
    {
        SCOPED_TRACE(e.name);
        // This assertion is fatal because at() would throw for a missing name and hide which
        // control it was.
        ASSERT_EQ(layout.controls.count(e.name), 1u);
        EXPECT_EQ(layout.controls.at(e.name).bounds, e.bounds);
        EXPECT_EQ(layout.controls.at(e.name).visible, e.visible);
    }

    // Section 1 at 740: P = (740 - 191 - 165) / 6 = 64, limited to 61; F = 17.
    EXPECT_EQ(layout.dialPitch, 61);
    // Dial k of the section lies at top + k * pitch + offset: the first at 191 + 17 = 208, the
    // sixth at 191 + 5 * 61 + 17 = 513.
    EXPECT_EQ(layout.dialOffset, 17);
    // The first six dials are shown whatever the section; the last six belong to section 1.
    const std::pair<const char*, Rect> dials[] = {
        {"tempo", {767, 185, 115, 35}},
        {"duration", {336, 614, 108, 25}},
        {"sampleVariant", {585, 614, 83, 25}},
        {"hoofVolume", {12, 700, 260, 25}},
        {"saddleVolume", {288, 700, 260, 25}},
        {"masterVolume", {564, 700, 260, 25}},
        {"speed", {913, 208, 274, 25}},
        {"strideLength", {913, 269, 274, 25}},
        {"cycleCorrelation", {913, 330, 274, 25}},
        {"dissociation", {913, 391, 274, 25}},
        {"suspension", {913, 452, 274, 25}},
        {"cycleStability", {913, 513, 274, 25}},
    };
    EXPECT_EQ(layout.dials.size(), std::size(dials));
    for (const auto& [key, bounds] : dials)
    {
        SCOPED_TRACE(key);
        ASSERT_EQ(layout.dials.count(key), 1u);
        EXPECT_EQ(layout.dials.at(key), bounds);
    }
    // The lookups above say nothing about order, so the keys are compared as a list. Their order
    // is the order of the rows from top to bottom.
    const std::vector<std::string> keys{"speed",        "strideLength", "cycleCorrelation",
                                        "dissociation", "suspension",   "cycleStability"};
    EXPECT_EQ(layout.visibleDialKeys, keys);
    ASSERT_EQ(layout.dialLabelAreas.size(), 6u);
    // A label starts at the top of its row, above the dial: 191 for the first and 191 + 5 * 61 =
    // 496 for the last.
    EXPECT_EQ(layout.dialLabelAreas[0], Rect(913, 191, 274, 16));
    EXPECT_EQ(layout.dialLabelAreas[5], Rect(913, 496, 274, 16));

    // The four areas tile the window under the 42 px header without gaps: 240 + 660 + 300 = 1200
    // across and 42 + 628 + 70 = 740 down.
    EXPECT_EQ(layout.samplesPanelArea, Rect(0, 42, 240, 628));
    EXPECT_EQ(layout.centreArea, Rect(240, 42, 660, 628));
    EXPECT_EQ(layout.rightPanelArea, Rect(900, 42, 300, 628));
    EXPECT_EQ(layout.bottomBarArea, Rect(0, 670, 1200, 70));
    EXPECT_EQ(layout.sampleListArea, Rect(8, 182, 224, 422));
    EXPECT_EQ(layout.clockArea, Rect(422, 185, 329, 35));
    EXPECT_EQ(layout.timelineArea, Rect(250, 237, 640, 353));
    // Only whole rows count: 422 px of list at 29 px a row gives 14, and the rest stays empty.
    EXPECT_EQ(layout.samplesPerPage, 14);
}

// The panel widths, gait height and list rows across the window's range, at the thresholds and both limits.
TEST(EditorLayout, MeasuresAcrossSizes)
{
    struct Case
    {
        // Expected samples panel width, right panel width, centre width and gait height, followed
        // by the rows on one page. In each case the three widths add up to w, for example 196 +
        // 235 + 509 = 940.
        int w, h;
        int S, R, C, G, rows;
    };
    // The values follow w / 5 for the samples panel (196 to 305), w / 4 for the right panel (235
    // to 350) and h / 6 for the gait height (86 to 152), rounded down. So 979 / 4 gives 244, and
    // 515 / 6 = 85 is raised to 86.
    const Case cases[] = {
        {940, 580, 196, 235, 509, 96, 9},      // minimum window
        {979, 600, 196, 244, 539, 100, 9},     // still the narrow panel
        {980, 515, 196, 245, 539, 86, 6},      // W / 5 from 980; short gait pictures at 515
        {1260, 780, 252, 315, 693, 130, 15},   // the usual first window
        {1400, 912, 280, 350, 770, 152, 20},   // right panel and gait pictures at their maximum
        {1525, 900, 305, 350, 870, 150, 20},   // samples panel at its maximum
        {3200, 2000, 305, 350, 2545, 152, 58}, // maximum window
        {900, 516, 196, 235, 469, 86, 6},      // narrower than the window allows: the fixed right panel
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.w) + " x " + juce::String(c.h));
        const auto layout = computeEditorLayout({c.w, c.h, true, false, 1});
        EXPECT_EQ(layout.samplesWidth, c.S);
        EXPECT_EQ(layout.rightWidth, c.R);
        EXPECT_EQ(layout.centreWidth, c.C);
        EXPECT_EQ(layout.gaitHeight, c.G);
        EXPECT_EQ(layout.samplesPerPage, c.rows);
        EXPECT_EQ(layout.controls.at("exportButton").bounds, Rect(c.w - 138, c.h - 56, 126, 42));
        // The left edge and the width are rounded down separately, so the last picture can end a
        // pixel early. With C = 509 the sum is 196 + 10 + 366 + 122 = 694, where 489 px of room
        // would reach 695. Folding the two divisions into one would break this case.
        EXPECT_EQ(layout.controls.at("gait3").bounds.getRight(),
                  c.S + 10 + (3 * (c.C - 20)) / 4 + (c.C - 20) / 4);
    }

    // Spot checks at the minimum and the maximum size.
    const auto small = computeEditorLayout({940, 580, true, false, 1});
    EXPECT_EQ(small.dialPitch, 37); // (580 - 191 - 165) / 6 = 37, kept
    EXPECT_EQ(small.dialOffset, 12);
    EXPECT_EQ(small.dials.at("duration"), Rect(292, 454, 88, 25)); // D = 186
    EXPECT_EQ(small.dials.at("sampleVariant"), Rect(460, 454, 81, 25));
    EXPECT_EQ(small.dials.at("masterVolume"), Rect(392, 540, 174, 25)); // Q = 190
    // The button keeps its right edge 18 px inside the centre column: 555 + 132 = 687 against 196
    // + 509 = 705.
    EXPECT_EQ(small.controls.at("rerollButton").bounds, Rect(555, 451, 132, 31));

    const auto large = computeEditorLayout({3200, 2000, true, false, 1});
    EXPECT_EQ(large.dialPitch, 61);
    EXPECT_EQ(large.controls.at("sectionBox").bounds, Rect(2863, 158, 324, 29));
    EXPECT_EQ(large.dials.at("duration"), Rect(401, 1874, 108, 25));
    // 1285 is D at this width. The start size follows the same sum: 240 + 267 + 78 = 585.
    EXPECT_EQ(large.dials.at("sampleVariant"), Rect(305 + 1285 + 78, 1874, 83, 25));
    // The top moves with the gait height, 152 + 152 = 304, while the bottom stays 150 px above the
    // window's edge: 304 + 1546 = 1850.
    EXPECT_EQ(large.controls.at("waveArea").bounds, Rect(385, 304, 2455, 1546));
}

// Checks how the dial rows of a section share the height below its extra controls. The space is
// divided by the section's own dial count, so two dials at 580 reach the limit of 61 where six get
// only 37. Sections 6 and 7 have no dials but still expect a pitch of 61, so a zero count must not
// reach the division.
TEST(EditorLayout, SectionDialRows)
{
    struct Case
    {
        int h, section;
        int top, pitch, offset, dials;
    };
    const Case cases[] = {
        {740, 1, 191, 61, 17, 6}, // limited to 61
        {560, 1, 191, 36, 11, 6}, // (560 - 191 - 165) / 6 = 34, raised to 36
        {580, 0, 191, 61, 17, 2}, {600, 2, 191, 61, 17, 3},
        {740, 4, 252, 61, 17, 4}, // below the transition controls
        {600, 5, 252, 61, 17, 2}, // below the start and stop toggles
        {740, 6, 191, 61, 17, 0}, {740, 7, 191, 61, 17, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE("section " + juce::String(c.section) + " at " + juce::String(c.h));
        const auto layout = computeEditorLayout({1200, c.h, true, false, c.section});
        EXPECT_EQ(layout.dialTop, c.top);
        EXPECT_EQ(layout.dialPitch, c.pitch);
        EXPECT_EQ(layout.dialOffset, c.offset);
        EXPECT_EQ(layout.visibleDialKeys.size(), static_cast<size_t>(c.dials));
        EXPECT_EQ(layout.dialLabelAreas.size(), static_cast<size_t>(c.dials));
        EXPECT_EQ(layout.dials.size(), static_cast<size_t>(c.dials) + 6); // + the six fixed dials
        // The reset button goes with the dials and is hidden in a section that has none.
        EXPECT_EQ(layout.controls.at("resetButton").visible, c.dials > 0);
        // For section 4 at 740 the last dial, k = 3, is expected at 252 + 3 * 61 + 17 = 452.
        for (int k = 0; k < c.dials; ++k)
            EXPECT_EQ(layout.dials.at(layout.visibleDialKeys[static_cast<size_t>(k)]).getY(),
                      c.top + k * c.pitch + c.offset);
    }
}

// Changes one input at a time from the start size, so that a difference can be traced to the
// panel, the saddle or the section.
TEST(EditorLayout, VisibilityFollowsPanelSaddleAndSection)
{
    // Panel hidden: S = 0, the centre takes its place and the panel's six controls are hidden.
    const auto hidden = computeEditorLayout({1200, 740, false, false, 1});
    EXPECT_EQ(hidden.samplesWidth, 0);
    EXPECT_EQ(hidden.centreWidth, 900);
    // The four pictures share the wider centre: (900 - 20) / 4 = 220.
    EXPECT_EQ(hidden.controls.at("gait0").bounds, Rect(10, 44, 220, 123));
    EXPECT_EQ(hidden.controls.at("playButton").bounds.getX(), 17);
    EXPECT_EQ(hidden.timelineArea, Rect(10, 237, 880, 353));
    for (const char* name : {"surfaceBox", "addSamplesButton", "normalizeButton", "prevPageButton",
                             "nextPageButton", "removeAllButton"})
    {
        EXPECT_FALSE(hidden.controls.at(name).visible) << name;
        // The same name is checked with the panel shown, so a control that is hidden in both
        // states fails as well.
        EXPECT_TRUE(computeEditorLayout({1200, 740, true, false, 1}).controls.at(name).visible) << name;
    }
    EXPECT_TRUE(hidden.controls.at("samplesButton").visible);

    // Saddle on: two half lanes, each pair 3 px below its lane's middle.
    const auto saddle = computeEditorLayout({1200, 740, true, true, 1});
    // Half of the 315 px wave area, rounded down.
    EXPECT_EQ(saddle.laneHeight, 157);
    EXPECT_EQ(saddle.controls.at("hoofSoloButton").bounds, Rect(258, 275 + 78 + 3, 24, 20));
    EXPECT_EQ(saddle.controls.at("saddleSoloButton").bounds, Rect(258, 275 + 78 + 3 + 157, 24, 20));
    EXPECT_EQ(saddle.controls.at("saddleMuteButton").bounds, Rect(286, 513, 24, 20));
    EXPECT_TRUE(saddle.controls.at("saddleSoloButton").visible);
    EXPECT_TRUE(saddle.controls.at("saddleMuteButton").visible);

    // The extra controls of each section.
    struct Case
    {
        int section;
        std::vector<const char*> shown;
    };
    const char* const extras[] = {"transitionBox", "leadButton", "startFromRestButton", "stopAtEndButton",
                                  "saddleButton",  "formatBox",  "separateSaddleButton"};
    // separateSaddleButton belongs to two sections, 6 and 7. A name left out of a row must be
    // hidden there.
    const Case cases[] = {
        {0, {}},
        {3, {}},
        {4, {"transitionBox", "leadButton"}},
        {5, {"startFromRestButton", "stopAtEndButton"}},
        {6, {"saddleButton", "separateSaddleButton"}},
        {7, {"formatBox", "separateSaddleButton"}},
    };
    for (const auto& c : cases)
    {
        const auto layout = computeEditorLayout({1200, 740, true, false, c.section});
        for (const char* name : extras)
        {
            // The comparison goes through juce::String because == on two char pointers would
            // compare addresses and not the text.
            const bool expected =
                std::find_if(c.shown.begin(), c.shown.end(),
                             [name](const char* s) { return juce::String(s) == name; }) != c.shown.end();
            EXPECT_EQ(layout.controls.at(name).visible, expected) << "section " << c.section << " " << name;
        }
    }
}

} // namespace
} // namespace clop
