/*
 * Applies the user's edits to a ParameterSet and reports what must follow: nothing, a refresh, or
 * a new render. Edits that touch several members keep them in step, such as gait with tempo, or a
 * dial with the character it came from. The functions work only on the set passed in and start no
 * render themselves; the caller acts on the returned ParameterChange.
 */
#include "settings/ParameterOps.h"
#include "settings/ParameterDefaults.h"

#include "settings/ExportFormats.h"
#include "settings/ParameterLists.h"
#include "settings/ParameterTable.h"

#include <algorithm>

namespace clop
{

// Returns a reference into the set, so toggleFlag can flip the member in place.
bool& flagOf(ParameterSet& set, ParameterFlag flag)
{
    switch (flag)
    {
    case ParameterFlag::loop:
        return set.loop;
    case ParameterFlag::saddle:
        return set.saddle;
    case ParameterFlag::separate:
        return set.separate;
    case ParameterFlag::left:
        return set.left;
    case ParameterFlag::start:
        return set.start;
    case ParameterFlag::stop:
        return set.stop;
    case ParameterFlag::normalize:
        return set.normalize;
    case ParameterFlag::hm:
        return set.hm;
    case ParameterFlag::sm:
        return set.sm;
    case ParameterFlag::hs:
        return set.hs;
    case ParameterFlag::ss:
        return set.ss;
    }
    return set.loop; // unreachable: every enumerator is handled above
}

ParameterChange applyCharacter(ParameterSet& set, int characterIndex)
{
    if (characterIndex < 0 || characterIndex >= characterCount)
        return ParameterChange::none;
    set.character = characterIndex;
    // Writes the values directly, because setParameterValue would turn the character back to
    // custom. Keys the preset does not name keep their values.
    for (const auto& [key, value] : characterPresets()[static_cast<std::size_t>(characterIndex)])
        set.values[key] = value;
    return ParameterChange::render;
}

ParameterChange setParameterValue(ParameterSet& set, const std::string& key, double value)
{
    // Uses find because operator[] would add an unknown key to the map.
    const auto it = set.values.find(key);
    if (it == set.values.end())
        return ParameterChange::none;
    it->second = value;
    // Once such a value is changed by hand, the set no longer counts as the chosen character.
    if (isCharacterKey(key))
        set.character = customCharacter;
    return ParameterChange::render;
}

// Unknown keys are skipped. The character becomes custom whichever keys are given.
ParameterChange resetSection(ParameterSet& set, const juce::StringArray& keys)
{
    for (const auto& key : keys)
        if (const auto* spec = findParameter(key.toStdString()))
            set.values[spec->key] = spec->defaultValue;
    set.character = customCharacter;
    return ParameterChange::render;
}

ParameterChange selectGait(ParameterSet& set, int gaitIndex)
{
    if (gaitIndex < 0 || gaitIndex >= static_cast<int>(gaitTempi.size()))
        return ParameterChange::none;
    // A single gait and a transition exclude each other, so mode goes back to 0, "none". Gait 2,
    // canter, then sets the tempo to 94.
    set.mode = 0;
    set.gait = gaitIndex;
    set.values["tempo"] = gaitTempi[static_cast<std::size_t>(gaitIndex)];
    return ParameterChange::render;
}

ParameterChange selectTransitionMode(ParameterSet& set, int modeIndex)
{
    // Out-of-range indices are pulled in: 9 becomes 5 and -3 becomes 0.
    set.mode = std::clamp(modeIndex, 0, static_cast<int>(transitionModeNames.size()) - 1);
    if (modeIndex > 0)
    {
        // Picks the gait the transition begins with: mode 2, trot-canter, gives trot at 76; mode
        // 3, canter-gallop, gives canter at 94; the others give walk at 45. Mode 0 leaves gait and
        // tempo alone.
        set.gait = modeIndex == 2 ? 1 : modeIndex == 3 ? 2 : 0;
        set.values["tempo"] = gaitTempi[static_cast<std::size_t>(set.gait)];
    }
    return ParameterChange::render;
}

ParameterChange selectExportFormat(ParameterSet& set, int formatIndex)
{
    set.format = std::clamp(formatIndex, 0, exportFormatCount - 1);
    // A new render is needed because it is made at the format's own sample rate.
    return ParameterChange::render;
}

ParameterChange rerollSeed(ParameterSet& set, juce::Random& generator)
{
    set.seed = newSeed(generator);
    return ParameterChange::render;
}

ParameterChange toggleFlag(ParameterSet& set, ParameterFlag flag)
{
    bool& value = flagOf(set, flag);
    value = !value;
    // Tests the value after the flip, so this runs when the saddle is switched off. Switching it
    // on again does not bring the three flags back.
    if (flag == ParameterFlag::saddle && !value)
        set.separate = set.ss = set.sm = false;
    // These two flags redraw the controls without asking for a render; normalize is read when
    // samples are loaded.
    if (flag == ParameterFlag::separate || flag == ParameterFlag::normalize)
        return ParameterChange::refreshOnly;
    return ParameterChange::render;
}

} // namespace clop
