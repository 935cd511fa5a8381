#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <map>
#include <string>

namespace clop
{

// One numeric setting: its range, dial step and default.
struct ParameterSpec
{
    std::string key;
    double minimum = 0.0;
    double maximum = 0.0;
    double step = 1.0;
    double defaultValue = 0.0;
};

// The 27 numeric settings, ordered by plain code-point comparison of their keys; every consumer that walks
// the table (defaults, dials, preset files) walks it in this order.
const std::map<std::string, ParameterSpec>& parameterTable();

// The row for a key, or nullptr when the key is not a setting.
const ParameterSpec* findParameter(const std::string& key);

// The value a dial holds for a requested value: on the grid minimum + k * step, inside the range. Shared by
// the dial and everything that must behave like one (the command-line renderer, tests).
double snapToDialGrid(const ParameterSpec& spec, double value);

// The dial label of a key in the chosen language, or an empty text for the keys whose label is painted
// beside the dial instead (tempo, duration and the three volumes).
juce::String dialLabel(const std::string& key, bool polish);

// The keys that have a label in the editor's label map, in the order the editor lists them.
const std::array<const char*, 22>& labelledDialKeys();

inline constexpr int characterCount = 10; // presets 0 ... 9; index 10 is Custom
inline constexpr int customCharacter = 10;

// The 14 values that a character preset writes, by key.
using CharacterPreset = std::map<std::string, double>;
const std::array<CharacterPreset, characterCount>& characterPresets();

// True for the 14 keys governed by the character presets: editing one by hand makes the character Custom.
bool isCharacterKey(const std::string& key);

} // namespace clop
