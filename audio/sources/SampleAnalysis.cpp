/*
 * Finds where the impact in a recording begins and reduces its sound to six numbers. A coarse
 * block envelope gives the onset, which splits the frames for a single pass over each channel: the
 * 80 ms from the onset feed strength, bright, low and attack, the frames outside them feed rustle,
 * and everything from the onset on feeds tail. Strength follows the recording's level, so it has
 * to be measured before any gain is applied; the other five stay between 0 and 1.
 */
#include "audio/sources/SampleAnalysis.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace clop
{
namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr double ln17 = 2.833213344056216;

// Frames per 2 ms window, rounded half to even (the default floating-point rounding mode).
int analysisWindow(double sampleRate)
{
    // At 44100 Hz 88.2 becomes 88. The result is never 0, because onsetBlock divides by it and
    // steps its loop by it.
    const auto a = static_cast<int>(std::nearbyint(sampleRate * 0.002));
    return a < 2 ? 1 : a;
}

// Index of the envelope block where the impact starts.
int onsetBlock(const juce::AudioBuffer<float>& audio, int window)
{
    const int length = audio.getNumSamples();
    std::vector<const float*> channels;
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        channels.push_back(audio.getReadPointer(ch));

    std::vector<double> envelope;
    envelope.reserve(static_cast<size_t>(length / window + 1));

    for (int b = 0; b < length; b += window)
    {
        const int end = std::min(b + window, length);
        double sum = 0.0;

        for (int l = b; l < end; ++l)
        {
            float m = 0.0f;
            // The loudest channel counts for each frame, so channels of opposite sign cannot
            // cancel as they would in a sum.
            for (const float* data : channels)
                m = std::max(m, std::abs(data[l]));
            sum += static_cast<double>(m) * static_cast<double>(m);
        }

        envelope.push_back(std::sqrt(sum / static_cast<double>(end - b)));
    }

    const auto n = static_cast<int>(envelope.size());
    std::vector<double> sorted(envelope);
    std::sort(sorted.begin(), sorted.end());

    const double peak = sorted.back();
    const double noise = 4.0 * sorted[static_cast<size_t>(n / 10)];
    // A peak of 0.8 over a quiet floor of 0.01 gives 0.2, a quarter of the peak. Over a floor of
    // 0.2 the noise term alone would ask for 0.8, so the cap lowers it to 0.52 and the rise before
    // the loudest block can still count.
    const double threshold = std::min(std::max(noise, 0.25 * peak), 0.65 * peak);

    // The last block is the fallback, so it is never tested itself.
    for (int i = 0; i < n - 1; ++i)
        if (envelope[static_cast<size_t>(i)] >= threshold)
            return i;

    return n - 1;
}
} // namespace

SampleFeatures analyseAudio(const juce::AudioBuffer<float>& audio, double sampleRate)
{
    SampleFeatures result;

    const int length = audio.getNumSamples();
    const int channels = audio.getNumChannels();
    // The negated comparison catches a NaN rate too. onsetBlock relies on this check, since it
    // needs at least one block to sort.
    if (length < 1 || channels < 1 || !(sampleRate >= 1.0))
        return result;

    const int window = analysisWindow(sampleRate);
    const long long onsetFrame = static_cast<long long>(onsetBlock(audio, window)) * window;
    result.onset = static_cast<double>(onsetFrame) / sampleRate;

    const auto impactLength = static_cast<long long>(sampleRate * 0.08);
    const auto hop = std::max(static_cast<long long>(sampleRate * 0.01), 1LL);
    // Coefficient of a one-pole low-pass at 250 Hz; at 48000 Hz it is about 0.968, so lp moves
    // about 3 % of the way to each new sample.
    const double c = std::exp(-twoPi * 250.0 / sampleRate);

    std::vector<double> buckets(static_cast<size_t>(length / hop + 1), 0.0);

    long long counted = 0;
    double peak = 0.0, energy = 0.0, difference = 0.0, lowEnergy = 0.0, outside = 0.0;

    for (int ch = 0; ch < channels; ++ch)
    {
        const float* data = audio.getReadPointer(ch);
        // Both start afresh for each channel but run from frame 0, so the filter has already
        // followed the sound before the onset. The sums outside this loop pool all channels.
        double lp = 0.0, prev = 0.0;

        for (long long l = 0; l < length; ++l)
        {
            const double x = data[l];
            lp += (x - lp) * (1.0 - c);

            if (l >= onsetFrame && l < onsetFrame + impactLength)
            {
                ++counted;
                peak = std::max(peak, std::abs(x));
                energy += x * x;
                difference += (x - prev) * (x - prev);
                lowEnergy += lp * lp;
            }
            else
            {
                outside += x * x;
            }

            if (l >= onsetFrame)
                buckets[static_cast<size_t>((l - onsetFrame) / hop)] += x * x;

            prev = x;
        }
    }

    const double k = counted < 2 ? 1.0 : static_cast<double>(counted);
    const double rms = std::sqrt(energy / k);

    result.strength = std::max(0.35 * peak + 0.65 * rms, 1e-9);
    // Compares the energy of sample-to-sample steps with the energy itself: a ratio of 1 gives
    // 0.8, and 1.5625 or more gives 1.
    result.bright = std::min(0.8 * std::sqrt(difference / std::max(energy, 1e-12)), 1.0);
    result.low = std::min(lowEnergy / std::max(energy, 1e-12), 1.0);
    // A peak equal to the rms gives 0, 5.5 times the rms gives 0.5 and 10 times gives 1.
    result.attack = std::clamp((peak / std::max(rms, 1e-9) - 1.0) / 9.0, 0.0, 1.0);

    double total = 0.0;
    for (const double b : buckets)
        total += b;

    // Number of 10 ms buckets before 90 % of the energy after the onset has arrived.
    size_t passed = 0;
    double running = 0.0;
    // The bucket that reaches 90 % is not counted itself. Silence stops at once with 0.
    for (; passed < buckets.size(); ++passed)
    {
        running += buckets[passed];
        if (running >= 0.9 * total)
            break;
    }

    // 20 buckets, about 0.2 s, give ln(2.6) / ln(17), about 0.34; 200 buckets, about 2 s, reach 1.
    result.tail = std::min(std::log1p(0.08 * static_cast<double>(passed)) / ln17, 1.0);
    result.rustle = outside / std::max(energy + outside, 1e-12);
    return result;
}

juce::var featuresToVar(const SampleFeatures& features)
{
    // The var takes over the reference-counted object on release. The onset is left out, as
    // analyse stores it in the sample itself.
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty("strength", features.strength);
    object->setProperty("bright", features.bright);
    object->setProperty("low", features.low);
    object->setProperty("attack", features.attack);
    object->setProperty("tail", features.tail);
    object->setProperty("rustle", features.rustle);
    return juce::var(object.release());
}

void analyse(Sample& sample)
{
    const auto features = analyseAudio(sample.audio, sample.sampleRate);
    sample.onset = features.onset;
    sample.features = featuresToVar(features);
}

} // namespace clop
