/*
 * Translates between the words of a delivery request and the indexes a ParameterSet stores. The
 * index functions hand their text, a list of names and a parallel list of English texts to one
 * shared search, which gives a position or nullopt, so an unknown word stays distinct from index
 * 0. The functions for the way back clamp their index instead of failing.
 */
#include "delivery/OptionNames.h"

#include "settings/ExportFormats.h"
#include "settings/ParameterLists.h"
#include "settings/ParameterTable.h"
#include "settings/Texts.h"

#include <array>
#include <map>

namespace clop::delivery
{
namespace
{

constexpr std::array<const char*, 6> formatNames{"wav-48k-24", "wav-48k-16", "wav-44k-16",
                                                 "mp3-320",    "mp3-192",    "mp3-128"};

// Keeps letters and digits alone, in lower case, so spellings that differ in case or separators
// compare equal: "WAV 48k_24" and "wav-48k-24" both become wav48k24.
juce::String folded(const juce::String& text)
{
    juce::String out;
    const auto lower = text.toLowerCase();
    for (auto p = lower.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (juce::CharacterFunctions::isLetterOrDigit(c))
            out << juce::String::charToString(c);
    }
    return out;
}

template <size_t N> juce::StringArray toArray(const std::array<const char*, N>& names)
{
    juce::StringArray list;
    for (const auto* name : names)
        list.add(name);
    return list;
}

// A name or an index into a list of names; extra spellings (the English texts) are accepted too.
std::optional<int> lookUp(const juce::String& text, const juce::StringArray& names,
                          const juce::StringArray& texts)
{
    // One to three digits are an index and settle the search here: "7" with a list of six names
    // gives nullopt and is not tried as a name.
    if (text.isNotEmpty() && text.length() < 4 && text.containsOnly("0123456789"))
    {
        const int index = text.getIntValue();
        return index < names.size() ? std::optional<int>(index) : std::nullopt;
    }
    const auto wanted = folded(text);
    // Text such as "--" folds to nothing and must not match an entry that folds to nothing too.
    if (wanted.isEmpty())
        return std::nullopt;
    for (int i = 0; i < names.size(); ++i)
        if (wanted == folded(names[i]) || (i < texts.size() && wanted == folded(texts[i])))
            return i;
    return std::nullopt;
}

juce::StringArray presetCharacters()
{
    auto names = texts::characters.items(false);
    // Entries before the removed one keep their positions, so an index found in this list also
    // fits the full one.
    names.removeRange(customCharacter, 1); // Custom is a state, not a preset one can choose
    return names;
}

} // namespace

std::optional<int> gaitIndex(const juce::String& text)
{
    return lookUp(text, toArray(gaitNames), texts::gaits.items(false));
}

std::optional<int> surfaceIndex(const juce::String& text)
{
    // Tested before the search because -1 is not a position in the list.
    if (folded(text) == "none")
        return -1;
    return lookUp(text, toArray(surfaceNames), texts::surfaces.items(false));
}

std::optional<int> characterIndex(const juce::String& text)
{
    // "Heavy" for "Heavy horse": the three horse types are as often called by their first word.
    juce::StringArray shortNames;
    // One short name per preset, in the same order, since lookUp pairs the two lists by index; "
    // horse" is six characters with its space.
    for (const auto& name : presetCharacters())
        shortNames.add(name.endsWith(" horse") ? name.dropLastCharacters(6) : name);
    return lookUp(text, presetCharacters(), shortNames);
}

std::optional<int> modeIndex(const juce::String& text)
{
    return lookUp(text, toArray(transitionModeNames), texts::transitionModes.items(false));
}

std::optional<int> formatIndex(const juce::String& text)
{
    return lookUp(text, toArray(formatNames), exportFormatLabels(false));
}

juce::String formatName(int format)
{
    return formatNames[(size_t)juce::jlimit(0, (int)formatNames.size() - 1, format)];
}

juce::String surfaceName(int surface)
{
    return surface < 0
               ? juce::String("none")
               : juce::String(surfaceNames[(size_t)juce::jmin(surface, (int)surfaceNames.size() - 1)]);
}

juce::String characterName(int character)
{
    const auto names = texts::characters.items(false);
    return names[juce::jlimit(0, names.size() - 1, character)];
}

std::optional<ParameterFlag> flagNamed(const juce::String& name)
{
    static const std::map<juce::String, ParameterFlag> flags{
        {"loop", ParameterFlag::loop},         {"saddle", ParameterFlag::saddle},
        {"separate", ParameterFlag::separate}, {"start", ParameterFlag::start},
        {"stop", ParameterFlag::stop},         {"left", ParameterFlag::left},
        {"normalize", ParameterFlag::normalize}};
    // The match is exact, unlike the searches above: "Loop" gives nullopt.
    const auto found = flags.find(name);
    if (found == flags.end())
        return std::nullopt;
    return found->second;
}

} // namespace clop::delivery
