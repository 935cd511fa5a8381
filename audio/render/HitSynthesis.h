#pragma once

#include "model/ParameterSet.h"
#include "model/Sample.h"
#include "planner/PlanResult.h"
#include "settings/ExportFormats.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <cstdint>

namespace clop
{

// The rate a render is made at: its export format's rate, so export never resamples (44100 for an index
// outside the table).
inline int outputSampleRate(int format)
{
    return format >= 0 && format < exportFormatCount ? exportFormat(format).sampleRate : 44100;
}

// Seconds to a frame position or count, ties to the even frame (the default floating-point rounding mode).
inline std::int64_t roundFramesHalfEven(double frames)
{
    return static_cast<std::int64_t>(std::nearbyint(frames));
}

// Plays one hoof hit into a two-channel layer: the sample's onset lands on `hit.time + leadIn`. Reads the
// settings' `format`, `loop`, `transient` and `body`; a missing key throws std::out_of_range. Only adds.
void renderHit(juce::AudioBuffer<float>& target, const Sample& sample, const Hit& hit,
               const ParameterSet& settings, double leadIn);

// Plays one saddle slice into a two-channel layer: the recording from `sliceStart` seconds on sounds from
// `event.time + leadIn`, for at most `event.duration`. Only adds.
void renderHit(juce::AudioBuffer<float>& target, const Sample& recording, const SaddleEvent& event,
               const ParameterSet& settings, double sliceStart, double leadIn);

} // namespace clop
