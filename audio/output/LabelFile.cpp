#include "audio/output/LabelFile.h"

#include "audio/output/SafeWrite.h"

#include <charconv>
#include <string>

namespace clop
{
namespace
{

// Fixed six decimals with a '.', whatever the process locale.
void appendSeconds(std::string& text, std::int64_t frames, int sampleRate)
{
    char digits[64];
    const auto end =
        std::to_chars(digits, digits + sizeof(digits), (double)frames / sampleRate, std::chars_format::fixed, 6);
    text.append(digits, (size_t)(end.ptr - digits));
}

} // namespace

juce::String labelFileText(const std::vector<Marker>& markers, int sampleRate)
{
    if (sampleRate <= 0)
        return {};
    // Gathered in a std::string: appending to a juce::String looks for its end every time, which makes a
    // long clip's thousands of lines quadratic.
    std::string text;
    for (const auto& marker : markers)
    {
        // A tab or line break inside a label would split its line.
        const auto label = marker.label.replaceCharacters("\t\r\n", "   ").toStdString();
        appendSeconds(text, marker.frame, sampleRate);
        text += '\t';
        appendSeconds(text, marker.frame + marker.length, sampleRate);
        text += '\t';
        text += label;
        text += '\n';
    }
    return juce::String::fromUTF8(text.data(), (int)text.size());
}

juce::File labelFileFor(const juce::File& audioFile)
{
    // Taken literally: a name starting with "~" stays a name in the audio file's folder.
    return literalChild(audioFile.getParentDirectory(), audioFile.getFileNameWithoutExtension() + ".txt");
}

} // namespace clop
