#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <vector>

// The rules behind the editor's painting that need no window: text formats, the sample-name shortening,
// the time ruler, the waveform columns, the playhead and the information strip's separators.
namespace clop::paint
{

// Nearest integer, halves to the even neighbour.
int roundHalfEven(double value);

// "mm:ss.hh" of a time in seconds (hundredths rounded), as the playback clock shows it.
juce::String clockText(double seconds);

// A sample's length as its list row shows it: the clock text without its first character, "0:01.25".
juce::String sampleLengthText(double lengthInSamples, double sampleRate);

// Fits a sample name into a width: first without its extension, then cut in the middle so that the last
// seven characters stay readable after an ellipsis.
using TextWidth = std::function<float(const juce::String&)>;
// The space kept free between a fitted sample name and the length column after it.
inline constexpr int nameGap = 8;
juce::String shortenSampleName(const juce::String& name, float availableWidth, const TextWidth& widthOf);
juce::String shortenSampleName(const juce::String& name, float availableWidth, const juce::Font& font);

struct RulerMark
{
    double seconds = 0.0;
    int x = 0;
    bool major = false; // even marks: long tick, grid line and label
    juce::String label; // "0:12"; empty on minor marks
    int labelX = 0;     // left of the 40-pixel label box
};

struct Ruler
{
    int step = 1; // seconds between labels; marks are every step / 2
    std::vector<RulerMark> marks;
};

// The ruler over a waveform area of the given left and width for a shown duration in seconds; no marks
// for a negative duration.
Ruler timeRuler(double duration, int waveX, int waveWidth);

struct LaneColumn
{
    int first = 0; // the peaks [first, last) this pixel column covers
    int last = 0;
    float peak = 0.0f;      // the largest of them
    float amplitude = 0.0f; // half the drawn line's length
};

// One column per pixel of the waveform width over an overview of peaks, for a lane of the given height.
std::vector<LaneColumn> laneColumns(const std::vector<float>& peaks, int waveWidth, int laneHeight);

// The playhead's x for a play time within the shown duration.
int playheadX(double seconds, double duration, int waveX, int waveWidth);

// The two separators of the strip under the timeline, whose left and width are the timeline's.
struct StripSeparators
{
    int x1 = 0; // between the duration and the variation
    int x2 = 0; // before the reroll button
};
StripSeparators stripSeparators(int timelineX, int timelineWidth);

} // namespace clop::paint
