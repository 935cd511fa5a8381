#include "audio/output/LimitedLoudness.h"

#include "audio/output/Loudness.h"

#include <cmath>
#include <limits>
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
constexpr int maximumSearchPasses = 12;
constexpr int maximumAims = 4;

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

// The meter's two figures for `gain` times the buffer times the curve (when given).
Reading measure(const juce::AudioBuffer<float>& buffer, int sampleRate, double gain, const GainCurve* curve,
                bool loudness, bool truePeak)
{
    const auto measured =
        meterLoudness(buffer, sampleRate, gain, curve != nullptr ? &curve->gain : nullptr, loudness, truePeak);
    return {measured.integrated, measured.truePeak};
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

    const auto loudnessAt = [&](double gainDb, const GainCurve& curve)
    {
        ++outcome.passes;
        return measure(render.mix, rate, linear(gainDb), &curve, true, false).lufs;
    };
    const auto truePeakAt = [&](double gainDb, const GainCurve& curve)
    {
        ++outcome.passes;
        double peak = silence;
        for (const auto* buffer : written)
            peak = std::max(peak, measure(*buffer, rate, linear(gainDb), &curve, false, true).dbtp);
        return peak;
    };

    const Reading before = measure(render.mix, rate, 1.0, nullptr, true, true);
    outcome.beforeLufs = outcome.afterLufs = before.lufs;
    outcome.beforeDbtp = outcome.afterDbtp = before.dbtp;
    if (!std::isfinite(before.lufs) || !std::isfinite(before.dbtp))
        return outcome;
    outcome.measurable = true;

    const TruePeakLimiter limiter(written, rate, timing);
    if (limiter.largestPeak() <= 0.0f)
        return outcome; // the written files are silent; nothing can be raised
    const double highestGain = ceilingDbtp - decibels(limiter.largestPeak()) + largestSearchedReductionDb;

    // The gain that brings the mix nearest the target with the limiter aiming at `aim`: loudness grows
    // with the gain at a slope of one without limiting and less with it, so a secant step once two tries
    // are known, the plain difference before.
    struct Found
    {
        double gain = 0.0, lufs = 0.0;
    };
    const auto search = [&](double gain, double aim)
    {
        Found best{gain, silence};
        double previousGain = 0.0, previousLufs = 0.0;
        for (int pass = 0; pass < maximumSearchPasses; ++pass)
        {
            const double lufs = loudnessAt(gain, limiter.curveFor(linear(gain), linear(aim)));
            if (std::abs(targetLufs - lufs) < std::abs(targetLufs - best.lufs))
                best = {gain, lufs};
            if (std::abs(targetLufs - lufs) <= limitedLoudnessTolerance)
                break;
            double slope = 1.0;
            if (pass > 0 && std::abs(gain - previousGain) > 1e-9)
                slope = juce::jlimit(0.05, 1.0, (lufs - previousLufs) / (gain - previousGain));
            previousGain = gain;
            previousLufs = lufs;
            const double next = std::min(gain + (targetLufs - lufs) / slope, highestGain);
            if (std::abs(next - gain) < 1e-6)
                break; // at the largest searched reduction and still short of the target
            gain = next;
        }
        return best;
    };

    // The limiter's own oversampling reads peaks closely but not exactly as the meter does, and the curve
    // moves within the interpolation's reach: the result is measured, and where it reads over the ceiling
    // the limiter aims lower by the excess and the gain is searched again.
    double aim = ceilingDbtp - ceilingMarginDb;
    double gain = std::min(targetLufs - before.lufs, highestGain);
    for (int attempt = 0; attempt < maximumAims; ++attempt)
    {
        const auto found = search(gain, aim);
        const auto curve = limiter.curveFor(linear(found.gain), linear(aim));
        const double peak = truePeakAt(found.gain, curve);
        if (peak > ceilingDbtp - ceilingSlackDb)
        {
            aim -= peak - (ceilingDbtp - ceilingSlackDb) + 0.02;
            gain = found.gain;
            continue;
        }
        for (auto* buffer : {&render.hoofLayer, &render.saddleLayer, &render.mix})
            applyGainCurve(*buffer, curve, (float)linear(found.gain));
        outcome.reached = std::abs(targetLufs - found.lufs) <= limitedLoudnessTolerance;
        outcome.gainDecibels = found.gain;
        outcome.largestReductionDb = curve.largestReductionDb;
        outcome.afterLufs = found.lufs;
        outcome.afterDbtp = peak;
        return outcome;
    }
    return outcome; // never under the ceiling: left as it was, not reached
}

} // namespace clop
