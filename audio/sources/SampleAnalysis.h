#pragma once

#include "model/Sample.h"

namespace clop
{

// Where the impact starts and the six character numbers the planner chooses and shapes samples by.
struct SampleFeatures
{
    double onset = 0.0; // seconds, a multiple of the 2 ms analysis window
    double strength = 1e-9;
    double bright = 0.0;
    double low = 0.0;
    double attack = 0.0;
    double tail = 0.0;
    double rustle = 0.0;
};

// Measures a recording of one or two channels. Finite for every finite input with at least one frame and a
// rate of at least 1000 Hz; linear in the recording's length.
SampleFeatures analyseAudio(const juce::AudioBuffer<float>& audio, double sampleRate);

// The features as the JSON object the planner reads, members in the order strength, bright, low, attack,
// tail, rustle.
juce::var featuresToVar(const SampleFeatures& features);

// Measures the sample and replaces its onset and features.
void analyse(Sample& sample);

} // namespace clop
