/*
 * Decodes the finished WAV entries back into samples, measures each take and prints the figures to
 * standard output, with two optional tab-separated files. Every take becomes one row holding its
 * features, descriptors, hit figures and clop figures; the tables, limit checks and classifier
 * then work from those rows alone. Takes are matched to surfaces purely by position, so the
 * entries must begin with the takes in the order and number that the surface table gives. The same
 * order carries through to the classifier's labels, which is how a misplaced take finds its name
 * again.
 */
#include "Report.h"

#include "ClopFigures.h"
#include "Descriptors.h"
#include "HitFigures.h"
#include "Surface.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace bankgen
{
namespace
{
// Samples are stored per channel as channels[c][frame], scaled so that full scale is ±1. Without a
// data chunk, channels stays empty, and the callers here read channels[0] without checking.
struct Decoded
{
    std::vector<std::vector<double>> channels;
    double rate = 0;
};

// Walks the chunks of a little-endian RIFF file. The fmt chunk has to come before data, because
// the sample width and channel count read from it size the frames.
Decoded decodeWav(const Bytes& b)
{
    Decoded d;
    int channels = 0, bits = 0;
    // The first 12 bytes are the RIFF id, the file size and the WAVE id; chunks start after them.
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
            // Offsets count from the chunk's id: 8 bytes of id and size, then 2 of format tag, put
            // the channel count at 10, the rate at 12 and the bits per sample at 22.
            channels = b[pos + 10] | b[pos + 11] << 8;
            d.rate = u32(pos + 12);
            bits = b[pos + 22] | b[pos + 23] << 8;
        }
        else if (std::memcmp(&b[pos], "data", 4) == 0)
        {
            const int bytes = bits / 8;
            // Whole frames only, as the integer division drops a partial one: 1003 bytes of 16-bit
            // stereo give 250 frames.
            const std::size_t frames = size / std::size_t(bytes * channels);
            d.channels.assign(std::size_t(channels), std::vector<double>(frames));
            for (std::size_t f = 0; f < frames; ++f)
                for (int c = 0; c < channels; ++c)
                {
                    const std::size_t p =
                        pos + 8 + (f * std::size_t(channels) + std::size_t(c)) * std::size_t(bytes);
                    // Two-byte samples are sign-extended through int16. Any other width is read as
                    // 24-bit: the three bytes fill the top of a 32-bit word, and the shift down by
                    // 8 carries the sign. Bytes 00 00 80 become 0x80000000, then −8388608, which
                    // scales to −1.0.
                    std::int32_t v =
                        bytes == 2
                            ? std::int16_t(b[p] | b[p + 1] << 8)
                            : std::int32_t(std::uint32_t(b[p] << 8 | b[p + 1] << 16 | b[p + 2] << 24)) >> 8;
                    d.channels[std::size_t(c)][f] = v / (bytes == 2 ? 32768.0 : 8388608.0);
                }
        }
        // RIFF pads chunks to an even length without counting the pad byte in the size: a 5-byte
        // chunk advances by 8 + 5 + 1 = 14.
        pos += 8 + size + (size & 1);
    }
    return d;
}

// The analysis' onset and features, restated here so the generator can be tuned without the app.
struct Features
{
    // Onset is in seconds. Strength is linear and at least 1e-9, so its logarithm can be taken
    // later; the other five lie between 0 and 1.
    double onset, strength, bright, low, attack, tail, rustle;
};

// Works in two passes: a block envelope finds the onset, then one run over the samples gathers
// energies inside and outside the 80 ms after it. Needs at least one channel with at least one
// frame, and channels of equal length.
Features analysePreview(const Decoded& d)
{
    const double R = d.rate;
    const std::size_t L = d.channels[0].size();
    // Envelope blocks last about 2 ms, 96 frames at 48 kHz. A rounded length below two falls back
    // to single frames.
    std::size_t a = std::size_t(std::nearbyint(R * 0.002));
    if (a < 2)
        a = 1;
    std::vector<double> env;
    for (std::size_t b = 0; b < L; b += a)
    {
        // RMS over the loudest channel at each frame, so a hit on one side counts fully instead of
        // being averaged down. The last block may be short, hence the division by its real length.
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
    // The quiet level is the envelope's 10th percentile, times 4. The threshold is at least a
    // quarter of the peak and at most 0.65 of it: with peak 1.0, a percentile of 0.02 gives 0.25,
    // while 0.3 would give 1.2 and is cut to 0.65. That cap guarantees that some block reaches it.
    const double peak = sorted.back(), noise = 4 * sorted[n / 10];
    const double threshold = std::min(std::max(noise, 0.25 * peak), 0.65 * peak);
    // The search leaves out the last block, which is the answer when no earlier one reaches the
    // threshold.
    std::size_t block = n - 1;
    for (std::size_t i = 0; i + 1 < n; ++i)
        if (env[i] >= threshold)
        {
            block = i;
            break;
        }
    const std::size_t onsetFrame = block * a;
    const std::size_t B = std::size_t(R * 0.08), hop = std::size_t(R * 0.01);
    // Coefficient of a one-pole low-pass at 250 Hz, used for the low-frequency energy.
    const double c = std::exp(-2 * kPi * 250 / R);
    // Energy per 10 ms from the onset on. The extra bucket takes the remainder when the length is
    // not a multiple of the hop.
    std::vector<double> buckets(L / hop + 1, 0.0);
    double pk = 0, E = 0, D = 0, Low = 0, Out = 0;
    std::size_t k = 0;
    for (const auto& ch : d.channels)
    {
        // Filter and previous sample restart for each channel but run from its first frame, so
        // both already hold the true signal history when the window opens at the onset.
        double lp = 0, prev = 0;
        for (std::size_t l = 0; l < L; ++l)
        {
            const double x = ch[l];
            lp += (x - lp) * (1 - c);
            if (l >= onsetFrame && l < onsetFrame + B)
            {
                // Counts samples over all channels, which makes the RMS below a mean per channel
                // sample rather than a sum across channels.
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
    // The RMS of sample-to-sample differences relative to that of the signal grows with frequency.
    // The floors under E here and below keep a silent take from dividing by zero.
    f.bright = std::min(0.8 * std::sqrt(D / std::max(E, 1e-12)), 1.0);
    f.low = std::min(Low / std::max(E, 1e-12), 1.0);
    // Crest factor mapped to 0–1: a peak equal to the RMS gives 0, ten times the RMS gives 1, and
    // 5.5 times gives 0.5.
    f.attack = std::clamp((pk / std::max(rms, 1e-9) - 1) / 9, 0.0, 1.0);
    double total = 0;
    for (double b : buckets)
        total += b;
    // T is the index of the bucket in which the running energy reaches 90 % of the total. For
    // buckets 6, 3, 1 the sum reaches 9 of 10 in the second, so T is 1. Silence stops at once with
    // T = 0.
    std::size_t T = 0;
    double run = 0;
    for (double b : buckets)
    {
        run += b;
        if (run >= 0.9 * total)
            break;
        ++T;
    }
    // Logarithmic in time, so short tails are told apart more finely than long ones. It reaches 1
    // at T = 200, two seconds, where 1 + 0.08 × 200 = 17 and the divisor equals ln 17.
    f.tail = std::min(std::log(1 + 0.08 * double(T)) / 2.833213344056216, 1.0);
    f.rustle = Out / std::max(E + Out, 1e-12);
    return f;
}

// The clop figures as surface medians against their limits, and the median 1/6-octave profiles (with the
// real hoof's) as a table for drawing.
template <typename Row> void printClopFigures(const std::vector<Row>& rows, const std::string& profilePath)
{
    using namespace bankdesc;
    // The row type is a template parameter because it is local to printReport; only its surface
    // and clop members are used here.
    const auto& table = surfaces();
    struct Median
    {
        double strongest, s250, s500, below, above, first3, half, decay;
        std::array<double, kBandCount> profile;
    };
    std::vector<Median> medians;
    for (int s = 0; s < int(table.size()); ++s)
    {
        std::vector<double> v[8];
        std::array<std::vector<double>, kBandCount> bands;
        for (const auto& r : rows)
        {
            if (r.surface != s)
                continue;
            const auto& c = r.clop;
            // The order here is the order in which the medians are taken out of v below; change
            // both together.
            const double values[8] = {
                double(c.strongestBand), c.share250to500, c.share500to1000, c.shareBelow250,
                c.shareAbove2k,          c.highFirst3ms,  c.highHalfMs,     c.decay40Ms};
            for (int k = 0; k < 8; ++k)
                v[k].push_back(values[k]);
            for (int k = 0; k < kBandCount; ++k)
                bands[size_t(k)].push_back(c.bandDb[size_t(k)]);
        }
        Median m{};
        m.strongest = medianOf(v[0]);
        m.s250 = medianOf(v[1]);
        m.s500 = medianOf(v[2]);
        m.below = medianOf(v[3]);
        m.above = medianOf(v[4]);
        m.first3 = medianOf(v[5]);
        m.half = medianOf(v[6]);
        m.decay = medianOf(v[7]);
        for (int k = 0; k < kBandCount; ++k)
            m.profile[size_t(k)] = medianOf(bands[size_t(k)]);
        medians.push_back(m);
    }

    std::printf(
        "\nfirst 150 ms from the onset, surface medians (a figure that misses its limit is marked *)\n");
    std::printf("| figure |");
    for (const auto& info : table)
        std::printf(" %s |", info.folder);
    std::printf("\n|---|");
    for (size_t s = 0; s < table.size(); ++s)
        std::printf("---|");
    std::printf("\n");
    // Prints one table row. `value` picks the figure from a surface's medians and `ok` tests it
    // against that surface's limits, so kClopLimits must hold an entry for every surface, in table
    // order. Both are generic because each lambda has its own type.
    auto line = [&](const char* name, const char* format, auto value, auto ok)
    {
        std::printf("| %s |", name);
        for (size_t s = 0; s < table.size(); ++s)
        {
            char text[32];
            std::snprintf(text, sizeof text, format, value(medians[s]));
            std::printf(" %s%s |", text, ok(s, medians[s]) ? "" : " *");
        }
        std::printf("\n");
    };
    // The median band index is a double and may be fractional, so the frequency is computed from
    // band 0 at six bands per octave: index 6 is twice band 0, index 3 is √2 times it.
    line(
        "strongest band Hz", "%.0f",
        [](const Median& m) { return bandCentreHz(0) * std::pow(2.0, m.strongest / 6.0); },
        [](size_t s, const Median& m)
        {
            const auto& l = kClopLimits[s];
            // A negative lower bound means that the surface has no limit on its strongest band.
            return l.strongestLo < 0 || (m.strongest >= l.strongestLo && m.strongest <= l.strongestHi);
        });
    line(
        "share 500–1000 Hz", "%.2f", [](const Median& m) { return m.s500; },
        [](size_t s, const Median& m) { return m.s500 >= kClopLimits[s].min500to1000; });
    line(
        "share 250–500 Hz", "%.2f", [](const Median& m) { return m.s250; },
        [](size_t s, const Median& m) { return m.s250 <= kClopLimits[s].max250to500; });
    line(
        "share < 250 Hz", "%.2f", [](const Median& m) { return m.below; },
        [](size_t s, const Median& m) { return m.below <= kClopLimits[s].maxBelow250; });
    line(
        "share > 2 kHz", "%.3f", [](const Median& m) { return m.above; },
        [](size_t s, const Median& m) { return m.above <= kClopLimits[s].maxAbove2k; });
    // Surfaces without timedBite pass this row and the next whatever their figure.
    line(
        "> 2 kHz in first 3 ms", "%.3f", [](const Median& m) { return m.first3; },
        [](size_t s, const Median& m) { return !kClopLimits[s].timedBite || m.first3 <= kMaxHighFirst3ms; });
    line(
        "> 2 kHz half by ms", "%.1f", [](const Median& m) { return m.half; },
        [](size_t s, const Median& m) { return !kClopLimits[s].timedBite || m.half >= kMinHighHalfMs; });
    line(
        "envelope −40 dB ms", "%.0f", [](const Median& m) { return m.decay; },
        [](size_t s, const Median& m)
        {
            const auto& l = kClopLimits[s];
            // An upper bound of 0 switches the decay check off for the surface.
            return l.decay40Hi == 0 || (m.decay >= l.decay40Lo && m.decay <= l.decay40Hi);
        });
    for (size_t s = 0; s < table.size(); ++s)
    {
        // Keeps the deviation of largest magnitude together with its sign, so the printed figure
        // tells whether the surface lies above or below the real hoof. Deviations of −4 and +3 dB
        // report −4.
        double worst = 0;
        int at = 0;
        for (int k = kProfileBandLo; k <= kProfileBandHi; ++k)
            for (const auto& real : kRealHoofProfile)
                if (real.band == k && std::abs(medians[s].profile[size_t(k)] - real.db) > std::abs(worst))
                {
                    worst = medians[s].profile[size_t(k)] - real.db;
                    at = k;
                }
        std::printf("%-7s median profile against the real hoof, 420 Hz–2.4 kHz: worst %+.1f dB at %.0f Hz\n",
                    table[s].folder, worst, bandCentreHz(at));
    }

    if (profilePath.empty())
        return;
    std::ofstream out(profilePath);
    out << "band_hz\treal";
    for (const auto& info : table)
        out << '\t' << info.folder;
    out << '\n';
    for (int k = 0; k < kBandCount; ++k)
    {
        out << bandCentreHz(k) << '\t';
        // Bands without a real-hoof value get nan, so each line keeps its column count and a plot
        // shows a gap rather than a false zero.
        bool measured = false;
        for (const auto& real : kRealHoofProfile)
            if (real.band == k)
            {
                out << real.db;
                measured = true;
            }
        if (!measured)
            out << "nan";
        for (const auto& m : medians)
            out << '\t' << m.profile[size_t(k)];
        out << '\n';
    }
}
} // namespace

void printReport(const std::vector<BankEntryBytes>& entries, const std::string& tablePath,
                 const std::string& profilePath)
{
    const auto& table = surfaces();
    struct Row
    {
        // Members are filled by position below, so their order matters.
        int surface;
        Features f;
        bankdesc::Descriptors d;
        double seconds;
        bankdesc::HitFigures h;
        bankdesc::ClopFigures clop;
    };
    std::vector<Row> rows;
    std::ofstream list;
    // With an empty path the stream stays closed and no file is written.
    if (!tablePath.empty())
        list.open(tablePath);
    // `index` follows the entries while s and t walk the surface table; `offset` is the running
    // sum of the entry sizes, so entries of 1000 and 500 bytes start at 0 and 1000.
    std::size_t offset = 0, index = 0;
    for (int s = 0; s < int(table.size()); ++s)
        for (int t = 0; t < table[size_t(s)].takes; ++t, ++index)
        {
            const auto& e = entries[index];
            const auto decoded = decodeWav(e.bytes);
            // The descriptors and figures work on the mean of the channels, whereas analysePreview
            // sees each channel separately.
            std::vector<double> mono(decoded.channels[0].size(), 0.0);
            for (const auto& c : decoded.channels)
                for (std::size_t i = 0; i < mono.size(); ++i)
                    mono[i] += c[i] / double(decoded.channels.size());
            Row row{s,
                    analysePreview(decoded),
                    {},
                    double(mono.size()) / decoded.rate,
                    bankdesc::hitFigures(mono, decoded.rate),
                    bankdesc::clopFigures(mono, decoded.rate)};
            // Filled in after the row is built, since describe needs the onset that analysePreview
            // has just found.
            row.d = bankdesc::describe(mono, decoded.rate, std::size_t(row.f.onset * decoded.rate));
            rows.push_back(row);
            if (list)
                list << e.name << '\t' << offset << '\t' << e.bytes.size() << '\t' << row.f.strength << '\t'
                     << row.d.attackMs << '\t' << row.d.centroid << '\t' << row.d.lowShare << '\t'
                     << row.d.tailShare << '\t' << row.d.decayMs << '\n';
            offset += e.bytes.size();
        }
    // Entries after the takes are listed but not measured: their strength is written as 0 and the
    // descriptor columns are left out. Offsets continue from the last take.
    for (std::size_t i = offset == 0 ? 0 : index; i < entries.size(); ++i)
        if (list)
            list << entries[i].name << '\t' << offset << '\t' << entries[i].bytes.size() << "\t0\n",
                offset += entries[i].bytes.size();

    // One column per descriptor; the table below gives each surface's mean and range (min–max).
    struct Column
    {
        const char* name;
        const char* format;
    };
    // Each position here belongs to the same position in valuesOf, and the column constants
    // further down index both. Inserting a column means updating all of them.
    static constexpr std::array<Column, 19> columns{{{"strength dB", "%.1f"},
                                                     {"bright", "%.3f"},
                                                     {"low", "%.3f"},
                                                     {"attack", "%.3f"},
                                                     {"tail", "%.3f"},
                                                     {"rustle", "%.3f"},
                                                     {"centroid Hz", "%.0f"},
                                                     {"centroid 80 ms Hz", "%.0f"},
                                                     {"roll-off 85 % Hz", "%.0f"},
                                                     {"share < 250 Hz", "%.2f"},
                                                     {"share > 4 kHz", "%.2f"},
                                                     {"attack ms", "%.1f"},
                                                     {"decay ms", "%.0f"},
                                                     {"tail share", "%.2f"},
                                                     {"tail flatness", "%.3f"},
                                                     {"length s", "%.2f"},
                                                     {"share 250–1000 Hz, 150 ms", "%.2f"},
                                                     {"share < 125 Hz, 150 ms", "%.2f"},
                                                     {"tonality dB, 80 ms", "%.1f"}}};
    auto valuesOf = [](const Row& r)
    {
        // Strength is turned into decibels here, so its mean is a mean of levels, and the maximum
        // minus the minimum is directly a range in dB.
        return std::array<double, 19>{20 * std::log10(r.f.strength),
                                      r.f.bright,
                                      r.f.low,
                                      r.f.attack,
                                      r.f.tail,
                                      r.f.rustle,
                                      r.d.centroid,
                                      r.d.centroid80,
                                      r.d.rolloff,
                                      r.d.lowShare,
                                      r.d.highShare,
                                      r.d.attackMs,
                                      r.d.decayMs,
                                      r.d.tailShare,
                                      r.d.tailFlatness,
                                      r.seconds,
                                      r.h.clopShare,
                                      r.h.subShare,
                                      r.h.tonalityDb};
    };

    std::vector<std::vector<double>> vectors;
    std::vector<int> labels;
    // The means start at zero because the vector value-initialises its arrays; the extremes start
    // beyond any real figure so that the first take replaces them.
    std::vector<std::array<double, 19>> mean(table.size()), lo(table.size()), hi(table.size());
    for (int s = 0; s < int(table.size()); ++s)
    {
        auto& m = mean[size_t(s)];
        lo[size_t(s)].fill(1e300);
        hi[size_t(s)].fill(-1e300);
        int count = 0;
        for (const auto& r : rows)
        {
            if (r.surface != s)
                continue;
            const auto v = valuesOf(r);
            for (size_t k = 0; k < v.size(); ++k)
            {
                m[k] += v[k];
                lo[size_t(s)][k] = std::min(lo[size_t(s)][k], v[k]);
                hi[size_t(s)][k] = std::max(hi[size_t(s)][k], v[k]);
            }
            ++count;
            // The rows are already grouped by surface, so this nested loop visits them in their
            // original order and vectors[i] and labels[i] still belong to entries[i]. The list of
            // misplaced takes depends on that.
            vectors.push_back(bankdesc::classifierVector(r.d, r.f.bright, r.f.attack, r.f.rustle));
            labels.push_back(s);
        }
        for (auto& x : m)
            x /= count;
    }

    // A Markdown table, descriptors down, surfaces across: "mean (min–max)".
    std::printf("| descriptor |");
    for (const auto& info : table)
        std::printf(" %s |", info.folder);
    std::printf("\n|---|");
    for (size_t s = 0; s < table.size(); ++s)
        std::printf("---|");
    std::printf("\n");
    for (size_t k = 0; k < columns.size(); ++k)
    {
        std::printf("| %s |", columns[k].name);
        for (size_t s = 0; s < table.size(); ++s)
        {
            char m[32], a[32], b[32];
            std::snprintf(m, sizeof m, columns[k].format, mean[s][k]);
            std::snprintf(a, sizeof a, columns[k].format, lo[s][k]);
            std::snprintf(b, sizeof b, columns[k].format, hi[s][k]);
            std::printf(" %s (%s–%s) |", m, a, b);
        }
        std::printf("\n");
    }
    std::printf("strength range dB:");
    // Column 0 is the strength: a loudest take at −12 dB and a quietest at −18 dB print 6.0.
    for (size_t s = 0; s < table.size(); ++s)
        std::printf(" %s %.1f", table[s].folder, hi[s][0] - lo[s][0]);
    std::printf("\n");

    // The clop figures against their limits: surface mean of the 250–1000 Hz share, worst take otherwise.
    constexpr size_t clopColumn = 16, subColumn = 17, tonalColumn = 18;
    for (size_t s = 0; s < table.size() && s < 9; ++s)
        std::printf(
            "%-7s clop %.2f (≥ %.2f) %s   sub-125 max %.2f (≤ %.2f) %s   tonality max %.1f dB (≤ %.0f) %s\n",
            table[s].folder, mean[s][clopColumn], bankdesc::kMinClopShare[s],
            mean[s][clopColumn] >= bankdesc::kMinClopShare[s] ? "ok" : "FAILS", hi[s][subColumn],
            bankdesc::kMaxSubShare, hi[s][subColumn] <= bankdesc::kMaxSubShare ? "ok" : "FAILS",
            hi[s][tonalColumn], bankdesc::kMaxTonalityDb,
            hi[s][tonalColumn] <= bankdesc::kMaxTonalityDb ? "ok" : "FAILS");

    // These select the descriptors' centroid, share below 250 Hz and tail share, not the similarly
    // named "low" and "tail" features in columns 2 and 4.
    constexpr size_t centroidColumn = 6, lowColumn = 9, tailColumn = 13;
    bankdesc::SurfaceMeans means;
    for (size_t s = 0; s < table.size() && s < 9; ++s)
    {
        means.centroid[s] = mean[s][centroidColumn];
        means.lowShare[s] = mean[s][lowColumn];
        means.tailShare[s] = mean[s][tailColumn];
    }
    // The comparison is strict, so two equal means fail their ordering.
    for (const auto& o : bankdesc::surfaceOrderings(means))
        std::printf("%-44s %8.3f < %8.3f  %s\n", o.name, o.smaller, o.larger,
                    o.smaller < o.larger ? "ok" : "FAILS");

    printClopFigures(rows, profilePath);

    // Receives one surface index per take, in the order of the labels, so that each wrong guess
    // can be printed as take name -> predicted surface.
    std::vector<int> predicted;
    const double score = bankdesc::leaveOneOutScore(vectors, labels, &predicted);
    std::printf("leave-one-out 1-NN: %.1f %%\n", 100 * score);
    for (size_t i = 0; i < labels.size(); ++i)
        if (predicted[i] != labels[i])
            std::printf("  %s -> %s\n", entries[i].name.c_str(), table[size_t(predicted[i])].folder);
}

} // namespace bankgen
