/*
 * Finds the separate hits in a recording by loudness and cuts it into pieces. findImpacts walks
 * short blocks, using two thresholds relative to the recording's own peak and a run of quiet
 * blocks. splitImpacts turns the resulting start frames into independent copies and analyses each
 * one.
 */
#include "audio/sources/ImpactSplitting.h"

#include "audio/sources/SampleAnalysis.h"

#include <algorithm>
#include <cmath>

namespace clop
{
namespace
{
constexpr int quietBlocksNeeded = 40; // 80 ms
// More than quietBlocksNeeded, so a recording that opens with a hit has it found at frame 0.
constexpr int initialQuietBlocks = 100;

float peakOf(const juce::AudioBuffer<float>& audio, int start, int count)
{
    float peak = 0.0f;
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        peak = std::max(peak, audio.getMagnitude(ch, start, count));
    return peak;
}
} // namespace

std::vector<int> findImpacts(const juce::AudioBuffer<float>& audio, double sampleRate)
{
    std::vector<int> impacts;
    const int length = audio.getNumSamples();
    if (length < 1 || audio.getNumChannels() < 1)
        return impacts;

    const float peak = peakOf(audio, 0, length);
    const float loud = 0.12f * peak;
    const float quiet = 0.045f * peak;
    // At 44100 Hz this is 88 frames. The minimum of 1 keeps the loop below advancing at tiny
    // rates.
    const int block = std::max(static_cast<int>(std::nearbyint(sampleRate * 0.002)), 1);

    int quietCount = initialQuietBlocks;
    for (int f = 0; f < length && impacts.size() < static_cast<size_t>(maxImpacts); f += block)
    {
        const float h = peakOf(audio, f, std::min(block, length - f));

        if (h > loud && quietCount >= quietBlocksNeeded)
        {
            impacts.push_back(f);
            quietCount = 0;
        }
        else if (h < quiet)
        {
            ++quietCount;
        }
        else
        {
            // Quiet blocks must be consecutive. With a peak of 0.5 the thresholds are 0.06 and
            // 0.0225, so a block at 0.03 starts no impact yet restarts the count.
            quietCount = 0;
        }
    }
    return impacts;
}

SampleList splitImpacts(const SamplePtr& recording)
{
    const auto impacts = findImpacts(recording->audio, recording->sampleRate);
    if (impacts.size() < 2)
        return {recording};

    const double rate = recording->sampleRate;
    const auto preRoll = static_cast<long long>(rate * 0.025);
    const auto longest = static_cast<long long>(rate * 6.0);
    const long long length = recording->audio.getNumSamples();
    const int channels = recording->audio.getNumChannels();

    SampleList pieces;
    for (size_t k = 0; k < impacts.size(); ++k)
    {
        const long long start = std::max(impacts[k] - preRoll, 0LL);
        // The next piece starts at this same frame, so neighbours never overlap; the cap below may
        // leave a gap between them.
        long long stop = k + 1 < impacts.size() ? impacts[k + 1] - preRoll : length;
        stop = std::min(stop, start + longest);
        if (start >= stop)
            continue;

        auto piece = std::make_shared<Sample>();
        piece->name = recording->name + " #" + juce::String(static_cast<int>(k + 1));
        piece->sampleRate = rate;
        piece->builtIn = recording->builtIn;

        const auto frames = static_cast<int>(stop - start);
        piece->audio.setSize(channels, frames);
        for (int ch = 0; ch < channels; ++ch)
            piece->audio.copyFrom(ch, 0, recording->audio, ch, static_cast<int>(start), frames);

        analyse(*piece);
        pieces.push_back(std::move(piece));
    }
    return pieces;
}

} // namespace clop
