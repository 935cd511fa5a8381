#include "audio/output/Loudness.h"

#include <ebur128.h>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

namespace clop
{
namespace
{

// Kept below the ceiling so that writing the clip as 16-bit integers cannot lift its true peak above it.
constexpr double ceilingMarginDecibels = 0.01;

struct StateDeleter
{
    // ebur128_destroy wants the address of the pointer and nulls what it finds there; here that is
    // the local parameter, not the unique_ptr's own copy.
    void operator()(ebur128_state* state) const { ebur128_destroy(&state); }
};

double decibels(double linear)
{
    // A linear 0.5 gives about -6.02 dB; zero gets its own case to stay clear of the logarithm.
    return linear > 0.0 ? 20.0 * std::log10(linear) : -std::numeric_limits<double>::infinity();
}

} // namespace

LoudnessMeasure measureLoudness(const juce::AudioBuffer<float>& buffer, int sampleRate)
{
    return meterLoudness(buffer, sampleRate, 1.0, nullptr, true, true);
}

LoudnessMeasure meterLoudness(const juce::AudioBuffer<float>& buffer, int sampleRate, double gain,
                              const std::vector<float>* frameGains, bool integrated, bool truePeak)
{
    constexpr double silence = -std::numeric_limits<double>::infinity();
    LoudnessMeasure measure{silence, silence};
    const int channels = buffer.getNumChannels();
    const int frames = buffer.getNumSamples();
    if (channels < 1 || frames < 1 || sampleRate <= 0 || buffer.hasBeenCleared())
        return measure;

    const int mode = (truePeak ? EBUR128_MODE_TRUE_PEAK : 0) | (integrated ? EBUR128_MODE_I : 0);
    std::unique_ptr<ebur128_state, StateDeleter> state(
        ebur128_init((unsigned)channels, (unsigned long)sampleRate, mode));
    if (state == nullptr)
        throw std::runtime_error("Loudness");

    // The meter takes interleaved frames.
    constexpr int block = 4096;
    std::vector<float> interleaved((size_t)(block * channels));
    for (int start = 0; start < frames; start += block)
    {
        const int count = std::min(block, frames - start);
        for (int c = 0; c < channels; ++c)
        {
            const float* in = buffer.getReadPointer(c, start);
            for (int i = 0; i < count; ++i)
            {
                const double factor = frameGains != nullptr ? gain * (*frameGains)[(size_t)(start + i)] : gain;
                interleaved[(size_t)(i * channels + c)] = (float)(in[i] * factor);
            }
        }
        if (ebur128_add_frames_float(state.get(), interleaved.data(), (size_t)count) != EBUR128_SUCCESS)
            throw std::runtime_error("Loudness");
    }

    double loudness = 0.0;
    if (integrated && ebur128_loudness_global(state.get(), &loudness) == EBUR128_SUCCESS &&
        std::isfinite(loudness))
        measure.integrated = loudness;
    double peak = 0.0;
    for (int c = 0; truePeak && c < channels; ++c)
    {
        double channelPeak = 0.0;
        if (ebur128_true_peak(state.get(), (unsigned)c, &channelPeak) == EBUR128_SUCCESS)
            peak = std::max(peak, channelPeak);
    }
    measure.truePeak = decibels(peak);
    return measure;
}

LoudnessOutcome normaliseLoudness(Render& render, double targetLufs, double ceilingDbtp)
{
    LoudnessOutcome outcome;
    outcome.before = measureLoudness(render.mix, render.sampleRate);
    outcome.after = outcome.before;
    // Without a finite loudness and peak no gain can be worked out, so the render is returned
    // unscaled with measurable still false.
    if (!std::isfinite(outcome.before.integrated) || !std::isfinite(outcome.before.truePeak))
        return outcome;
    outcome.measurable = true;

    double gain = targetLufs - outcome.before.integrated;
    // For a target of -16, a loudness of -23, a ceiling of -1 and a peak of -6, the wanted gain is
    // 7 dB but only -1 - 0.01 + 6 = 4.99 dB is allowed. The gain becomes 4.99 and limited is set.
    const double allowed = ceilingDbtp - ceilingMarginDecibels - outcome.before.truePeak;
    if (gain > allowed)
    {
        gain = allowed;
        outcome.limited = true;
    }
    outcome.gainDecibels = gain;

    const auto factor = (float)std::pow(10.0, gain / 20.0);
    for (auto* buffer : {&render.hoofLayer, &render.saddleLayer, &render.mix})
        buffer->applyGain(factor); // a silent layer stays marked silent
    outcome.after = measureLoudness(render.mix, render.sampleRate);
    return outcome;
}

} // namespace clop
