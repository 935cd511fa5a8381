#pragma once

#include "delivery/ClipRequest.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace clop::delivery
{

// A batch manifest read whole: one JSON object per line, each a clip whose members are the clip options of
// the command line (gait, surface, character, mode, seed, set, saddle, separate, start, stop, left,
// normalize, loop, format, markers, loudness, limit, true-peak, loop-points, bext, variations, name,
// plan-json). Blank lines are skipped; CRLF line ends and a leading byte-order mark are accepted.
struct Manifest
{
    std::vector<ClipRequest> clips;
    juce::String error; // "<file>: line 3: <reason>"; empty when the manifest is good

    bool ok() const { return error.isEmpty(); }
};

// Reads a manifest's text; `fileName` names it in the error. A line without a seed takes `runSeed` plus its
// index, wrapping within the 31-bit seeds as variations do. One bad line refuses the whole manifest, and so
// does a manifest without clips.
Manifest readManifest(const juce::String& text, const juce::String& fileName, int runSeed);

} // namespace clop::delivery
