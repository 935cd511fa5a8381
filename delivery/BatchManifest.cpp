/*
 * Turns the text of a batch manifest into clip requests, or into one error that names the file,
 * the line and the member at fault. readManifest splits the text and passes each line that isn't
 * blank to readLine, which parses it and sends its members one at a time to a dispatcher by key.
 * Small typed readers check each value and store it in the clip. They share one convention: an
 * empty Problem means the value was accepted, otherwise the text says what was expected, and each
 * caller puts its own context in front of it.
 */
#include "delivery/BatchManifest.h"

#include "delivery/NameTemplate.h"
#include "delivery/OptionNames.h"
#include "delivery/StrictJson.h"
#include "settings/ParameterTable.h"

#include <cmath>
#include <limits>

namespace clop::delivery
{
namespace
{

using Problem = std::optional<juce::String>;

const juce::StringArray layerFlags{"loop", "saddle", "separate", "start", "stop", "left", "normalize"};

// Goes by the type the value is stored as, so a double holding 3.0 doesn't count as whole.
bool isWhole(const juce::var& value)
{
    return value.isInt() || value.isInt64();
}

bool isNumber(const juce::var& value)
{
    // Infinity and NaN are refused here, which matters because NaN would slip past the range
    // comparisons in number().
    return (isWhole(value) || value.isDouble()) && std::isfinite((double)value);
}

Problem wholeNumber(const juce::var& value, std::int64_t low, std::int64_t high, int& out)
{
    // The range is tested in 64 bits before the value is narrowed to int: 4294967297 is refused
    // instead of wrapping round to 1.
    const auto whole = isWhole(value) ? static_cast<juce::int64>(value) : std::int64_t{0};
    if (!isWhole(value) || whole < low || whole > high)
        return "a whole number from " + juce::String(low) + " to " + juce::String(high);
    out = (int)whole;
    return std::nullopt;
}

Problem number(const juce::var& value, double low, double high, const char* unit, std::optional<double>& out)
{
    if (!isNumber(value) || (double)value < low || (double)value > high)
        return "a number from " + juce::String(low) + " to " + juce::String(high) + " " + unit;
    out = (double)value;
    return std::nullopt;
}

Problem boolean(const juce::var& value, std::optional<bool>& out)
{
    if (!value.isBool())
        return juce::String("true or false");
    out = (bool)value;
    return std::nullopt;
}

// A selection by name, or by its index as a number or as digits.
Problem selection(const juce::var& value, std::optional<int> (*look)(const juce::String&),
                  std::optional<int>& out)
{
    // The number 2 and the text "2" look the same to the lookup after toString(). Other types,
    // such as true or 1.5, are refused before they get that far.
    if (!value.isString() && !isWhole(value))
        return juce::String("a name (see --list)");
    out = look(value.toString());
    if (!out)
        return "unknown \"" + value.toString() + "\" (see --list)";
    return std::nullopt;
}

Problem nameTemplate(const juce::var& value, std::optional<juce::String>& out)
{
    if (!value.isString())
        return juce::String("a name template");
    if (const auto error = nameTemplateError(value.toString()))
        return error;
    out = value.toString();
    return std::nullopt;
}

// Checks that each setting exists and that its value is a finite number; the value isn't compared
// with the setting's range here.
Problem dials(const juce::var& value, ClipRequest& clip)
{
    auto* object = value.getDynamicObject();
    if (object == nullptr || value.isArray())
        return juce::String("an object of settings, {\"tempo\": 80}");
    for (const auto& [key, dial] : object->getProperties())
    {
        const auto name = key.toString();
        if (findParameter(name.toStdString()) == nullptr)
            return "unknown setting \"" + name + "\" (see --list)";
        if (!isNumber(dial))
            return "setting \"" + name + "\" needs a number";
        clip.settings.emplace_back(name, (double)dial);
    }
    return std::nullopt;
}

Problem member(const juce::String& key, const juce::var& value, ClipRequest& clip)
{
    if (key == "gait")
        return selection(value, gaitIndex, clip.gait);
    if (key == "surface")
        return selection(value, surfaceIndex, clip.surface);
    if (key == "character")
        return selection(value, characterIndex, clip.character);
    if (key == "mode")
        return selection(value, modeIndex, clip.mode);
    if (key == "format")
        return selection(value, formatIndex, clip.format);
    if (key == "seed")
    {
        // Set before the value is checked, which does no harm: a seed out of range refuses the
        // whole manifest. An explicit seed of 0 counts as given and isn't replaced by the run's
        // seed.
        clip.seedGiven = true;
        return wholeNumber(value, 0, std::numeric_limits<int>::max(), clip.seed);
    }
    if (key == "set")
        return dials(value, clip);
    // These go into a list as name and value, so a flag set to false is recorded and differs from
    // one that is absent.
    if (layerFlags.contains(key))
    {
        std::optional<bool> flag;
        auto problem = boolean(value, flag);
        if (!problem)
            clip.flags.emplace_back(key, *flag);
        return problem;
    }
    if (key == "markers")
        return boolean(value, clip.markers);
    if (key == "limit")
        return boolean(value, clip.limit);
    if (key == "loop-points")
        return boolean(value, clip.loopPoints);
    if (key == "bext")
        return boolean(value, clip.bext);
    if (key == "loudness")
        return number(value, -70.0, -1.0, "LUFS", clip.loudness);
    if (key == "true-peak")
        return number(value, -20.0, 0.0, "dBTP", clip.truePeak);
    if (key == "variations")
    {
        // Read into a local first, so the clip's count changes only when the value lies in 1 to
        // 9999.
        int count = 0;
        auto problem = wholeNumber(value, 1, 9999, count);
        if (!problem)
            clip.variations = count;
        return problem;
    }
    if (key == "name")
        return nameTemplate(value, clip.name);
    if (key == "plan-json")
        return nameTemplate(value, clip.planJson);
    // Reached by any key not handled above, so a misspelt member stops the batch instead of being
    // ignored.
    return juce::String("unknown member (see --help for the clip options)");
}

// One line's clip, or why it is refused.
Problem readLine(const juce::String& line, ClipRequest& clip)
{
    juce::var parsed;
    if (const auto result = parseStrictJson(line, parsed); result.failed())
        return "not JSON: " + result.getErrorMessage();
    auto* object = parsed.getDynamicObject();
    if (object == nullptr || parsed.isArray())
        return juce::String("not a JSON object: a clip is {\"gait\": \"trot\", ...}");
    // Stops at the first bad member. A seed of -1 gives: "seed": a whole number from 0 to
    // 2147483647.
    for (const auto& [key, value] : object->getProperties())
        if (const auto problem = member(key.toString(), value, clip))
            return "\"" + key.toString() + "\": " + *problem;
    return std::nullopt;
}

} // namespace

Manifest readManifest(const juce::String& text, const juce::String& fileName, int runSeed)
{
    Manifest manifest;
    auto body = text;
    if (body.startsWithChar((juce::juce_wchar)0xfeff))
        body = body.substring(1);

    juce::StringArray lines;
    // No quote characters are passed, so a quotation mark can't join two lines. Empty lines stay
    // in the list, which keeps i + 1 equal to the line number in the file.
    lines.addTokens(body, "\n", {});
    for (int i = 0; i < lines.size(); ++i)
    {
        auto line = lines[i];
        if (line.endsWithChar('\r'))
            line = line.dropLastCharacters(1);
        if (line.trim().isEmpty())
            continue;

        ClipRequest clip;
        clip.line = i + 1;
        clip.index = (int)manifest.clips.size();
        if (const auto problem = readLine(line, clip))
            return {{}, fileName + ": line " + juce::String(clip.line) + ": " + *problem};
        // Unsigned addition avoids signed overflow, and the mask drops the top bit: run seed
        // 2147483647 with index 1 gives 0.
        if (!clip.seedGiven)
            clip.seed = (int)(((unsigned)runSeed + (unsigned)clip.index) & 0x7fffffffu);
        manifest.clips.push_back(std::move(clip));
    }
    if (manifest.clips.empty())
        return {{}, fileName + ": holds no clips (one JSON object per line)"};
    return manifest;
}

} // namespace clop::delivery
