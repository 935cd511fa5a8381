#pragma once

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <string>
#include <vector>

namespace clop
{

// What the editor's layout depends on.
struct LayoutInput
{
    int width = 0;
    int height = 0;
    bool samplesPanelVisible = true;
    bool saddle = false;
    int section = 1;
};

struct Placement
{
    juce::Rectangle<int> bounds;
    bool visible = true;
};

// The whole editor layout for one size: the painted areas, every child control by member name, and the dials
// that are shown (dials absent from `dials` are hidden).
struct EditorLayout
{
    // The intermediate measures the painting shares: panel widths, centre width, gait picture height, lane
    // height, the information strip's split, the bottom bar's column, and the section dials' rows.
    int samplesWidth = 0, rightWidth = 0, rightLeft = 0, centreWidth = 0, gaitHeight = 0;
    int laneHeight = 0, durationSplit = 0, volumeColumn = 0;
    int dialTop = 0, dialPitch = 0, dialOffset = 0;

    juce::Rectangle<int> samplesPanelArea, centreArea, rightPanelArea, bottomBarArea, sampleListArea,
        clockArea, timelineArea;
    int samplesPerPage = 1;

    std::map<std::string, Placement> controls; // text buttons, combo boxes, "gait0" ... "gait3", drag areas
    std::map<std::string, juce::Rectangle<int>> dials;
    std::vector<std::string> visibleDialKeys; // the current section's keys
    std::vector<juce::Rectangle<int>> dialLabelAreas;
};

// Rows of the sample list are this many pixels high.
inline constexpr int sampleRowHeight = 29;
// The delete zone at the right end of each sample row.
inline constexpr int sampleDeleteZone = 20;

// The layout for a size of at least 100 x 100 (smaller sizes are left as they were by the editor).
EditorLayout computeEditorLayout(const LayoutInput& input);

} // namespace clop
