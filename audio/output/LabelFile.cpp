#include "audio/output/LabelFile.h"

#include "audio/output/SafeWrite.h"

#include <charconv>

namespace clop
{
namespace
{

// Fixed six decimals with a '.', whatever the process locale.
juce::String seconds(std::int64_t frames, int sampleRate)
{
    char text[64];
    const auto end =
        std::to_chars(text, text + sizeof(text), (double)frames / sampleRate, std::chars_format::fixed, 6);
    return juce::String(text, (size_t)(end.ptr - text));
}

} // namespace

juce::String labelFileText(const std::vector<Marker>& markers, int sampleRate)
{
    juce::String text;
    if (sampleRate <= 0)
        return text;
    for (const auto& marker : markers)
    {
        // A tab or line break inside a label would split its line.
        const auto label = marker.label.replaceCharacters("\t\r\n", "   ");
        text << seconds(marker.frame, sampleRate) << "\t" << seconds(marker.frame + marker.length, sampleRate)
             << "\t" << label << "\n";
    }
    return text;
}

juce::File labelFileFor(const juce::File& audioFile)
{
    // Taken literally: a name starting with "~" stays a name in the audio file's folder.
    return literalChild(audioFile.getParentDirectory(), audioFile.getFileNameWithoutExtension() + ".txt");
}

} // namespace clop
