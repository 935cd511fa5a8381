/*
 * Turns a saddle recording into the times at which it can be cut. The loudness envelope of channel
 * 0 comes first, its local maxima above a level-dependent threshold become peaks, and each peak is
 * moved back by the rule's pre-roll to give a start. When too few starts survive, all of them are
 * dropped for an evenly spaced grid that does not use the rule.
 */
#include "audio/sources/SaddleSlicing.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace clop
{
namespace
{
constexpr int minPeakSpacing = 10; // envelope frames, 200 ms
constexpr size_t minPeakSlices = 8;
constexpr double gridFirst = 0.1;
constexpr double gridStep = 0.65;
constexpr double gridTail = 0.7;

std::vector<float> energyEnvelope(const juce::AudioBuffer<float>& audio, double sampleRate)
{
    std::vector<float> envelope;
    if (audio.getNumChannels() < 1)
        return envelope;

    // At 48000 Hz this is 2400 frames, moved on by 960. Below 50 Hz the hop truncates to 0 and the
    // loop would never advance, hence the check.
    const auto window = static_cast<long long>(sampleRate * 0.05);
    const auto hop = static_cast<long long>(sampleRate * 0.02);
    const long long length = audio.getNumSamples();
    if (window < 1 || hop < 1)
        return envelope;

    const float* data = audio.getReadPointer(0);
    for (long long start = 0; start + window < length; start += hop)
    {
        double sum = 0.0;
        for (long long i = start; i < start + window; ++i)
            sum += static_cast<double>(data[i]) * static_cast<double>(data[i]);
        envelope.push_back(static_cast<float>(std::sqrt(sum / static_cast<double>(window))));
    }
    return envelope;
}
} // namespace

std::vector<double> findSaddleSlices(const juce::AudioBuffer<float>& audio, double sampleRate,
                                     SaddleSliceRule rule)
{
    const auto envelope = energyEnvelope(audio, sampleRate);
    const auto n = static_cast<int>(envelope.size());
    if (n < 5)
        throw std::runtime_error("saddle");

    std::vector<float> sorted(envelope);
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[static_cast<size_t>(n / 2)];
    const double p72 = sorted[static_cast<size_t>(n * 72 / 100)];
    // With a median of 0.10 and a p72 of 0.12 the median term wins and gives 0.165; with a p72 of
    // 0.30 the percentile wins.
    const double threshold = std::max(p72, 1.65 * median);

    // Local maxima above the threshold; of two within 200 ms only the louder stays.
    std::vector<int> peaks;
    for (int j = 2; j <= n - 3; ++j)
    {
        const float e = envelope[static_cast<size_t>(j)];
        if (e < threshold || e < envelope[static_cast<size_t>(j - 1)] ||
            e < envelope[static_cast<size_t>(j + 1)])
            continue;

        if (peaks.empty() || j - peaks.back() >= minPeakSpacing)
            peaks.push_back(j);
        else if (e > envelope[static_cast<size_t>(peaks.back())])
            peaks.back() = j;
    }

    const double duration = static_cast<double>(audio.getNumSamples()) / sampleRate;

    std::vector<double> starts;
    for (const int j : peaks)
    {
        // A peak at frame 3 lies at 0.06 s, so a pre-roll of 0.075 would start before the
        // recording without the clamp.
        const double start = std::max(j * 0.02 - rule.preRoll, 0.0);
        if (duration > start + rule.minRemaining)
            starts.push_back(start);
    }

    // Counts the starts that passed the minRemaining test, not the raw peaks.
    if (starts.size() < minPeakSlices)
    {
        starts.clear();
        for (int k = 0;; ++k)
        {
            // A 2 s recording gets 0.1 and 0.75; the next start, 1.4, would need more than 2.1 s.
            const double t = gridFirst + k * gridStep;
            if (!(t + gridTail < duration))
                break;
            starts.push_back(t);
        }
    }

    if (starts.empty())
        throw std::runtime_error("saddle");

    return starts;
}

} // namespace clop
