#include "audio/output/LimitedLoudness.h"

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

constexpr double silence = -std::numeric_limits<double>::infinity();

// The limiter aims this far under the ceiling, so writing the clip as integers cannot lift it over.
constexpr double ceilingMarginDb = 0.05;
// A result counts as under the ceiling with at least this much to spare.
constexpr double ceilingSlackDb = 0.01;
// Beyond this much gain reduction more input gain only buys more limiting, never transparency.
constexpr double largestSearchedReductionDb = 36.0;
constexpr int maximumPasses = 16;

struct StateDeleter
{
    void operator()(ebur128_state* state) const { ebur128_destroy(&state); }
};

double decibels(double linear)
{
    return linear > 0.0 ? 20.0 * std::log10(linear) : silence;
}

double linear(double db)
{
    return std::pow(10.0, db / 20.0);
}

struct Reading
{
    double lufs = silence;
    double dbtp = silence;
};

// Meters `gain` times the buffer times the curve (when given), without writing the product anywhere.
Reading measure(const juce::AudioBuffer<float>& buffer, int sampleRate, double gain, const GainCurve* curve,
                bool loudness)
{
    const int channels = buffer.getNumChannels();
    const int frames = buffer.getNumSamples();
    if (channels < 1 || frames < 1 || buffer.hasBeenCleared())
        return {};
    const int mode = EBUR128_MODE_TRUE_PEAK | (loudness ? EBUR128_MODE_I : 0);
    std::unique_ptr<ebur128_state, StateDeleter> state(
        ebur128_init((unsigned)channels, (unsigned long)sampleRate, mode));
    if (state == nullptr)
        throw std::runtime_error("Loudness");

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
                const double factor = curve != nullptr ? gain * curve->gain[(size_t)(start + i)] : gain;
                interleaved[(size_t)(i * channels + c)] = (float)(in[i] * factor);
            }
        }
        if (ebur128_add_frames_float(state.get(), interleaved.data(), (size_t)count) != EBUR128_SUCCESS)
            throw std::runtime_error("Loudness");
    }

    Reading reading;
    double integrated = 0.0;
    if (loudness && ebur128_loudness_global(state.get(), &integrated) == EBUR128_SUCCESS &&
        std::isfinite(integrated))
        reading.lufs = integrated;
    double peak = 0.0;
    for (int c = 0; c < channels; ++c)
    {
        double channelPeak = 0.0;
        if (ebur128_true_peak(state.get(), (unsigned)c, &channelPeak) == EBUR128_SUCCESS)
            peak = std::max(peak, channelPeak);
    }
    reading.dbtp = decibels(peak);
    return reading;
}

} // namespace

LimitedLoudnessOutcome normaliseLoudnessWithLimit(Render& render, double targetLufs, double ceilingDbtp,
                                                  bool separateLayers, LimiterTiming timing)
{
    LimitedLoudnessOutcome outcome;
    const int rate = render.sampleRate;
    std::vector<const juce::AudioBuffer<float>*> written{&render.mix};
    if (separateLayers)
        written = {&render.hoofLayer, &render.saddleLayer};

    const auto tryGain = [&](double gainDb, const GainCurve& curve)
    {
        Reading reading = measure(render.mix, rate, linear(gainDb), &curve, true);
        if (separateLayers)
        {
            reading.dbtp = silence;
            for (const auto* buffer : written)
                reading.dbtp =
                    std::max(reading.dbtp, measure(*buffer, rate, linear(gainDb), &curve, false).dbtp);
        }
        return reading;
    };

    const Reading before = measure(render.mix, rate, 1.0, nullptr, true);
    outcome.beforeLufs = outcome.afterLufs = before.lufs;
    outcome.beforeDbtp = outcome.afterDbtp = before.dbtp;
    if (!std::isfinite(before.lufs) || !std::isfinite(before.dbtp))
        return outcome;
    outcome.measurable = true;

    const TruePeakLimiter limiter(written, rate, timing);
    if (limiter.largestPeak() <= 0.0f)
        return outcome; // the written files are silent; nothing can be raised
    const double highestGain = ceilingDbtp - decibels(limiter.largestPeak()) + largestSearchedReductionDb;

    double aimDbtp = ceilingDbtp - ceilingMarginDb;
    double gain = std::min(targetLufs - before.lufs, highestGain);
    double previousGain = 0.0, previousLufs = 0.0;
    bool havePrevious = false;

    struct Best
    {
        bool found = false;
        double gain = 0.0, aim = 0.0, error = 0.0;
        Reading reading;
    } best;

    for (int pass = 1; pass <= maximumPasses; ++pass)
    {
        outcome.passes = pass;
        const auto curve = limiter.curveFor(linear(gain), linear(aimDbtp));
        const Reading reading = tryGain(gain, curve);
        if (reading.dbtp > ceilingDbtp - ceilingSlackDb)
        {
            // The curve moves within the interpolation's reach, so the meter can read a hair over the aim:
            // aim lower by the excess and try the same gain again.
            aimDbtp -= reading.dbtp - (ceilingDbtp - ceilingSlackDb) + 0.02;
            continue;
        }
        const double error = targetLufs - reading.lufs;
        if (!best.found || std::abs(error) < std::abs(best.error))
            best = {true, gain, aimDbtp, error, reading};
        if (std::abs(error) <= limitedLoudnessTolerance)
            break;

        // Loudness grows with the gain at a slope of one without limiting and less with it: a secant step
        // once two tries are known, the plain difference before.
        double slope = 1.0;
        if (havePrevious && std::abs(gain - previousGain) > 1e-9)
            slope = juce::jlimit(0.05, 1.0, (reading.lufs - previousLufs) / (gain - previousGain));
        previousGain = gain;
        previousLufs = reading.lufs;
        havePrevious = true;
        const double next = std::min(gain + error / slope, highestGain);
        if (std::abs(next - gain) < 1e-6)
            break; // at the largest searched reduction and still short of the target
        gain = next;
    }

    if (!best.found)
        return outcome; // no try met the ceiling: leave the clip as it was

    const auto curve = limiter.curveFor(linear(best.gain), linear(best.aim));
    for (auto* buffer : {&render.hoofLayer, &render.saddleLayer, &render.mix})
        applyGainCurve(*buffer, curve, (float)linear(best.gain));
    outcome.reached = std::abs(best.error) <= limitedLoudnessTolerance;
    outcome.gainDecibels = best.gain;
    outcome.largestReductionDb = curve.largestReductionDb;
    outcome.afterLufs = best.reading.lufs;
    outcome.afterDbtp = best.reading.dbtp;
    return outcome;
}

} // namespace clop
