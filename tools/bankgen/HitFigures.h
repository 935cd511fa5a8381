#pragma once

// The figures that tell a hoof's clop from a kick drum or a bell, measured hit by hit from the onset the
// same way as on real hoof recordings: the energy shares of the first 150 ms (250–1000 Hz, below 125 Hz)
// and the tonality of the first 80 ms (strongest bin over the 200 Hz–5 kHz median). Header-only, shared
// by the generator's report and the bank's tests.

#include "Descriptors.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

namespace bankdesc
{

struct HitFigures
{
    double clopShare = 0;  // energy share 250–1000 Hz, first 150 ms
    double subShare = 0;   // energy share below 125 Hz, first 150 ms
    double tonalityDb = 0; // strongest bin over the 200 Hz–5 kHz median, first 80 ms
};

// 2 ms before the 1 ms RMS envelope first reaches 10 % of its peak.
inline std::size_t hitOnset(const std::vector<double>& x, double rate)
{
    const std::size_t ms = std::max<std::size_t>(1, std::size_t(rate * 0.001));
    if (x.size() <= ms)
        return 0;
    std::vector<double> sum(x.size() + 1, 0.0);
    for (std::size_t i = 0; i < x.size(); ++i)
        sum[i + 1] = sum[i] + x[i] * x[i];
    double peak = 0;
    for (std::size_t i = 0; i + ms <= x.size(); ++i)
        peak = std::max(peak, sum[i + ms] - sum[i]);
    const double threshold = 0.01 * peak; // 10 % in amplitude
    std::size_t first = 0;
    for (std::size_t i = 0; i + ms <= x.size(); ++i)
        if (sum[i + ms] - sum[i] >= threshold)
        {
            first = i + ms / 2;
            break;
        }
    const std::size_t lead = std::size_t(rate * 0.002);
    return first > lead ? first - lead : 0;
}

// Power spectrum of `seconds` from `from`, faded out over its last 10 ms with a raised cosine and padded
// to the next power of two of at least 1024 samples.
inline std::vector<double> segmentSpectrum(const std::vector<double>& x, double rate, std::size_t from,
                                           double seconds, std::size_t& fftLength)
{
    const std::size_t length = std::size_t(rate * seconds);
    fftLength = 1024;
    while (fftLength < length)
        fftLength <<= 1;
    const std::size_t taper = std::size_t(rate * 0.01);
    std::vector<std::complex<double>> frame(fftLength, 0.0);
    for (std::size_t i = 0; i < length && from + i < x.size(); ++i)
    {
        const std::size_t left = length - 1 - i;
        const double w =
            left < taper ? 0.5 - 0.5 * std::cos(3.14159265358979323846 * double(left) / double(taper)) : 1.0;
        frame[i] = x[from + i] * w;
    }
    fft(frame);
    std::vector<double> power(fftLength / 2 + 1);
    for (std::size_t b = 0; b < power.size(); ++b)
        power[b] = std::norm(frame[b]);
    return power;
}

inline HitFigures hitFigures(const std::vector<double>& x, double rate)
{
    HitFigures h;
    const std::size_t onset = hitOnset(x, rate);
    std::size_t n = 0;
    const auto first150 = segmentSpectrum(x, rate, onset, 0.15, n);
    double total = 0, clop = 0, sub = 0;
    for (std::size_t b = 1; b < first150.size(); ++b)
    {
        const double hz = double(b) * rate / double(n);
        total += first150[b];
        if (hz >= 250 && hz < 1000)
            clop += first150[b];
        if (hz < 125)
            sub += first150[b];
    }
    h.clopShare = total > 0 ? clop / total : 0;
    h.subShare = total > 0 ? sub / total : 0;

    const auto first80 = segmentSpectrum(x, rate, onset, 0.08, n);
    std::vector<double> band;
    double strongest = 0;
    for (std::size_t b = 1; b < first80.size(); ++b)
    {
        const double hz = double(b) * rate / double(n);
        strongest = std::max(strongest, first80[b]);
        if (hz >= 200 && hz <= 5000)
            band.push_back(first80[b]);
    }
    std::nth_element(band.begin(), band.begin() + std::ptrdiff_t(band.size() / 2), band.end());
    const double median = band.empty() ? 0 : band[band.size() / 2];
    h.tonalityDb = median > 0 && strongest > 0 ? 10.0 * std::log10(strongest / median) : 0;
    return h;
}

// Per-surface limits on the mean 250–1000 Hz share, indexed dirt, grass, gravel, mud, sand, snow, stone,
// water, wood; every take also keeps its sub-125 Hz share and its tonality under these.
inline constexpr double kMinClopShare[9] = {0.55, 0.40, 0.30, 0.30, 0.40, 0.40, 0.40, 0.30, 0.55};
inline constexpr double kMaxSubShare = 0.20;
inline constexpr double kMaxTonalityDb = 35.0;

} // namespace bankdesc
