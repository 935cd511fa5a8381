#include "audio/output/TruePeakLimiter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <stdexcept>

namespace clop
{
namespace
{

// Interpolation between two frames at a quarter, a half and three quarters of the way: windowed sinc taps
// over the frames n-5 ... n+6 (the segment [n, n+1] in the middle).
constexpr int tapsBefore = 5;
constexpr int taps = 12;
using PhaseTaps = std::array<std::array<float, taps>, 3>;

PhaseTaps interpolationTaps()
{
    PhaseTaps phases{};
    const double halfWidth = 6.5;
    for (int p = 0; p < 3; ++p)
    {
        const double fraction = (p + 1) / 4.0;
        double sum = 0.0;
        for (int k = 0; k < taps; ++k)
        {
            const double t = fraction - (k - tapsBefore); // distance from tap k to the point
            const double sinc = std::abs(t) < 1e-12 ? 1.0
                                                    : std::sin(juce::MathConstants<double>::pi * t) /
                                                          (juce::MathConstants<double>::pi * t);
            const double window = 0.5 * (1.0 + std::cos(juce::MathConstants<double>::pi * t / halfWidth));
            phases[(size_t)p][(size_t)k] = (float)(sinc * window);
            sum += sinc * window;
        }
        for (auto& tap : phases[(size_t)p]) // unity gain at DC, so a constant is not over-read
            tap = (float)(tap / sum);
    }
    return phases;
}

// Raises peaks[n] to the largest magnitude of one channel on the segments either side of frame n.
void detectChannel(const float* x, int frames, const PhaseTaps& phases, std::vector<float>& peaks)
{
    const auto at = [x, frames](int i) { return i >= 0 && i < frames ? x[i] : 0.0f; };
    float previousSegment = 0.0f;
    for (int n = 0; n < frames; ++n)
    {
        float segment = std::max(std::abs(x[n]), std::abs(at(n + 1)));
        const bool inside = n - tapsBefore >= 0 && n - tapsBefore + taps <= frames;
        for (const auto& phase : phases)
        {
            float y = 0.0f;
            if (inside)
            {
                const float* window = x + n - tapsBefore;
                for (int k = 0; k < taps; ++k)
                    y += phase[(size_t)k] * window[k];
            }
            else
            {
                for (int k = 0; k < taps; ++k)
                    y += phase[(size_t)k] * at(n - tapsBefore + k);
            }
            segment = std::max(segment, std::abs(y));
        }
        peaks[(size_t)n] = std::max({peaks[(size_t)n], segment, previousSegment});
        previousSegment = segment;
    }
}

// The running mean over the `length` values ending at each index; the values before the first are taken
// to equal the first, which keeps every mean at or under the largest value its window really holds.
void runningMean(std::vector<float>& values, int length)
{
    if (length <= 1 || values.empty())
        return;
    const std::vector<float> in = values;
    double sum = (double)in[0] * length;
    for (size_t n = 0; n < in.size(); ++n)
    {
        const auto leaving = (std::ptrdiff_t)n - length;
        sum += (double)in[n] - (leaving >= 0 ? (double)in[(size_t)leaving] : (double)in[0]);
        values[n] = (float)(sum / length);
    }
}

} // namespace

TruePeakLimiter::TruePeakLimiter(const std::vector<const juce::AudioBuffer<float>*>& detected, int sampleRate,
                                 LimiterTiming timing)
{
    int length = 0;
    for (const auto* buffer : detected)
        length = std::max(length, buffer->getNumSamples());
    peaks.assign((size_t)length, 0.0f);

    static const PhaseTaps phases = interpolationTaps();
    for (const auto* buffer : detected)
    {
        if (buffer->hasBeenCleared())
            continue;
        for (int c = 0; c < buffer->getNumChannels(); ++c)
            detectChannel(buffer->getReadPointer(c), buffer->getNumSamples(), phases, peaks);
    }
    for (const float value : peaks)
        peak = std::max(peak, value);

    holdFrames = std::max(2, (int)std::lround(timing.lookAheadMs * 0.001 * sampleRate));
    releaseFactor = timing.releaseMs > 0.0 ? std::exp(-1.0 / (timing.releaseMs * 0.001 * sampleRate)) : 0.0;
}

GainCurve TruePeakLimiter::curveFor(double inputGain, double ceiling) const
{
    GainCurve curve;
    curve.gain.assign(peaks.size(), 1.0f);
    if (peaks.empty() || inputGain * peak <= ceiling)
        return curve;

    // The gain each frame needs, then its minimum over the look-ahead window starting there: every frame
    // within one window before a peak already holds the peak's gain.
    auto& gain = curve.gain;
    const auto needed = [&](size_t n)
    { return (float)std::min(1.0, ceiling / std::max(1e-30, inputGain * peaks[n])); };
    const size_t frames = peaks.size();
    const auto hold = (size_t)holdFrames;
    std::deque<size_t> window; // indices of increasing need, the smallest first
    std::vector<float> need(frames);
    for (size_t n = 0; n < frames; ++n)
        need[n] = needed(n);
    for (size_t i = 0; i < frames + hold - 1; ++i)
    {
        if (i < frames)
        {
            while (!window.empty() && need[window.back()] >= need[i])
                window.pop_back();
            window.push_back(i);
        }
        if (i + 1 < hold)
            continue;
        const size_t n = i + 1 - hold; // the window [n, i]
        while (window.front() < n)
            window.pop_front();
        gain[n] = need[window.front()];
    }

    // Release: the reduction, in dB, decays exponentially after a peak and never falls below the need.
    double reduction = 0.0;
    for (size_t n = 0; n < frames; ++n)
    {
        const double wanted = gain[n] < 1.0f ? -20.0 * std::log10((double)gain[n]) : 0.0;
        reduction = std::max(wanted, reduction * releaseFactor);
        if (reduction < 1e-5)
            reduction = 0.0;
        gain[n] = reduction > 0.0 ? (float)std::pow(10.0, -reduction / 20.0) : 1.0f;
    }

    // Attack: two running means whose spans together cover the hold window, so each frame's gain averages
    // only values at or under what it needs, and the fall before a peak is a smooth S.
    const int first = (holdFrames + 1) / 2;
    runningMean(gain, first);
    runningMean(gain, holdFrames + 1 - first);

    float smallest = 1.0f;
    for (const float value : gain)
        smallest = std::min(smallest, value);
    curve.largestReductionDb = smallest < 1.0f ? -20.0 * std::log10((double)smallest) : 0.0;
    return curve;
}

void applyGainCurve(juce::AudioBuffer<float>& buffer, const GainCurve& curve, float inputGain)
{
    if (buffer.hasBeenCleared())
        return;
    if ((size_t)buffer.getNumSamples() != curve.gain.size())
        throw std::invalid_argument("applyGainCurve: the curve and the buffer differ in length");
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        float* samples = buffer.getWritePointer(c);
        for (size_t n = 0; n < curve.gain.size(); ++n)
            samples[n] *= inputGain * curve.gain[n];
    }
}

} // namespace clop
