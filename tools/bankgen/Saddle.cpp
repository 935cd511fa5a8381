// Leather and tack: every movement of the control track drives stick-slip creak at its turning
// points, rustle with its speed, ring and buckle jingle as the swing turns and a strap slap after the
// up-swing. Each movement's sound gathers around its turn and dies away well before the next one starts,
// so the tack moves with the body between the beats and leaves the gaps before a stride quiet.
#include "Saddle.h"

#include <algorithm>
#include <cmath>

namespace bankgen
{
namespace
{
struct TackParams
{
    // Leather under load: the slips come at 40–250 per second (the creak's pitch) and ring the saddle's
    // low body formants, so the tack is heard under the hooves rather than above them.
    double creakGain = 0.9;
    std::array<Formant, 5> leather{
        {{110, 2.0, 1.0}, {220, 3.0, 0.9}, {420, 3.5, 0.6}, {900, 4.5, 0.25}, {2000, 5.5, 0.08}}};
    double rustleGain = 0.002, rustleLo = 1000, rustleHi = 8000;
    double floorGain = 0.00004; // the leather at rest: all but silent
    double jingleChance = 0.55, jingleGain = 0.005;
    double slapGain = 0.06;
    double tiltFreq = 6000, tiltDb = -12; // the top end, tilted down
    double airFreq = 7000;
};
constexpr TackParams P;

struct Section
{
    double start, end;
    double periodLo, periodHi;
    double widthLo, widthHi;
    bool alternate; // walk: two unequal movements per stride
};

std::vector<Movement> makeMovements(std::span<const Section> sections, std::uint64_t seed)
{
    Prng rng(seed);
    std::vector<Movement> track;
    double drift = 0.0;
    for (const auto& section : sections)
    {
        double t = std::max(section.start, track.empty() ? section.start : track.back().time + 0.3);
        int index = 0;
        while (t < section.end)
        {
            drift = 0.97 * drift + 0.03 * rng.bipolar(); // slow tempo drift
            const double period = 0.5 * (section.periodLo + section.periodHi) * (1.0 + 0.08 * drift) +
                                  0.5 * (section.periodHi - section.periodLo) * std::sin(t * 0.21);
            const double gainDb = rng.uniform(-3.0, 3.0) + (section.alternate && index % 2 == 1 ? -2.0 : 0.0);
            track.push_back(
                {t, rng.uniform(section.widthLo, section.widthHi), std::pow(10.0, gainDb / 20.0)});
            // ±4 % timing jitter, but never closer than 0.3 s so every movement stays its own peak.
            t += std::max(0.3, period * rng.jitter(1.0, 0.04));
            ++index;
        }
    }
    return track;
}

// A handful of steel rings and buckles with in-plane modes f_n ∝ n(n²−1)/√(n²+1).
struct Ring
{
    double f2, t60;
};

Signal renderTack(const std::vector<Movement>& track, double seconds, std::uint64_t seed)
{
    Prng rng(seed, 7);
    const int frames = int(seconds * kSaddleRate);
    Stereo out(frames, kSaddleRate);

    std::array<Ring, 4> rings{};
    for (auto& ring : rings)
        ring = {rng.uniform(2600, 5400), rng.uniform(0.03, 0.12)};

    // Rustle: one long noise, band-limited, gated by |velocity| of the movements plus a low floor.
    // `shape` is the movement's load without its gain: every movement slips the same way, and its gain
    // then sets how loud the creak is, so a soft movement still creaks rather than sticking. The rustle
    // follows the speed only while the leather is loaded, so it fades out with the movement.
    Signal speed(size_t(frames), 0.0), load(size_t(frames), 0.0), shape(size_t(frames), 0.0),
        level(size_t(frames), 0.0);
    for (const auto& m : track)
    {
        // The burst is `width` wide in all, centred on the turn.
        const double half = 0.5 * m.width;
        const int a = std::max(0, int((m.time - half) * kSaddleRate));
        const int b = std::min(frames, int((m.time + half) * kSaddleRate));
        for (int n = a; n < b; ++n)
        {
            const double t = double(n) / kSaddleRate - (m.time - half);
            // Position is a raised cosine over the width; speed is its derivative, load peaks at the turn.
            const double phase = kTwoPi * t / m.width;
            speed[size_t(n)] += m.gain * std::abs(std::sin(phase)) * raisedCosine(t, m.width);
            load[size_t(n)] += m.gain * raisedCosine(t, m.width);
            shape[size_t(n)] = std::max(shape[size_t(n)], raisedCosine(t, m.width));
            level[size_t(n)] = std::max(level[size_t(n)], m.gain);
        }
    }
    {
        auto noise = whiteNoise(rng, frames);
        auto hp = Biquad::highPass(P.rustleLo, 0.7, kSaddleRate);
        auto lp = Biquad::lowPass(P.rustleHi, 0.7, kSaddleRate);
        auto lp2 = Biquad::lowPass(0.6 * P.rustleHi, 0.7071, kSaddleRate);
        for (int n = 0; n < frames; ++n)
            noise[size_t(n)] = lp2.tick(lp.tick(hp.tick(noise[size_t(n)]))) *
                               (P.floorGain + P.rustleGain * speed[size_t(n)]);
        out.mix(noise, 0, 1.0);
    }

    // Creak: stick-slip on the loaded leather, through its formants.
    {
        StickSlip friction;
        friction.rateLo = 40;
        friction.rateHi = 250;
        // Every movement loads the leather past sticking, but only around its turn: the squared load
        // crosses the threshold within about a quarter of the width of the turning point.
        friction.jitter = 0.5;
        Signal drive(static_cast<size_t>(frames), 0.0);
        for (int n = 0; n < frames; ++n)
            drive[size_t(n)] = shape[size_t(n)] * shape[size_t(n)];
        auto slips = stickSlipImpulses(drive, kSaddleRate, friction, rng);
        for (int n = 0; n < frames; ++n)
            slips[size_t(n)] *= level[size_t(n)];
        auto creak = formantFilter(slips, P.leather, kSaddleRate);
        // Thick leather radiates little above its formants: the slips' clicks stay inside the saddle.
        auto soft = Biquad::lowPass(2500, 0.7071, kSaddleRate),
             softer = Biquad::lowPass(2500, 0.7071, kSaddleRate);
        soft.process(creak);
        softer.process(creak);
        out.mix(creak, 0, P.creakGain);
    }

    for (const auto& m : track)
    {
        const double half = 0.5 * m.width;
        // Jingle as the swing turns: the rings are thrown against the leather around the turning point.
        if (rng.chance(P.jingleChance))
        {
            const int strikes = rng.integer(1, 3);
            for (int i = 0; i < strikes; ++i)
            {
                const auto& ring = rings[size_t(rng.integer(0, int(rings.size()) - 1))];
                const double t = m.time + (rng.chance(0.5) ? -1.0 : 1.0) * half * rng.uniform(0.15, 0.4);
                const double amp = P.jingleGain * m.gain * rng.uniform(0.3, 1.0);
                // In-plane modes n = 2, 3, 4 (f_n ∝ n(n²−1)/√(n²+1)); each splits into a close doublet on a
                // worn, bent ring, and the leather damps them. Struck by a short steel-on-steel contact.
                std::array<Mode, 6> modes{};
                for (int n = 2; n <= 4; ++n)
                {
                    const double law = double(n * (n * n - 1)) / std::sqrt(double(n * n + 1));
                    const double f = ring.f2 * law / (6.0 / std::sqrt(5.0)) * rng.jitter(1.0, 0.02);
                    const double t60 = ring.t60 / double(n - 1);
                    const double g = amp / double((n - 1) * (n - 1));
                    modes[size_t(2 * (n - 2))] = {f, t60, g};
                    modes[size_t(2 * (n - 2) + 1)] = {f * rng.uniform(1.006, 1.02), 0.7 * t60, 0.6 * g};
                }
                Contact tap{0.02, rng.uniform(0.2, 0.6), rng.uniform(0.0002, 0.0004), 1.5, 0.5};
                const auto force = contactForce(tap, kSaddleRate);
                Signal ringing(size_t(0.4 * kSaddleRate), 0.0);
                modalBank(force, modes, kSaddleRate, ringing, 0);
                out.mix(ringing, int(t * kSaddleRate), 1.0);
            }
        }
        // Strap slap after the up-swing: a soft, damped impact on leather.
        {
            Contact contact{0.3, rng.uniform(0.6, 1.4), rng.uniform(0.005, 0.02), 1.5, 8.0};
            auto force = contactForce(contact, kSaddleRate);
            auto noise = whiteNoise(rng, int(force.size()) + 200);
            auto bp = Biquad::bandPass(rng.uniform(400, 1500), 0.9, kSaddleRate);
            auto lp = Biquad::lowPass(2500, 0.7071, kSaddleRate);
            double peak = 1e-12;
            for (double f : force)
                peak = std::max(peak, f);
            for (size_t n = 0; n < noise.size(); ++n)
            {
                const double env =
                    n < force.size() ? force[n] / peak : std::exp(-double(n - force.size()) / 40.0);
                noise[n] = lp.tick(bp.tick(noise[n])) * env;
            }
            out.mix(noise, int((m.time + 0.25 * half) * kSaddleRate), P.slapGain * m.gain);
        }
    }

    Signal mono(static_cast<size_t>(frames), 0.0);
    double peak = 1e-12;
    for (int n = 0; n < frames; ++n)
    {
        mono[size_t(n)] = 0.5 * (out.left[size_t(n)] + out.right[size_t(n)]);
        peak = std::max(peak, std::abs(mono[size_t(n)]));
    }
    highPassInPlace(mono, 40.0, kSaddleRate);
    // High shelf: x − (1 − g)·HP(x) leaves the low end and lowers everything above the corner by g.
    {
        auto hp = Biquad::highPass(P.tiltFreq, 0.7071, kSaddleRate);
        const double keep = std::pow(10.0, P.tiltDb / 20.0);
        for (auto& x : mono)
            x -= (1.0 - keep) * hp.tick(x);
        // and the air above the tack's highest partials, which a recording through leather never had
        auto lp1 = Biquad::lowPass(P.airFreq, 0.7071, kSaddleRate);
        auto lp2 = Biquad::lowPass(P.airFreq, 0.7071, kSaddleRate);
        for (auto& x : mono)
            x = lp2.tick(lp1.tick(x));
    }
    peak = 1e-12;
    for (double x : mono)
        peak = std::max(peak, std::abs(x));
    const double gain = 0.708 / peak;
    for (auto& x : mono)
        x *= gain;
    return mono;
}

constexpr double kGeneralSeconds = 90.5;
constexpr double kWalkSeconds = 49.0;
} // namespace

std::vector<Movement> generalMovements()
{
    const std::array<Section, 3> sections{{
        {0.4, 30.0, 0.33, 0.38, 0.12, 0.16, false},                  // trot
        {30.3, 60.0, 0.55, 0.65, 0.18, 0.25, false},                 // canter surges
        {60.3, kGeneralSeconds - 0.8, 0.46, 0.50, 0.14, 0.2, false}, // gallop
    }};
    return makeMovements(sections, 0x5add1e01ULL);
}

std::vector<Movement> walkMovements()
{
    // Two movements per 1.0–1.2 s stride.
    const std::array<Section, 1> sections{{{0.6, kWalkSeconds - 1.2, 0.5, 0.6, 0.18, 0.25, true}}};
    return makeMovements(sections, 0x5add1e02ULL);
}

Signal renderGeneralSaddle()
{
    return renderTack(generalMovements(), kGeneralSeconds, 0x7ac1e001ULL);
}

Signal renderWalkSaddle()
{
    return renderTack(walkMovements(), kWalkSeconds, 0x7ac1e002ULL);
}

} // namespace bankgen
