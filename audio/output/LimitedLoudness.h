#pragma once

#include "audio/output/TruePeakLimiter.h"
#include "model/Render.h"

namespace clop
{

// What bringing one render to a loudness target under a true-peak ceiling did. Loudness in LUFS (integrated,
// of the mix), peaks in dBTP (the largest of the written buffers), gains in dB. `reached` says the result is
// within the tolerance of the target; `measurable` is false for a silent or too short clip, left untouched.
struct LimitedLoudnessOutcome
{
    bool measurable = false;
    bool reached = false;
    double beforeLufs = 0.0, beforeDbtp = 0.0;
    double afterLufs = 0.0, afterDbtp = 0.0;
    double gainDecibels = 0.0;       // the one gain before the limiter
    double largestReductionDb = 0.0; // the limiter's deepest cut
    int passes = 0;                  // measurements the search took
};

// How close to the target a result must come; a meter of its own may read up to a few tenths differently.
inline constexpr double limitedLoudnessTolerance = 0.05;

// Brings the render's mix to `targetLufs` with one gain and, where that gain would lift a true peak above
// `ceilingDbtp`, the limiter's gain curve, both applied alike to the mix and both layers (so the layers
// still sum to the mix). The ceiling holds for the written files: the mix, or with `separateLayers` the
// hoof and saddle layers. Limiting lowers the loudness, so the gain is searched, each try measured, until
// the mix is within the tolerance; a target the limiter cannot reach within a sane reduction is reported
// as not reached, at the closest it got.
LimitedLoudnessOutcome normaliseLoudnessWithLimit(Render& render, double targetLufs, double ceilingDbtp,
                                                  bool separateLayers, LimiterTiming timing = {});

} // namespace clop
