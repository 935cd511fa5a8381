#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace clop
{

// Names that travel to the planner and the sound bank, by index.
inline constexpr std::array<const char*, 4> gaitNames{"walk", "trot", "canter", "gallop"};
inline constexpr std::array<const char*, 9> surfaceNames{"dirt", "grass", "gravel", "mud", "sand",
                                                         "snow", "stone", "water",  "wood"};
inline constexpr std::array<const char*, 6> transitionModeNames{
    "none", "walk-trot", "trot-canter", "canter-gallop", "walk-trot-canter", "custom"};

// The tempo that choosing a gait sets, in BPM; the planner's default tempi carry the same numbers.
inline constexpr std::array<int, 4> gaitTempi{45, 76, 94, 135};

// The dials of each section, as space-separated key lists (split on " " when the layout is computed).
inline constexpr std::array<const char*, 8> sectionKeyLists{
    "energy jitter",
    "speed strideLength cycleCorrelation dissociation suspension cycleStability",
    "mass transient body",
    "panStrength volJitter pitchJitter tempoDrift",
    "tempoChange tempoChangeTime transitionAt transitionDur",
    "motionStartTime motionStopTime",
    "",
    "",
};
inline constexpr int defaultSection = 1;

// The keys of one section, split on " " (an empty list for sections without dials).
juce::StringArray sectionKeys(int section);

} // namespace clop
