#pragma once

// Where a hit's energy sits and how its bite and decay unfold, measured from the onset the same way as on
// real hoof recordings: the first 150 ms in 1/6-octave bands (edges 62.5 Hz × 2^(k/6)), the shares of
// the main regions, the timing of the energy above 2 kHz (a brick-wall high-pass of the first 150 ms)
// and the 5 ms RMS envelope's fall to −40 dB. Header-only, shared by the generator's report and the
// bank's tests.

#include "HitFigures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

namespace bankdesc
{

constexpr int kBandCount = 42; // 62.5 Hz … 8 kHz

inline double bandEdgeHz(int k)
{
    return 62.5 * std::pow(2.0, double(k) / 6.0);
}

inline double bandCentreHz(int k)
{
    return 62.5 * std::pow(2.0, (double(k) + 0.5) / 6.0);
}

// Median share of the first 150 ms per 1/6 octave of real hooves on firm ground, dB of the hit's
// energy, by band index (NaN where it was not measured).
struct RealBand
{
    int band;
    double db;
};
inline constexpr std::array<RealBand, 26> kRealHoofProfile{{
    {9, -25},  {11, -24}, {13, -26}, {15, -25}, {16, -24}, {17, -23}, {18, -20}, {19, -17}, {20, -13},
    {21, -8},  {22, -8},  {23, -11}, {24, -13}, {25, -17}, {26, -19}, {27, -21}, {28, -24}, {29, -25},
    {30, -22}, {31, -20}, {32, -22}, {33, -26}, {34, -27}, {35, -28}, {36, -30}, {37, -31},
}};

struct ClopFigures
{
    std::array<double, kBandCount> bandDb{}; // share of the first 150 ms per band, dB
    int strongestBand = 0;
    double share250to500 = 0, share500to1000 = 0, shareBelow250 = 0, shareAbove2k = 0;
    double highFirst3ms = 0; // share of the above-2 kHz energy in the first 3 ms
    double highHalfMs = 0;   // time by which half of the above-2 kHz energy has arrived
    double decay40Ms = 0;    // 5 ms RMS envelope: first time after its peak 40 dB below it
};

inline void inverseFft(std::vector<std::complex<double>>& a)
{
    for (auto& x : a)
        x = std::conj(x);
    fft(a);
    for (auto& x : a)
        x = std::conj(x) / double(a.size());
}

inline ClopFigures clopFigures(const std::vector<double>& x, double rate)
{
    ClopFigures c;
    const std::size_t onset = hitOnset(x, rate);
    std::size_t n = 0;
    const auto power = segmentSpectrum(x, rate, onset, 0.15, n);
    std::array<double, kBandCount> band{};
    double total = 0, below250 = 0, low = 0, mid = 0, high = 0;
    for (std::size_t b = 1; b < power.size(); ++b)
    {
        const double hz = double(b) * rate / double(n);
        total += power[b];
        below250 += hz < 250 ? power[b] : 0;
        low += hz >= 250 && hz < 500 ? power[b] : 0;
        mid += hz >= 500 && hz < 1000 ? power[b] : 0;
        high += hz >= 2000 ? power[b] : 0;
        if (hz >= bandEdgeHz(0))
        {
            const int k = int(std::floor(6.0 * std::log2(hz / 62.5)));
            if (k < kBandCount)
                band[std::size_t(k)] += power[b];
        }
    }
    const double safe = std::max(total, 1e-300);
    for (int k = 0; k < kBandCount; ++k)
    {
        c.bandDb[std::size_t(k)] = 10.0 * std::log10(std::max(band[std::size_t(k)] / safe, 1e-12));
        if (band[std::size_t(k)] > band[std::size_t(c.strongestBand)])
            c.strongestBand = k;
    }
    c.shareBelow250 = below250 / safe;
    c.share250to500 = low / safe;
    c.share500to1000 = mid / safe;
    c.shareAbove2k = high / safe;

    // The first 150 ms through a brick-wall 2 kHz high-pass (zero-padded, so nothing wraps into it).
    const std::size_t length = std::size_t(rate * 0.15);
    std::size_t fftLength = 1024;
    while (fftLength < 2 * length)
        fftLength <<= 1;
    std::vector<std::complex<double>> frame(fftLength, 0.0);
    for (std::size_t i = 0; i < length && onset + i < x.size(); ++i)
        frame[i] = x[onset + i];
    fft(frame);
    for (std::size_t b = 0; b < fftLength; ++b)
    {
        const std::size_t folded = b <= fftLength / 2 ? b : fftLength - b;
        if (double(folded) * rate / double(fftLength) < 2000.0)
            frame[b] = 0.0;
    }
    inverseFft(frame);
    double highTotal = 0;
    for (std::size_t i = 0; i < length; ++i)
        highTotal += std::norm(frame[i]);
    double running = 0;
    const std::size_t first3 = std::size_t(rate * 0.003);
    bool half = false;
    for (std::size_t i = 0; i < length; ++i)
    {
        running += std::norm(frame[i]);
        if (i + 1 == first3)
            c.highFirst3ms = highTotal > 0 ? running / highTotal : 0;
        if (!half && running >= 0.5 * highTotal)
        {
            c.highHalfMs = 1000.0 * double(i + 1) / rate;
            half = true;
        }
    }

    // 5 ms RMS, 1 ms hop, from the onset to the end of the take.
    const std::size_t window = std::size_t(rate * 0.005),
                      hop = std::max<std::size_t>(1, std::size_t(rate * 0.001));
    std::vector<double> envelope;
    for (std::size_t start = onset; start + window <= x.size(); start += hop)
    {
        double e = 0;
        for (std::size_t i = start; i < start + window; ++i)
            e += x[i] * x[i];
        envelope.push_back(e / double(window));
    }
    if (!envelope.empty())
    {
        const auto peak = std::max_element(envelope.begin(), envelope.end());
        const auto down = std::find_if(peak, envelope.end(), [&](double e) { return e <= *peak * 1e-4; });
        c.decay40Ms = double(down - peak) * 1000.0 * double(hop) / rate;
    }
    return c;
}

template <typename T> double medianOf(std::vector<T> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 ? double(v[m]) : 0.5 * (double(v[m - 1]) + double(v[m]));
}

// Limits on the surface medians, indexed dirt, grass, gravel, mud, sand, snow, stone, water, wood. The
// strongest band's centre lies between the two given bands (−1: anywhere); the high-band timing is
// bound only where `timedBite` is set.
struct ClopLimits
{
    int strongestLo, strongestHi;
    double min500to1000, max250to500, maxBelow250, maxAbove2k;
    bool timedBite;
    double decay40Lo, decay40Hi; // ms; 0, 0: not bound
};
inline constexpr std::array<ClopLimits, 9> kClopLimits{{
    {20, 23, 0.50, 0.15, 0.10, 0.10, true, 35, 120}, // dirt
    {20, 23, 0.40, 0.15, 0.10, 0.10, true, 0, 0},    // grass
    {-1, -1, 0.25, 0.15, 0.10, 0.25, false, 0, 0},   // gravel
    {20, 23, 0.40, 0.15, 0.10, 0.10, true, 35, 120}, // mud
    {20, 23, 0.40, 0.15, 0.10, 0.10, true, 35, 120}, // sand
    {-1, -1, 0.25, 0.15, 0.10, 0.25, false, 0, 0},   // snow
    {20, 26, 0.50, 0.15, 0.10, 0.25, true, 35, 120}, // stone
    {-1, -1, 0.25, 0.15, 0.10, 0.25, false, 0, 0},   // water
    {20, 23, 0.50, 0.15, 0.10, 0.10, true, 35, 120}, // wood
}};
inline constexpr double kMaxHighFirst3ms = 0.10, kMinHighHalfMs = 4.0;
// Dirt's and wood's median profiles stay this close to the real one from 420 Hz to 2.4 kHz.
inline constexpr int kProfileBandLo = 16, kProfileBandHi = 31;
inline constexpr double kProfileToleranceDb = 4.0;

} // namespace bankdesc
