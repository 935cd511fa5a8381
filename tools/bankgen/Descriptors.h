#pragma once

// Descriptors of one hoof take, used to tune the surface models and by the bank's tests: spectral
// centroid (whole take and first 80 ms), 85 % roll-off, energy shares below 250 Hz and above 4 kHz,
// attack time, Schroeder decay, tail share and the tail's spectral flatness. Header-only and free of
// any framework so the generator, the report tool and the tests share one definition.

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstddef>
#include <initializer_list>
#include <numeric>
#include <string>
#include <vector>

namespace bankdesc
{

struct Descriptors
{
    double centroid = 0;     // Hz, whole take after the onset
    double centroid80 = 0;   // Hz, first 80 ms after the onset
    double rolloff = 0;      // Hz, 85 % of the spectral energy below
    double spread = 0;       // Hz, spectral standard deviation around the centroid
    double lowShare = 0;     // energy share below 250 Hz
    double highShare = 0;    // energy share above 4 kHz
    double attackMs = 0;     // onset to the 1 ms envelope's peak
    double decayMs = 0;      // Schroeder: time for the backward energy to fall by 20 dB, × 3
    double tailShare = 0;    // energy share later than 80 ms after the onset
    double tailFlatness = 0; // spectral flatness of that tail
    double levelDb = 0;      // peak level of the first 80 ms, dBFS
};

inline void fft(std::vector<std::complex<double>>& a)
{
    const std::size_t n = a.size();
    for (std::size_t i = 1, j = 0; i < n; ++i)
    {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1)
    {
        const double angle = -2.0 * 3.14159265358979323846 / double(len);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (std::size_t i = 0; i < n; i += len)
        {
            std::complex<double> w(1.0);
            for (std::size_t k = 0; k < len / 2; ++k)
            {
                const auto u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
}

// Power spectrum summed over Hann-windowed frames of 2048 with hop 512, covering [from, to). The frames
// start before `from` (reading zeros there), so every sample of the range weighs the same: frames that
// started at `from` would fade in the first milliseconds, where an impact has most of its energy.
inline std::vector<double> powerSpectrum(const std::vector<double>& x, std::size_t from, std::size_t to)
{
    constexpr std::size_t n = 2048, hop = 512;
    std::vector<double> power(n / 2 + 1, 0.0);
    to = std::min(to, x.size());
    if (from >= to)
        return power;
    std::vector<std::complex<double>> frame(n);
    for (long start = long(from) - long(n - hop); start < long(to); start += long(hop))
    {
        for (std::size_t i = 0; i < n; ++i)
        {
            const long k = start + long(i);
            const double w = 0.5 - 0.5 * std::cos(2.0 * 3.14159265358979323846 * double(i) / double(n));
            frame[i] = k >= long(from) && k < long(to) ? x[std::size_t(k)] * w : 0.0;
        }
        fft(frame);
        for (std::size_t b = 0; b <= n / 2; ++b)
            power[b] += std::norm(frame[b]);
    }
    return power;
}

inline double binHz(std::size_t bin, double rate)
{
    return double(bin) * rate / 2048.0;
}

inline double centroidOf(const std::vector<double>& p, double rate)
{
    double num = 0, den = 0;
    for (std::size_t b = 1; b < p.size(); ++b)
    {
        num += binHz(b, rate) * p[b];
        den += p[b];
    }
    return den > 0 ? num / den : 0.0;
}

// `mono` is the take (channels averaged); `onsetFrame` where its impact starts.
inline Descriptors describe(const std::vector<double>& mono, double rate, std::size_t onsetFrame)
{
    Descriptors d;
    const std::size_t window = std::size_t(rate * 0.08);
    const std::size_t impactEnd = std::min(mono.size(), onsetFrame + window);

    const auto whole = powerSpectrum(mono, onsetFrame, mono.size());
    const auto impact = powerSpectrum(mono, onsetFrame, impactEnd);
    d.centroid = centroidOf(whole, rate);
    d.centroid80 = centroidOf(impact, rate);
    const double total = std::accumulate(whole.begin() + 1, whole.end(), 0.0);
    double running = 0, low = 0, high = 0;
    d.rolloff = 0;
    for (std::size_t b = 1; b < whole.size(); ++b)
    {
        running += whole[b];
        if (d.rolloff == 0 && running >= 0.85 * total)
            d.rolloff = binHz(b, rate);
        if (binHz(b, rate) < 250)
            low += whole[b];
        if (binHz(b, rate) > 4000)
            high += whole[b];
    }
    d.lowShare = total > 0 ? low / total : 0;
    double variance = 0;
    for (std::size_t b = 1; b < whole.size(); ++b)
        variance += (binHz(b, rate) - d.centroid) * (binHz(b, rate) - d.centroid) * whole[b];
    d.spread = total > 0 ? std::sqrt(variance / total) : 0;
    d.highShare = total > 0 ? high / total : 0;

    // 1 ms RMS envelope for the attack.
    const std::size_t ms = std::max<std::size_t>(1, std::size_t(rate * 0.001));
    double best = -1;
    std::size_t bestAt = onsetFrame;
    double peak80 = 0;
    for (std::size_t start = onsetFrame; start + ms <= impactEnd; start += ms / 2 + 1)
    {
        double e = 0;
        for (std::size_t i = start; i < start + ms; ++i)
            e += mono[i] * mono[i];
        if (e > best)
        {
            best = e;
            bestAt = start;
        }
    }
    for (std::size_t i = onsetFrame; i < impactEnd; ++i)
        peak80 = std::max(peak80, std::abs(mono[i]));
    d.attackMs = 1000.0 * double(bestAt - onsetFrame) / rate + 0.5;
    d.levelDb = 20.0 * std::log10(std::max(peak80, 1e-9));

    // Schroeder backward integration from the envelope peak.
    std::vector<double> backward(mono.size() + 1, 0.0);
    for (std::size_t i = mono.size(); i-- > 0;)
        backward[i] = backward[i + 1] + mono[i] * mono[i];
    const double e0 = backward[bestAt];
    std::size_t at20 = mono.size();
    for (std::size_t i = bestAt; i < mono.size(); ++i)
        if (backward[i] <= e0 * 0.01)
        {
            at20 = i;
            break;
        }
    d.decayMs = 3000.0 * double(at20 - bestAt) / rate;

    const double afterOnset = backward[std::min(onsetFrame, mono.size())];
    const double afterWindow = backward[impactEnd];
    d.tailShare = afterOnset > 0 ? afterWindow / afterOnset : 0;

    const auto tail = powerSpectrum(mono, impactEnd, mono.size());
    double logSum = 0, sum = 0;
    std::size_t bins = 0;
    for (std::size_t b = 1; b < tail.size(); ++b)
    {
        if (binHz(b, rate) < 100 || binHz(b, rate) > 16000)
            continue;
        logSum += std::log(tail[b] + 1e-30);
        sum += tail[b];
        ++bins;
    }
    d.tailFlatness = sum > 0 ? std::exp(logSum / double(bins)) / (sum / double(bins)) : 0;
    return d;
}

// The classifier's feature vector: log-frequencies, shares and the analysis' timbre features
// (bright, attack, rustle), nothing that measures loudness.
inline std::vector<double> classifierVector(const Descriptors& d, double bright, double attack, double rustle)
{
    return {std::log(d.centroid),
            std::log(d.centroid80),
            std::log(d.rolloff),
            std::log(d.spread),
            d.lowShare,
            d.highShare,
            std::log(d.attackMs),
            std::log(d.decayMs),
            d.tailShare,
            std::log(d.tailFlatness + 1e-6),
            bright,
            attack,
            rustle};
}

// Leave-one-out nearest neighbour on z-scored vectors; returns the share classified correctly.
inline double leaveOneOutScore(const std::vector<std::vector<double>>& vectors,
                               const std::vector<int>& labels, std::vector<int>* predicted = nullptr)
{
    const std::size_t n = vectors.size(), dims = vectors.empty() ? 0 : vectors[0].size();
    std::vector<double> mean(dims, 0), sd(dims, 0);
    for (const auto& v : vectors)
        for (std::size_t k = 0; k < dims; ++k)
            mean[k] += v[k] / double(n);
    for (const auto& v : vectors)
        for (std::size_t k = 0; k < dims; ++k)
            sd[k] += (v[k] - mean[k]) * (v[k] - mean[k]) / double(n);
    for (auto& s : sd)
        s = std::sqrt(s) + 1e-12;
    int correct = 0;
    for (std::size_t i = 0; i < n; ++i)
    {
        double best = 1e300;
        int label = -1;
        for (std::size_t j = 0; j < n; ++j)
        {
            if (i == j)
                continue;
            double dist = 0;
            for (std::size_t k = 0; k < dims; ++k)
            {
                const double diff = (vectors[i][k] - vectors[j][k]) / sd[k];
                dist += diff * diff;
            }
            if (dist < best)
            {
                best = dist;
                label = labels[j];
            }
        }
        if (predicted)
            predicted->push_back(label);
        correct += label == labels[i] ? 1 : 0;
    }
    return n ? double(correct) / double(n) : 0.0;
}

// The per-surface means that the expected orderings compare, indexed dirt, grass, gravel, mud, sand, snow,
// stone, water, wood.
struct SurfaceMeans
{
    std::array<double, 9> centroid{};
    std::array<double, 9> lowShare{};
    std::array<double, 9> tailShare{};
};

// One expected ordering of surface means: `smaller` must lie below `larger`.
struct Ordering
{
    const char* name;
    double smaller;
    double larger;
};

// The orderings a credible bank shows: centroid mud/dirt < wood < sand/grass < stone/snow/water < gravel,
// the most low end on mud and dirt, the longest tails on water, snow, gravel and grass.
inline std::array<Ordering, 6> surfaceOrderings(const SurfaceMeans& m)
{
    enum
    {
        dirt,
        grass,
        gravel,
        mud,
        sand,
        snow,
        stone,
        water,
        wood
    };
    auto extreme = [](const std::array<double, 9>& v, std::initializer_list<int> group, bool highest)
    {
        double x = highest ? -1e300 : 1e300;
        for (int g : group)
            x = highest ? std::max(x, v[std::size_t(g)]) : std::min(x, v[std::size_t(g)]);
        return x;
    };
    const auto& c = m.centroid;
    return {{
        {"centroid mud/dirt < wood", extreme(c, {mud, dirt}, true), c[wood]},
        {"centroid wood < sand/grass", c[wood], extreme(c, {sand, grass}, false)},
        {"centroid sand/grass < stone/snow/water", extreme(c, {sand, grass}, true),
         extreme(c, {stone, snow, water}, false)},
        {"centroid stone/snow/water < gravel", extreme(c, {stone, snow, water}, true), c[gravel]},
        {"low share others < mud/dirt",
         extreme(m.lowShare, {grass, gravel, sand, snow, stone, water, wood}, true),
         extreme(m.lowShare, {mud, dirt}, false)},
        {"tail share others < water/snow/gravel/grass",
         extreme(m.tailShare, {dirt, mud, sand, stone, wood}, true),
         extreme(m.tailShare, {water, snow, gravel, grass}, false)},
    }};
}

} // namespace bankdesc
