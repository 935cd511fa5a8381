#pragma once

#include "model/Render.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace clop
{

// EBU R128 measurements of a stereo buffer: integrated loudness in LUFS (-infinity for silence or a clip
// shorter than one gating block) and the true peak over both channels in dBTP (-infinity for silence).
struct LoudnessMeasure
{
    double integrated = 0.0;
    double truePeak = 0.0;
};

LoudnessMeasure measureLoudness(const juce::AudioBuffer<float>& buffer, int sampleRate);

// Meters `gain` times the buffer, times `frameGains` frame by frame when given, without writing the product
// anywhere. Only what is asked for is measured (the other figure stays -infinity): the true peak, 4x
// oversampled, is the dear part.
LoudnessMeasure meterLoudness(const juce::AudioBuffer<float>& buffer, int sampleRate, double gain,
                              const std::vector<float>* frameGains, bool integrated, bool truePeak);

// What normalising one render did. `gainDecibels` is the one gain applied to every layer; `limited` says
// the true-peak ceiling, not the target, set it; `measurable` is false for a silent or too short clip, which
// is left untouched.
struct LoudnessOutcome
{
    bool measurable = false;
    LoudnessMeasure before;
    LoudnessMeasure after;
    double gainDecibels = 0.0;
    bool limited = false;
};

// Brings the mix to `targetLufs` integrated loudness, or as close as a true peak at or below
// `ceilingDbtp` allows, with one gain on the mix and both layers, so the layers still sum to the mix.
LoudnessOutcome normaliseLoudness(Render& render, double targetLufs, double ceilingDbtp);

} // namespace clop
