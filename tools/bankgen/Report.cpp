#include "Report.h"

#include "Descriptors.h"
#include "Surface.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace bankgen
{
namespace
{
struct Decoded
{
    std::vector<std::vector<double>> channels;
    double rate = 0;
};

Decoded decodeWav(const Bytes& b)
{
    Decoded d;
    int channels = 0, bits = 0;
    std::size_t pos = 12;
    auto u32 = [&](std::size_t p)
    {
        return std::uint32_t(b[p]) | std::uint32_t(b[p + 1]) << 8 | std::uint32_t(b[p + 2]) << 16 |
               std::uint32_t(b[p + 3]) << 24;
    };
    while (pos + 8 <= b.size())
    {
        const std::uint32_t size = u32(pos + 4);
        if (std::memcmp(&b[pos], "fmt ", 4) == 0)
        {
            channels = b[pos + 10] | b[pos + 11] << 8;
            d.rate = u32(pos + 12);
            bits = b[pos + 22] | b[pos + 23] << 8;
        }
        else if (std::memcmp(&b[pos], "data", 4) == 0)
        {
            const int bytes = bits / 8;
            const std::size_t frames = size / std::size_t(bytes * channels);
            d.channels.assign(std::size_t(channels), std::vector<double>(frames));
            for (std::size_t f = 0; f < frames; ++f)
                for (int c = 0; c < channels; ++c)
                {
                    const std::size_t p =
                        pos + 8 + (f * std::size_t(channels) + std::size_t(c)) * std::size_t(bytes);
                    std::int32_t v =
                        bytes == 2
                            ? std::int16_t(b[p] | b[p + 1] << 8)
                            : std::int32_t(std::uint32_t(b[p] << 8 | b[p + 1] << 16 | b[p + 2] << 24)) >> 8;
                    d.channels[std::size_t(c)][f] = v / (bytes == 2 ? 32768.0 : 8388608.0);
                }
        }
        pos += 8 + size + (size & 1);
    }
    return d;
}

// The analysis' onset and features, restated here so the generator can be tuned without the app.
struct Features
{
    double onset, strength, bright, low, attack, tail, rustle;
};

Features analysePreview(const Decoded& d)
{
    const double R = d.rate;
    const std::size_t L = d.channels[0].size();
    std::size_t a = std::size_t(std::nearbyint(R * 0.002));
    if (a < 2)
        a = 1;
    std::vector<double> env;
    for (std::size_t b = 0; b < L; b += a)
    {
        double s = 0;
        const std::size_t e = std::min(b + a, L);
        for (std::size_t i = b; i < e; ++i)
        {
            double m = 0;
            for (const auto& c : d.channels)
                m = std::max(m, std::abs(c[i]));
            s += m * m;
        }
        env.push_back(std::sqrt(s / double(e - b)));
    }
    auto sorted = env;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t n = env.size();
    const double peak = sorted.back(), noise = 4 * sorted[n / 10];
    const double threshold = std::min(std::max(noise, 0.25 * peak), 0.65 * peak);
    std::size_t block = n - 1;
    for (std::size_t i = 0; i + 1 < n; ++i)
        if (env[i] >= threshold)
        {
            block = i;
            break;
        }
    const std::size_t onsetFrame = block * a;
    const std::size_t B = std::size_t(R * 0.08), hop = std::size_t(R * 0.01);
    const double c = std::exp(-2 * kPi * 250 / R);
    std::vector<double> buckets(L / hop + 1, 0.0);
    double pk = 0, E = 0, D = 0, Low = 0, Out = 0;
    std::size_t k = 0;
    for (const auto& ch : d.channels)
    {
        double lp = 0, prev = 0;
        for (std::size_t l = 0; l < L; ++l)
        {
            const double x = ch[l];
            lp += (x - lp) * (1 - c);
            if (l >= onsetFrame && l < onsetFrame + B)
            {
                ++k;
                pk = std::max(pk, std::abs(x));
                E += x * x;
                D += (x - prev) * (x - prev);
                Low += lp * lp;
            }
            else
                Out += x * x;
            if (l >= onsetFrame)
                buckets[(l - onsetFrame) / hop] += x * x;
            prev = x;
        }
    }
    const double rms = std::sqrt(E / double(k < 2 ? 1 : k));
    Features f{};
    f.onset = double(onsetFrame) / R;
    f.strength = std::max(0.35 * pk + 0.65 * rms, 1e-9);
    f.bright = std::min(0.8 * std::sqrt(D / std::max(E, 1e-12)), 1.0);
    f.low = std::min(Low / std::max(E, 1e-12), 1.0);
    f.attack = std::clamp((pk / std::max(rms, 1e-9) - 1) / 9, 0.0, 1.0);
    double total = 0;
    for (double b : buckets)
        total += b;
    std::size_t T = 0;
    double run = 0;
    for (double b : buckets)
    {
        run += b;
        if (run >= 0.9 * total)
            break;
        ++T;
    }
    f.tail = std::min(std::log(1 + 0.08 * double(T)) / 2.833213344056216, 1.0);
    f.rustle = Out / std::max(E + Out, 1e-12);
    return f;
}
} // namespace

void printReport(const std::vector<BankEntryBytes>& entries, const std::string& tablePath)
{
    const auto& table = surfaces();
    struct Row
    {
        int surface;
        Features f;
        bankdesc::Descriptors d;
        double seconds;
    };
    std::vector<Row> rows;
    std::ofstream list;
    if (!tablePath.empty())
        list.open(tablePath);
    std::size_t offset = 0, index = 0;
    for (int s = 0; s < int(table.size()); ++s)
        for (int t = 0; t < table[size_t(s)].takes; ++t, ++index)
        {
            const auto& e = entries[index];
            const auto decoded = decodeWav(e.bytes);
            std::vector<double> mono(decoded.channels[0].size(), 0.0);
            for (const auto& c : decoded.channels)
                for (std::size_t i = 0; i < mono.size(); ++i)
                    mono[i] += c[i] / double(decoded.channels.size());
            Row row{s, analysePreview(decoded), {}, double(mono.size()) / decoded.rate};
            row.d = bankdesc::describe(mono, decoded.rate, std::size_t(row.f.onset * decoded.rate));
            rows.push_back(row);
            if (list)
                list << e.name << '\t' << offset << '\t' << e.bytes.size() << '\t' << row.f.strength << '\n';
            offset += e.bytes.size();
        }
    for (std::size_t i = offset == 0 ? 0 : index; i < entries.size(); ++i)
        if (list)
            list << entries[i].name << '\t' << offset << '\t' << entries[i].bytes.size() << "\t0\n",
                offset += entries[i].bytes.size();

    std::printf("%-8s %6s %6s | %6s %6s %6s %6s %6s | %6s %6s %6s %5s %5s %6s %6s %5s %5s %5s\n", "surface",
                "strDb", "range", "bright", "low", "attack", "tail", "rustle", "cent", "cent80", "roll",
                "lowS", "highS", "attMs", "decMs", "tailS", "flat", "len");
    std::vector<std::vector<double>> vectors;
    std::vector<int> labels;
    std::vector<double> meanCentroid(table.size()), meanLow(table.size()), meanTail(table.size());
    for (int s = 0; s < int(table.size()); ++s)
    {
        double strLo = 1e9, strHi = -1e9;
        std::array<double, 16> m{};
        int count = 0;
        for (const auto& r : rows)
        {
            if (r.surface != s)
                continue;
            const double db = 20 * std::log10(r.f.strength);
            strLo = std::min(strLo, db);
            strHi = std::max(strHi, db);
            const std::array<double, 15> v{db,          r.f.bright,    r.f.low,         r.f.attack,
                                           r.f.tail,    r.f.rustle,    r.d.centroid,    r.d.centroid80,
                                           r.d.rolloff, r.d.lowShare,  r.d.highShare,   r.d.attackMs,
                                           r.d.decayMs, r.d.tailShare, r.d.tailFlatness};
            for (size_t k = 0; k < v.size(); ++k)
                m[k] += v[k];
            m[15] += r.seconds;
            ++count;
            vectors.push_back(bankdesc::classifierVector(r.d, r.f.bright, r.f.attack, r.f.rustle));
            labels.push_back(s);
        }
        for (auto& x : m)
            x /= count;
        meanCentroid[size_t(s)] = m[6];
        meanLow[size_t(s)] = m[9];
        meanTail[size_t(s)] = m[13];
        std::printf("%-8s %6.1f %6.1f | %6.3f %6.3f %6.3f %6.3f %6.3f | %6.0f %6.0f %6.0f %5.2f %5.2f %6.1f "
                    "%6.0f %5.2f "
                    "%5.3f %5.2f\n",
                    table[size_t(s)].folder, m[0], strHi - strLo, m[1], m[2], m[3], m[4], m[5], m[6], m[7],
                    m[8], m[9], m[10], m[11], m[12], m[13], m[14], m[15]);
    }
    std::vector<int> predicted;
    const double score = bankdesc::leaveOneOutScore(vectors, labels, &predicted);
    std::printf("leave-one-out 1-NN: %.1f %%\n", 100 * score);
    for (size_t i = 0; i < labels.size(); ++i)
        if (predicted[i] != labels[i])
            std::printf("  %s -> %s\n", entries[i].name.c_str(), table[size_t(predicted[i])].folder);
}

} // namespace bankgen
