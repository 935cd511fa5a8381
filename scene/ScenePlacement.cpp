/*
 * Works out how a rider's place and motion change its sound: position between key points, stereo
 * balance, level, playback rate and the treble lost in air. The functions share no state. An
 * AirFilter derives its coefficients once, on construction, from the absorption at one frequency,
 * and then filters a channel without changing itself.
 */
#include "scene/ScenePlacement.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>

#include <juce_core/juce_core.h>

namespace clop::scene
{

Placement placementAt(const std::vector<PositionKey>& keys, double t)
{
    if (keys.empty())
        return {};
    if (t <= keys.front().at)
        return {keys.front().azimuth, keys.front().distance, 0.0};
    if (t >= keys.back().at)
        return {keys.back().azimuth, keys.back().distance, 0.0};
    // The keys must be in time order. With t strictly inside them, `next` is neither the first key
    // nor the end, and the span is above zero even where two keys share a time. For 2 m at 0 s and
    // 10 m at 4 s, t = 1 gives w = 0.25, 4 m and 2 m/s.
    const auto next = std::upper_bound(keys.begin(), keys.end(), t,
                                       [](double time, const PositionKey& key) { return time < key.at; });
    const auto& b = *next;
    const auto& a = *(next - 1);
    const double span = b.at - a.at;
    const double w = (t - a.at) / span;
    return {a.azimuth + (b.azimuth - a.azimuth) * w, a.distance + (b.distance - a.distance) * w,
            (b.distance - a.distance) / span};
}

std::array<float, 2> balanceGains(double azimuth)
{
    // Exact ones, so that no rounding of cosine and sine scales a centred voice.
    if (azimuth == 0.0)
        return {1.0f, 1.0f};
    // 30° gives a theta of 60°, so about 0.71 left and 1.22 right; the squares of the two gains
    // sum to 2 at each angle.
    const double theta = (std::clamp(azimuth, -90.0, 90.0) + 90.0) / 180.0 * (juce::MathConstants<double>::pi / 2);
    return {(float)(std::cos(theta) * std::sqrt(2.0)), (float)(std::sin(theta) * std::sqrt(2.0))};
}

double distanceGain(double distance)
{
    return 1.0 / std::max(distance, 1.0);
}

double dopplerRate(double radialSpeed)
{
    // Receding at 34.3 m/s gives about 0.91, approaching at that speed about 1.11. The speed must
    // stay above -343 m/s.
    return speedOfSound / (speedOfSound + radialSpeed);
}

double airAbsorptionDbPerMetre(double f)
{
    // The standard's pure-tone absorption: the classical and rotational part and the relaxation of oxygen
    // and nitrogen, whose relaxation frequencies follow the water vapour in the air.
    constexpr double t = 293.15, t0 = 293.15, t01 = 273.16, humidity = 70.0, pressure = 1.0;
    const double saturation = std::pow(10.0, -6.8346 * std::pow(t01 / t, 1.261) + 4.6151);
    const double h = humidity * saturation / pressure;
    const double frO = pressure * (24.0 + 4.04e4 * h * (0.02 + h) / (0.391 + h));
    const double frN =
        pressure * std::pow(t / t0, -0.5) * (9.0 + 280.0 * h * std::exp(-4.170 * (std::pow(t / t0, -1.0 / 3.0) - 1.0)));
    const double f2 = f * f;
    return 8.686 * f2 *
           (1.84e-11 / pressure * std::sqrt(t / t0) +
            std::pow(t / t0, -2.5) * (0.01275 * std::exp(-2239.1 / t) / (frO + f2 / frO) +
                                      0.1068 * std::exp(-3352.0 / t) / (frN + f2 / frN)));
}

AirFilter::AirFilter(double distance, double sampleRate) : rate(sampleRate)
{
    constexpr double matchedAt = 8000.0;
    const double perSection = airAbsorptionDbPerMetre(matchedAt) * (distance - 1.0) / sections;
    // Negated so that NaN passes everything too. The square root below needs a loss above zero,
    // and the tangent is finite and positive only while 8 kHz lies under half the rate.
    if (!(perSection > 1e-6) || matchedAt >= sampleRate / 2)
        return;
    bypass = false;
    // A bilinear one-pole whose power gain 1 / (1 + (tan(pi f / fs) / k)^2) is the section's share at 8 kHz.
    const double k = std::tan(juce::MathConstants<double>::pi * matchedAt / sampleRate) /
                     std::sqrt(std::pow(10.0, perSection / 10.0) - 1.0);
    // The gain at 0 Hz is 2 b0 / (1 + a1) = 1, so low frequencies keep their level; k above zero
    // holds a1 between -1 and 1, which keeps the recursion stable.
    b0 = k / (1.0 + k);
    a1 = (k - 1.0) / (k + 1.0);
}

void AirFilter::process(float* samples, int count) const
{
    if (bypass)
        return;
    // The sections one after another within each frame: one pass over the samples.
    std::array<double, sections> previousIn{}, previousOut{};
    for (int i = 0; i < count; ++i)
    {
        double x = samples[i];
        for (int s = 0; s < sections; ++s)
        {
            const double y = b0 * (x + previousIn[(size_t)s]) - a1 * previousOut[(size_t)s];
            previousIn[(size_t)s] = x;
            previousOut[(size_t)s] = y;
            x = y;
        }
        samples[i] = (float)x;
    }
}

double AirFilter::attenuationDb(double frequency) const
{
    if (bypass)
        return 0.0;
    const double w = juce::MathConstants<double>::twoPi * frequency / rate;
    const std::complex<double> z = std::polar(1.0, -w); // z^-1
    const auto h = b0 * (1.0 + z) / (1.0 + a1 * z);
    return -sections * 20.0 * std::log10(std::abs(h));
}

} // namespace clop::scene
