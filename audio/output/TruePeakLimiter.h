#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace clop
{

// How the limiter's gain moves: it starts falling `lookAheadMs` before a peak, along an S-shaped curve, so
// the peak itself already meets the ceiling, and recovers exponentially with `releaseMs` after it. Short
// enough to shave only the hoof's first milliseconds, so the gain is back at rest long before the next hit.
struct LimiterTiming
{
    double lookAheadMs = 3.0;
    double releaseMs = 25.0;
};

// One gain factor per frame (1 where nothing is limited) and the largest reduction it makes, in dB.
struct GainCurve
{
    std::vector<float> gain;
    double largestReductionDb = 0.0;
};

// A look-ahead true-peak limiter over a whole clip. It detects peaks 4x oversampled in every buffer it is
// given (the files that will be written: the mix, or the hoof and saddle layers when they are separate),
// linked across channels and buffers, and computes one gain curve for all of them, so layers that sum to
// the mix still sum to it after the curve. The peak envelope is computed once; curves for different input
// gains and ceilings are then cheap, which lets a loudness search try several.
class TruePeakLimiter
{
public:
    TruePeakLimiter(const std::vector<const juce::AudioBuffer<float>*>& detected, int sampleRate,
                    LimiterTiming timing = {});

    int frames() const { return (int)peaks.size(); }

    // The largest oversampled peak magnitude over every detected buffer (linear, before any gain).
    float largestPeak() const { return peak; }

    // The curve that keeps `inputGain` times the detected buffers at or under `ceiling` (both linear).
    GainCurve curveFor(double inputGain, double ceiling) const;

private:
    std::vector<float> peaks; // per frame: the largest magnitude at and around it, oversampled
    float peak = 0.0f;
    int holdFrames = 1;
    double releaseFactor = 0.0;
};

// Multiplies every channel of `buffer` by `inputGain` and the curve, frame by frame. A buffer marked silent
// stays so; one whose length differs from the curve's is a programming error.
void applyGainCurve(juce::AudioBuffer<float>& buffer, const GainCurve& curve, float inputGain);

} // namespace clop
