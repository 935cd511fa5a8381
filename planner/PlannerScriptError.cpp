/*
 * Maps a line of the joined planner script back to the stage file it came from, using the embedded
 * table of parts.
 */
#include "planner/PlannerScriptError.h"

#include "planner/EmbeddedText.h"
#include "planner/PlannerHost.h"

namespace clop
{

namespace embedded
{
extern const TextPart gaitScriptTextParts[];
extern const std::size_t gaitScriptTextPartCount;
} // namespace embedded

std::vector<ScriptPartLines> gaitScriptParts()
{
    std::vector<ScriptPartLines> parts;
    for (std::size_t i = 0; i < embedded::gaitScriptTextPartCount; ++i)
    {
        const auto& part = embedded::gaitScriptTextParts[i];
        parts.push_back({juce::String(part.path), part.firstLine, part.lineCount});
    }
    return parts;
}

juce::String scriptPlace(const juce::String& script, int line)
{
    if (line < 1)
        return {};
    if (script.startsWith(gaitScript()))
        for (std::size_t i = 0; i < embedded::gaitScriptTextPartCount; ++i)
        {
            const auto& part = embedded::gaitScriptTextParts[i];
            if (line >= part.firstLine && line < part.firstLine + part.lineCount)
                return juce::String(part.path) + ":" + juce::String(line - part.firstLine + 1);
        }
    return "gait.js:" + juce::String(line);
}

} // namespace clop
