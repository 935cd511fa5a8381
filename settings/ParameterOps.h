#pragma once

#include "model/ParameterSet.h"

#include <juce_core/juce_core.h>

namespace clop
{

// What the caller must do after an operation: nothing, refresh its controls only, or refresh and schedule a
// new render (which also stops playback and marks the current render stale).
enum class ParameterChange
{
    none,
    refreshOnly,
    render
};

enum class ParameterFlag
{
    loop,
    saddle,
    separate,
    left,
    start,
    stop,
    normalize,
    hm,
    sm,
    hs,
    ss
};

bool& flagOf(ParameterSet& set, ParameterFlag flag);

// Copies the 14 values of character preset 0 ... 9; anything else (nothing selected, Custom) is ignored.
ParameterChange applyCharacter(ParameterSet& set, int characterIndex);

// Stores a dial's value; a character key makes the character Custom. Unknown keys are ignored, so the
// record always holds exactly the table's keys.
ParameterChange setParameterValue(ParameterSet& set, const std::string& key, double value);

// Puts every listed key back to its table default and shows Custom.
ParameterChange resetSection(ParameterSet& set, const juce::StringArray& keys);

// A gait button: no transitions, that gait, and its tempo.
ParameterChange selectGait(ParameterSet& set, int gaitIndex);

// The transition-mode combo: modes other than None also choose their starting gait and its tempo.
ParameterChange selectTransitionMode(ParameterSet& set, int modeIndex);

ParameterChange selectExportFormat(ParameterSet& set, int formatIndex);

// A new seed from the caller's own generator, which only the caller's thread uses.
ParameterChange rerollSeed(ParameterSet& set, juce::Random& generator);

// Flips a flag with its side effects: switching the saddle layer off also clears separate, ss and sm.
// separate and normalize affect no render (separate only makes the caller forget its dragged files).
ParameterChange toggleFlag(ParameterSet& set, ParameterFlag flag);

} // namespace clop
