#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <utility>
#include <vector>

namespace clop::delivery
{

// One clip of a batch, as its manifest line asks for it: only what the line gives is set, so the run's own
// options fill the rest. Selections are indexes into their lists (surface -1: none).
struct ClipRequest
{
    int line = 0;  // in the manifest, from 1
    int index = 0; // among the manifest's clips, from 0: the shard and the default seed follow it

    std::optional<int> gait, surface, character, mode, format;
    int seed = 0;                                          // the line's, or the run's seed plus the index
    bool seedGiven = false;                                // the line named its seed
    std::vector<std::pair<juce::String, double>> settings; // "set": dial keys and values, in the line's order
    std::vector<std::pair<juce::String, bool>> flags; // loop, saddle, separate, start, stop, left, normalize
    std::optional<bool> markers, limit, loopPoints, bext;
    std::optional<double> loudness;       // LUFS, -70 ... -1
    std::optional<double> truePeak;       // dBTP, -20 ... 0
    std::optional<int> variations;        // 1 ... 9999
    std::optional<juce::String> name;     // a file-name template
    std::optional<juce::String> planJson; // a file-name template for the line's plan JSON
};

} // namespace clop::delivery
