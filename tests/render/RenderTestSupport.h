/*
 * Builds the audio and settings that render tests feed in, and measures what comes out. The
 * generators are pure functions of channel and frame, so a test can recompute the expected value
 * at any position instead of storing a reference. Settings start from the program's defaults with
 * a fixed seed, which keeps results repeatable from run to run.
 */
#pragma once

#include "model/ParameterSet.h"
#include "model/Sample.h"
#include "settings/ParameterDefaults.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

namespace clop::test
{

// A sample whose every frame is given by `value(channel, frame)`.
inline std::shared_ptr<Sample> makeSample(int channels, int frames, double rate, double onset,
                                          const std::function<float(int, int)>& value)
{
    auto sample = std::make_shared<Sample>();
    sample->name = "test";
    sample->audio.setSize(channels, frames);
    // The callback runs once for every channel and frame, one whole channel after the other, so
    // the uninitialised memory from setSize is fully overwritten.
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            sample->audio.setSample(c, i, value(c, i));
    sample->sampleRate = rate;
    sample->onset = onset;
    return sample;
}

// Distinct, non-repeating values in [-0.8, 0.8] so misplaced or swapped frames show.
inline float noiseValue(int channel, int frame)
{
    // Unsigned arithmetic wraps by definition, so large frames are fine. Channel 0, frame 0 gives
    // h = 0 and the value -0.8; channel 1, frame 0 gives h = 40503 and about -0.152.
    const auto h = static_cast<unsigned>(frame) * 2654435761u + static_cast<unsigned>(channel) * 40503u;
    return static_cast<float>((static_cast<double>(h % 100003u) / 100003.0 - 0.5) * 1.6);
}

// The phase is computed from the frame number, not accumulated, so rounding does not build up. At
// 1000 Hz and a rate of 48000, frame 12 is a quarter period and returns the full amplitude.
inline float sine(double frequency, double rate, int frame, double amplitude = 1.0)
{
    return static_cast<float>(amplitude *
                              std::sin(juce::MathConstants<double>::twoPi * frequency * frame / rate));
}

// Largest magnitude of one channel over [begin, end).
inline float peakOf(const juce::AudioBuffer<float>& buffer, int channel, int begin, int end)
{
    float peak = 0.0f;
    // The range is clipped to the buffer; an empty one gives 0.
    for (int i = std::max(0, begin); i < std::min(end, buffer.getNumSamples()); ++i)
        peak = std::max(peak, std::abs(buffer.getSample(channel, i)));
    return peak;
}

inline ParameterSet defaultSettings()
{
    auto settings = makeDefaultParameterSet();
    settings.seed = 12345;
    settings.format = 0;
    return settings;
}

inline juce::AudioBuffer<float> makeLayer(int frames)
{
    juce::AudioBuffer<float> layer(2, frames);
    // The constructor leaves the samples undefined. Clearing also sets the flag that
    // identicalAudio compares.
    layer.clear();
    return layer;
}

// True when both buffers hold the same channels, length, cleared flag and bytes.
inline bool identicalAudio(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples() ||
        a.hasBeenCleared() != b.hasBeenCleared())
        return false;
    // Sizes already match here, so memcmp stays inside both buffers. It compares bits: 0.0f and
    // -0.0f count as different. Read pointers leave the cleared flag as it is.
    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp(a.getReadPointer(c), b.getReadPointer(c), sizeof(float) * size_t(a.getNumSamples())) != 0)
            return false;
    return true;
}

} // namespace clop::test
