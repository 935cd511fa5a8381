#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace clop
{

// How far before a detected movement a slice starts, and how much recording must remain after the start.
struct SaddleSliceRule
{
    double preRoll;
    double minRemaining;
};

inline constexpr SaddleSliceRule generalSaddleRule{0.075, 0.16};
inline constexpr SaddleSliceRule walkSaddleRule{0.3, 0.65};

// The rule for saddle recording 0 (general) or 1 (walk).
inline constexpr SaddleSliceRule saddleRuleFor(int saddleIndex)
{
    return saddleIndex == 1 ? walkSaddleRule : generalSaddleRule;
}

// Slice start times, in seconds and ascending, at which a saddle movement may be cut out of the recording:
// peaks of the 50 ms energy envelope of channel 0, or a fixed 0.65 s grid when fewer than eight usable peaks
// are found. Throws std::runtime_error("saddle") when the envelope is too short or no start fits.
std::vector<double> findSaddleSlices(const juce::AudioBuffer<float>& audio, double sampleRate,
                                     SaddleSliceRule rule);

} // namespace clop
