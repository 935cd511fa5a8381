#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <memory>
#include <vector>

namespace clop
{

// One decoded recording. Immutable once published; shared by the editor, render jobs and the player.
struct Sample
{
    juce::String name;
    juce::AudioBuffer<float> audio; // one or two channels of equal length
    double sampleRate = 48000.0;
    double onset = 0.0; // seconds; 0 when not analysed
    juce::var features; // {strength, bright, low, attack, tail, rustle}, or void when not analysed
    bool builtIn = false;
    // Read-only memory that `audio` refers to instead of owning its own (a mapped cache file), if any.
    std::shared_ptr<const void> storage;
};

using SamplePtr = std::shared_ptr<const Sample>;
using SampleList = std::vector<SamplePtr>;

// Slice start times (seconds) of the two saddle recordings: index 0 general, index 1 walk.
using SaddleSlices = std::array<std::vector<double>, 2>;

} // namespace clop
