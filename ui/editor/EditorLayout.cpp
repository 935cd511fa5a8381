/*
 * Works out where everything in the window sits, from its size and a few facts about the session,
 * without touching a component. A 42-pixel header and a 70-pixel bottom bar frame the samples
 * panel, the centre and the right panel. The widths and heights of these are fixed first, and the
 * later positions are derived from them, so changing one early measure moves much of the window.
 * Coordinates are the editor's own, not relative to a panel.
 */
#include "ui/editor/EditorLayout.h"

#include "settings/ParameterLists.h"

#include <algorithm>

namespace clop
{

EditorLayout computeEditorLayout(const LayoutInput& input)
{
    using Rect = juce::Rectangle<int>;
    const int W = input.width;
    const int H = input.height;
    const bool panel = input.samplesPanelVisible;

    EditorLayout layout;
    // The minimums equal the fractions at their thresholds (980 / 5 = 196, 940 / 4 = 235, and 516
    // / 6 = 86 below), so nothing jumps as the window grows past them. At W = 1200 with the panel
    // shown, S = 240, R = 300, X = 900 and C = 660.
    const int S = !panel ? 0 : (W < 980 ? 196 : std::min(W / 5, 305));
    const int R = W < 940 ? 235 : std::min(W / 4, 350);
    const int X = W - R;
    const int C = W - R - S;
    const int G = H < 516 ? 86 : std::min(H / 6, 152);
    layout.samplesWidth = S;
    layout.rightWidth = R;
    layout.rightLeft = X;
    layout.centreWidth = C;
    layout.gaitHeight = G;

    layout.samplesPanelArea = {0, 42, S, H - 112};
    layout.centreArea = {S, 42, C, H - 112};
    layout.rightPanelArea = {X, 42, R, H - 112};
    layout.bottomBarArea = {0, H - 70, W, 70};
    layout.sampleListArea = {8, 182, std::max(S - 16, 1), H - 318};
    layout.clockArea = {S + 182, G + 62, C - 331, 35};
    layout.timelineArea = {S + 10, G + 114, C - 20, H - G - 264};
    // At H = 700 this is 382 / 29 = 13 whole rows; a low window still gets one, so a page is never
    // empty of rows.
    layout.samplesPerPage = std::max((H - 318) / sampleRowHeight, 1);

    // The name must match the one namedControls() gives, or resized() passes the control by.
    auto place = [&layout](const char* name, Rect bounds, bool visible = true) {
        layout.controls[name] = Placement{bounds, visible};
    };

    place("samplesButton", {244, 7, 85, 28});
    place("polishButton", {W - 102, 7, 40, 28});
    place("englishButton", {W - 57, 7, 40, 28});
    place("surfaceBox", {94, 95, std::max(S - 106, 1), 29}, panel);
    place("addSamplesButton", {12, 136, std::max(S - 24, 1), 32}, panel);
    place("normalizeButton", {12, H - 130, std::max(S - 24, 1), 22}, panel);
    place("prevPageButton", {10, H - 104, 26, 23}, panel);
    place("nextPageButton", {41, H - 104, 26, 23}, panel);
    place("removeAllButton", {73, H - 104, std::max(S - 83, 1), 23}, panel);

    static const char* const gaitNamesInLayout[] = {"gait0", "gait1", "gait2", "gait3"};
    // Multiplying before dividing keeps rounding from adding up: with C = 660 the offsets are 0,
    // 162, 325 and 487.
    for (int i = 0; i < 4; ++i)
        place(gaitNamesInLayout[i], {S + 10 + (i * (C - 20)) / 4, 44, (C - 20) / 4, G});

    place("playButton", {S + 17, G + 62, 48, 35});
    place("stopButton", {S + 73, G + 62, 42, 35});
    place("loopButton", {S + 123, G + 62, 44, 35});
    layout.dials["tempo"] = {S + C - 133, G + 62, 115, 35};

    const Rect wave{S + 80, G + 152, std::max(C - 90, 0), std::max(H - G - 302, 0)};
    place("waveArea", wave);
    // One lane over the whole waveform, or two half-height lanes with the saddle layer; each lane's solo/mute
    // pair sits just below the lane's middle.
    const int L = input.saddle ? wave.getHeight() / 2 : wave.getHeight();
    layout.laneHeight = L;
    // At H = 700, G = 116 and the waveform is 282 high from y = 268. With the saddle layer L =
    // 141, so the pairs sit at 341 and 482.
    const int hoofPairY = wave.getY() + L / 2 + 3;
    place("hoofSoloButton", {S + 18, hoofPairY, 24, 20});
    place("hoofMuteButton", {S + 46, hoofPairY, 24, 20});
    place("saddleSoloButton", {S + 18, hoofPairY + L, 24, 20}, input.saddle);
    place("saddleMuteButton", {S + 46, hoofPairY + L, 24, 20}, input.saddle);

    // The 164 pixels held back keep both dials clear of the reroll button. With C = 660, D = 267
    // and the dials are 108 and 83 wide.
    const int D = ((C - 164) * 54) / 100;
    layout.durationSplit = D;
    layout.dials["duration"] = {S + 96, H - 126, std::min(D, 206) - 98, 25};
    layout.dials["sampleVariant"] = {S + D + 78, H - 126, std::min(C - 164 - D, 161) - 78, 25};
    place("rerollButton", {S + C - 150, H - 129, 132, 31});
    place("savePresetButton", {W - 296, 8, 101, 26});
    place("loadPresetButton", {W - 190, 8, 74, 26});

    const int section = input.section;
    // Controls of different sections share the rows below sectionBox; only their visible flags
    // keep them from showing on top of each other.
    place("characterBox", {X + 89, 115, R - 102, 29});
    place("sectionBox", {X + 13, 158, R - 26, 29});
    place("transitionBox", {X + 13, 190, R - 26, 27}, section == 4);
    place("leadButton", {X + 13, 222, R - 26, 24}, section == 4);
    place("startFromRestButton", {X + 13, 193, R - 26, 26}, section == 5);
    place("stopAtEndButton", {X + 13, 223, R - 26, 26}, section == 5);
    place("saddleButton", {X + 13, 196, R - 26, 30}, section == 6);
    place("formatBox", {X + 13, 194, R - 26, 30}, section == 7);
    place("separateSaddleButton", {X + 13, 234, R - 26, 30}, section == 6 || section == 7);

    // Sections with extra controls start their dials below them.
    const juce::StringArray keys = sectionKeys(section);
    const int n = keys.size();
    const int Y0 = (section == 4 || section == 5) ? 252 : 191;
    // The divisor is at least 1 because a section may have no dials. For section 4 at H = 700,
    // five keys would give (448 - 165) / 5 = 56 pixels a row.
    int P = std::min(((H - Y0) - 165) / std::max(n, 1), 61);
    if (P < 37)
        P = 36;
    // The 25-pixel dial ends 42 pixels into its row, or at the row's end when the row is shorter:
    // a pitch of 36 gives F = 11.
    const int F = std::min(P, 42) - 25;
    layout.dialTop = Y0;
    layout.dialPitch = P;
    layout.dialOffset = F;
    for (int k = 0; k < n; ++k)
    {
        const auto key = keys[k].toStdString();
        layout.visibleDialKeys.push_back(key);
        layout.dialLabelAreas.push_back({X + 13, Y0 + k * P, R - 26, 16});
        layout.dials[key] = {X + 13, Y0 + k * P + F, R - 26, 25};
    }
    place("resetButton", {W - 108, H - 158, 95, 22}, n > 0);
    place("naturalnessTabButton", {X + 13, H - 130, R - 26, 26});
    place("transitionsTabButton", {X + 13, H - 100, R - 26, 26});

    // The 370 pixels leave room for the drag box and export button. At W = 1200, Q = 276 and the
    // dials start at 12, 288 and 564.
    const int Q = (W - 370) / 3;
    layout.volumeColumn = Q;
    layout.dials["hoofVolume"] = {12, H - 40, Q - 16, 25};
    layout.dials["saddleVolume"] = {Q + 12, H - 40, Q - 16, 25};
    layout.dials["masterVolume"] = {2 * Q + 12, H - 40, Q - 16, 25};
    place("dragBox", {W - 355, H - 56, 205, 42});
    place("exportButton", {W - 138, H - 56, 126, 42});
    return layout;
}

} // namespace clop
