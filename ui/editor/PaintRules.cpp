/*
 * Holds the sums behind the editor's painting: time texts, shortened names, ruler marks, waveform
 * columns and positions. The functions draw nothing and work only from their arguments and fixed
 * texts, so equal input gives equal output. Times become pixels through one shared fraction and
 * rounding.
 */
#include "ui/editor/PaintRules.h"

#include "settings/Texts.h"

#include <algorithm>
#include <cmath>

namespace clop::paint
{

namespace
{

juce::String hundredthsText(int hundredths)
{
    // A minute is 6000 hundredths, so 12345 becomes 02:03.45.
    return juce::String::formatted("%02d:%02d.%02d", hundredths / 6000, (hundredths / 100) % 60,
                                   hundredths % 100);
}

int hundredthsOf(double seconds)
{
    return roundHalfEven(seconds * 100.0);
}

// Where a fraction of the shown duration lies; a zero duration keeps everything at the left edge.
double fractionOf(double seconds, double duration)
{
    return duration > 0.0 ? seconds / duration : 0.0;
}

// " #3" at the end of a split piece's name, else empty.
juce::String pieceSuffix(const juce::String& name)
{
    // Takes the last " #", and only digits may follow, so "take #b" has no suffix.
    const int hash = name.lastIndexOf(" #");
    if (hash < 0)
        return {};
    const auto digits = name.substring(hash + 2);
    return digits.isNotEmpty() && digits.containsOnly("0123456789") ? name.substring(hash) : juce::String();
}

} // namespace

int roundHalfEven(double value)
{
    // Under the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives
    // 4.
    return static_cast<int>(std::nearbyint(value));
}

juce::String clockText(double seconds)
{
    return hundredthsText(hundredthsOf(seconds));
}

juce::String sampleLengthText(double lengthInSamples, double sampleRate)
{
    const double seconds = sampleRate > 0.0 ? lengthInSamples / sampleRate : 0.0;
    return hundredthsText(hundredthsOf(seconds)).substring(1);
}

juce::String shortenSampleName(const juce::String& name, float availableWidth, const TextWidth& widthOf)
{
    juce::String shown = name;
    if (widthOf(shown) <= availableWidth)
        return shown;

    // A piece split from a recording is named "take.wav #3": its extension sits before the piece number,
    // which must survive, or every piece of one take would read the same.
    const auto piece = pieceSuffix(shown);
    const auto stem = shown.dropLastCharacters(piece.length());
    const int dot = stem.lastIndexOfChar('.');
    // "take.wav #3" becomes "take #3".
    if (dot >= 0)
        shown = stem.substring(0, dot) + piece;
    if (widthOf(shown) <= availableWidth)
        return shown;

    const auto ellipsis = texts::ellipsis.text(false); // the same mark in both languages
    const int length = shown.length();
    // The last seven characters are always kept, and the head loses one character at a time from
    // its end. If the head runs out, the result may still be wider than asked.
    const juce::String tail = length < 8 ? shown : shown.substring(length - 7);
    juce::String head = length < 8 ? juce::String() : shown.substring(0, length - 7);
    while (head.isNotEmpty() && widthOf(head + ellipsis + tail) > availableWidth)
        head = head.dropLastCharacters(1);
    return head + ellipsis + tail;
}

juce::String shortenSampleName(const juce::String& name, float availableWidth, const juce::Font& font)
{
    return shortenSampleName(name, availableWidth,
                             [&font](const juce::String& text) { return font.getStringWidthFloat(text); });
}

Ruler timeRuler(double duration, int waveX, int waveWidth)
{
    Ruler ruler;
    // Written as a negation so that NaN is turned away as well.
    if (!(duration >= 0.0))
        return ruler;

    // Labels at least 48 pixels apart; an area of no width still gets a finite step.
    const double spacing = std::ceil(48.0 * duration / std::max(waveWidth, 1));
    // For 60 seconds across 600 pixels the spacing is 4.8, so the step is 5: labels every 5
    // seconds, minor marks halfway between.
    ruler.step = static_cast<int>(std::clamp(spacing, 1.0, 1.0e6));

    for (int k = 0;; ++k)
    {
        const double seconds = k * ruler.step / 2.0;
        if (seconds > duration)
            break;
        RulerMark mark;
        mark.seconds = seconds;
        // Scaling by the width less one puts the full duration on the last pixel, not beyond it.
        mark.x = waveX + roundHalfEven(fractionOf(seconds, duration) * (waveWidth - 1));
        mark.major = k % 2 == 0;
        if (mark.major)
        {
            mark.label = clockText(seconds).substring(1, 5);
            mark.labelX =
                mark.x - 20 < waveX - 18 ? waveX - 18 : std::min(mark.x - 20, waveX + waveWidth - 39);
        }
        ruler.marks.push_back(mark);
    }
    return ruler;
}

std::vector<LaneColumn> laneColumns(const std::vector<float>& peaks, int waveWidth, int laneHeight)
{
    std::vector<LaneColumn> columns;
    const auto count = static_cast<juce::int64>(peaks.size());
    if (count == 0 || waveWidth <= 0)
        return columns;

    columns.reserve(static_cast<size_t>(waveWidth));
    for (juce::int64 i = 0; i < waveWidth; ++i)
    {
        LaneColumn column;
        // Column i covers peaks from first up to but not including last. With 1000 peaks and 300
        // columns, column 1 reads peaks 3 to 5. When peaks are fewer than columns, first + 1 keeps
        // the range from being empty, which max_element could not handle.
        const juce::int64 first = i * count / waveWidth;
        const juce::int64 last = std::min(std::max((i + 1) * count / waveWidth, first + 1), count);
        column.first = static_cast<int>(first);
        column.last = static_cast<int>(last);
        column.peak = *std::max_element(peaks.begin() + first, peaks.begin() + last);
        // The power raises quiet peaks, so 0.5 is drawn at about 0.57. A full peak in a 100 pixel
        // lane reaches 46 pixels each way.
        column.amplitude = static_cast<float>(std::pow(std::clamp(column.peak, 0.0f, 1.0f), 0.82)) *
                           static_cast<float>(laneHeight) * 0.46f;
        columns.push_back(column);
    }
    return columns;
}

int playheadX(double seconds, double duration, int waveX, int waveWidth)
{
    // Must stay the same mapping as in timeRuler, or the playhead would drift from the marks.
    return waveX + roundHalfEven(fractionOf(seconds, duration) * (waveWidth - 1));
}

StripSeparators stripSeparators(int timelineX, int timelineWidth)
{
    // 7776 is 54 times 144, so the first line lies at 54 percent of the width less 144: for 644
    // pixels, offsets 270 and 499.
    return {timelineX + (timelineWidth * 54 - 7776) / 100, timelineX + timelineWidth - 145};
}

} // namespace clop::paint
