#pragma once

#include <juce_core/juce_core.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace clop
{

// A planner script's error. what() is the error's own text, as the status line shows it; where() names the
// place the script threw from: the stage file and line ("planner/script/06-motion.js:287") for the
// embedded script, "gait.js:LINE" for any other script text, or nothing when the engine gave no line.
class PlannerScriptError : public std::runtime_error
{
public:
    PlannerScriptError(const std::string& text, juce::String place)
        : std::runtime_error(text), placeText(std::move(place))
    {
    }

    const juce::String& where() const noexcept { return placeText; }

private:
    juce::String placeText;
};

// The place of `line` of `script` (as evaluated under the name gait.js): the stage file and its line when
// `script` begins with the embedded planner script and the line lies in one of its stage files, else
// "gait.js:LINE". Empty for a line below 1.
juce::String scriptPlace(const juce::String& script, int line);

// The embedded script's line map: per stage file its path, first line in the script and line count.
struct ScriptPartLines
{
    juce::String path;
    int firstLine = 0;
    int lineCount = 0;
};
std::vector<ScriptPartLines> gaitScriptParts();

} // namespace clop
