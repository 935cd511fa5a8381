/*
 * Builds file names from templates with fields in braces, such as {gait}-{seed:4}. nameFieldsOf
 * gathers the values from a clip's settings, and expandNameTemplate scans the pattern once from
 * left to right, replacing each field through fieldValue and stopping at the first error.
 * nameTemplateError runs the same expansion on sample values, so a template can be checked before
 * any clip exists. The names carry no extension; callers add their own.
 */
#include "delivery/NameTemplate.h"

#include "delivery/OptionNames.h"
#include "settings/ParameterLists.h"

#include <cstdio>

namespace clop::delivery
{
namespace
{

constexpr int widestField = 32;

juce::String textField(const juce::String& value)
{
    return value.toLowerCase().replaceCharacter(' ', '-');
}

// One decimal is always written, so 8 seconds gives "8.0" and 12.34 gives "12.3".
juce::String durationText(double seconds)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", seconds);
    return text;
}

// An unknown field gives nullopt rather than empty text, so the caller can tell a misspelling from
// a value that is blank. Matching is case-sensitive: {Seed} is unknown.
std::optional<juce::String> fieldValue(const juce::String& field, const NameFields& fields)
{
    if (field == "gait")
        return textField(fields.gait);
    if (field == "surface")
        return textField(fields.surface);
    if (field == "character")
        return textField(fields.character);
    if (field == "mode")
        return textField(fields.mode);
    if (field == "seed")
        return juce::String(fields.seed);
    if (field == "variation")
        return juce::String(fields.variation);
    if (field == "duration")
        return durationText(fields.duration);
    return std::nullopt;
}

ExpandedName refused(const juce::String& reason)
{
    return {{}, reason};
}

} // namespace

NameFields nameFieldsOf(const ParameterSet& settings, int variation)
{
    NameFields fields;
    // The index is clamped to the list, so a gait below zero takes the first name and one past the
    // end takes the last, instead of reading outside the array.
    fields.gait = gaitNames[(size_t)juce::jlimit(0, (int)gaitNames.size() - 1, settings.gait)];
    fields.surface = surfaceName(settings.terrain);
    fields.character = characterName(settings.character);
    fields.mode =
        transitionModeNames[(size_t)juce::jlimit(0, (int)transitionModeNames.size() - 1, settings.mode)];
    fields.seed = settings.seed;
    fields.variation = variation;
    // Settings without a duration entry give 0, which appears in a name as "0.0".
    const auto duration = settings.values.find("duration");
    fields.duration = duration != settings.values.end() ? duration->second : 0.0;
    return fields;
}

ExpandedName expandNameTemplate(const juce::String& pattern, const NameFields& fields)
{
    juce::String name;
    for (int i = 0; i < pattern.length();)
    {
        const auto c = pattern[i];
        if (c == '}')
        {
            // Looking one past the last character reads the terminating zero, so a lone brace at
            // the end is refused too. Doubled braces stand for themselves: {{seed}} gives the
            // literal text {seed}.
            if (pattern[i + 1] != '}')
                return refused("'}' without '{' at character " + juce::String(i + 1) +
                               " (write }} for a brace)");
            name << "}";
            i += 2;
            continue;
        }
        if (c != '{')
        {
            name << juce::String::charToString(c);
            ++i;
            continue;
        }
        if (pattern[i + 1] == '{')
        {
            name << "{";
            i += 2;
            continue;
        }
        // The field runs to the nearest closing brace. In {seed:4} the inside is "seed:4", which
        // splits into the field "seed" and the width "4". Error positions count from 1.
        const int close = pattern.indexOfChar(i, '}');
        if (close < 0)
            return refused("'{' without '}' at character " + juce::String(i + 1));
        const auto inside = pattern.substring(i + 1, close);
        const auto field = inside.upToFirstOccurrenceOf(":", false, false);
        auto value = fieldValue(field, fields);
        if (!value)
            return refused("unknown field {" + field +
                           "} (fields: gait, surface, character, mode, seed, variation, duration)");
        if (inside.containsChar(':'))
        {
            const auto width = inside.fromFirstOccurrenceOf(":", false, false);
            // At most three digits are let through, so getIntValue cannot overflow. "032" passes
            // as 32, while "999" has an allowed length but fails the range.
            if (width.isEmpty() || width.length() > 3 || !width.containsOnly("0123456789") ||
                width.getIntValue() < 1 || width.getIntValue() > widestField)
                return refused("the width of {" + inside + "} is not a number from 1 to " +
                               juce::String(widestField));
            // The width is a minimum, and longer values are never cut. Seed 42 at width 4 becomes
            // 0042; words are padded the same way, so walk at width 6 becomes 00walk.
            if (value->length() < width.getIntValue())
                value = juce::String::repeatedString("0", width.getIntValue() - value->length()) + *value;
        }
        name << *value;
        i = close + 1;
    }

    // These checks look at the expanded name, so a slash is caught whether it came from the
    // pattern or from a field's value.
    if (name.containsChar('/'))
        return refused("a name cannot contain '/' (choose the folder with --out)");
    if (name.isEmpty() || name == "." || name == "..")
        return refused("the template gives no file name");
    return {name, {}};
}

std::optional<juce::String> nameTemplateError(const juce::String& pattern)
{
    // Every field filled, so only what no clip could mend is found.
    const NameFields sample{"walk", "dirt", "Realistic", "none", 1, 1, 8.0};
    const auto expanded = expandNameTemplate(pattern, sample);
    return expanded.ok() ? std::nullopt : std::optional<juce::String>(expanded.error);
}

} // namespace clop::delivery
