#pragma once

#include "model/ParameterSet.h"
#include "settings/ParameterDefaults.h"
#include "settings/ParameterOps.h"

#include <utility>

// The clips the render's tests and benchmarks measure alike.
namespace clop::cases
{

// A Realistic walk on dirt, 8 s.
inline ParameterSet defaultClip()
{
    auto settings = makeDefaultParameterSet();
    settings.seed = 20240601;
    settings.terrain = 0;
    return settings;
}

// A 30 s gallop with start, stop and the saddle layer, as 48 kHz / 24-bit WAV.
inline ParameterSet gallopWithSaddle()
{
    auto settings = defaultClip();
    selectGait(settings, 3);
    settings.values["duration"] = 30.0;
    settings.start = true;
    settings.stop = true;
    settings.saddle = true;
    settings.format = 0;
    return settings;
}

// The dearest the dials allow: the fastest cadence (highest tempo and speed, shortest stride, the full gait
// sequence, tempo rising by 85 %), the longest start and stop, calibrated humanization and the saddle layer.
inline ParameterSet dearestDials()
{
    auto settings = defaultClip();
    selectTransitionMode(settings, 5);
    for (const auto& [key, value] : {std::pair<const char*, double>{"tempo", 220},
                                     {"speed", 240},
                                     {"strideLength", 40},
                                     {"duration", 30},
                                     {"tempoChange", 85},
                                     {"tempoChangeTime", 15},
                                     {"transitionAt", 0},
                                     {"transitionDur", 0.3},
                                     {"motionStartTime", 15},
                                     {"motionStopTime", 15},
                                     {"jitter", 100},
                                     {"cycleCorrelation", 0},
                                     {"cycleStability", 0},
                                     {"tempoDrift", 50}})
        settings.values[key] = value;
    settings.start = true;
    settings.stop = true;
    settings.saddle = true;
    return settings;
}

} // namespace clop::cases
