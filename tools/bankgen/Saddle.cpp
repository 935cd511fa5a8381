// Leather and tack: every movement of the control track drives stick-slip creak at its turning
// points, rustle with its speed, ring and buckle jingle at its acceleration peaks and a strap slap
// after the up-swing.
#include "Saddle.h"

#include <algorithm>
#include <cmath>

namespace bankgen
{
namespace
{
struct TackParams
{
    double creakGain = 0.5;
    std::array<Formant, 4> leather{{{180, 2.5, 1.0}, {420, 3.5, 0.8}, {950, 4.5, 0.5}, {2100, 5.5, 0.3}}};
    double rustleGain = 0.05, rustleLo = 1000, rustleHi = 8000;
    double floorGain = 0.004;
    double jingleChance = 0.55, jingleGain = 0.08;
    double slapGain = 0.25;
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
        ring = {rng.uniform(2600, 5400), rng.uniform(0.03, 0.3)};

    // Rustle: one long noise, band-limited, gated by |velocity| of the movements plus a low floor.
    Signal speed(size_t(frames), 0.0), load(size_t(frames), 0.0);
    for (const auto& m : track)
    {
        const int a = std::max(0, int((m.time - m.width) * kSaddleRate));
        const int b = std::min(frames, int((m.time + m.width) * kSaddleRate));
        for (int n = a; n < b; ++n)
        {
            const double t = double(n) / kSaddleRate - (m.time - m.width);
            // Position is a raised cosine of 2·width; speed is its derivative, load peaks at the turn.
            const double phase = kTwoPi * t / (2.0 * m.width);
            speed[size_t(n)] += m.gain * std::abs(std::sin(phase));
            load[size_t(n)] += m.gain * raisedCosine(t, 2.0 * m.width);
        }
    }
    {
        auto noise = whiteNoise(rng, frames);
        auto hp = Biquad::highPass(P.rustleLo, 0.7, kSaddleRate);
        auto lp = Biquad::lowPass(P.rustleHi, 0.7, kSaddleRate);
        for (int n = 0; n < frames; ++n)
            noise[size_t(n)] =
                lp.tick(hp.tick(noise[size_t(n)])) * (P.floorGain + P.rustleGain * speed[size_t(n)]);
        out.mix(noise, 0, 1.0);
    }

    // Creak: stick-slip on the loaded leather, through its formants.
    {
        StickSlip friction;
        friction.rateLo = 40;
        friction.rateHi = 250;
        friction.threshold = 0.35;
        friction.jitter = 0.5;
        Signal drive(static_cast<size_t>(frames), 0.0);
        for (int n = 0; n < frames; ++n)
            drive[size_t(n)] = load[size_t(n)] / 1.4;
        const auto slips = stickSlipImpulses(drive, kSaddleRate, friction, rng);
        const auto creak = formantFilter(slips, P.leather, kSaddleRate);
        out.mix(creak, 0, P.creakGain);
    }

    for (const auto& m : track)
    {
        // Jingle at the acceleration peaks (start and end of the swing).
        if (rng.chance(P.jingleChance))
        {
            const int strikes = rng.integer(1, 3);
            for (int i = 0; i < strikes; ++i)
            {
                const auto& ring = rings[size_t(rng.integer(0, int(rings.size()) - 1))];
                const double t = m.time + (rng.chance(0.5) ? -1.0 : 1.0) * m.width * rng.uniform(0.6, 0.9);
                const double amp = P.jingleGain * m.gain * rng.uniform(0.3, 1.0);
                // n = 2 and n = 3 in-plane modes: f3/f2 = (24/√10)/(6/√5).
                const double ratio = (24.0 / std::sqrt(10.0)) / (6.0 / std::sqrt(5.0));
                addGrain(out, {t, ring.f2, ring.t60, amp, 0.0});
                addGrain(out, {t, ring.f2 * ratio, ring.t60 * 0.5, 0.5 * amp, 0.0});
            }
        }
        // Strap slap after the up-swing: a soft, damped impact on leather.
        {
            Contact contact{0.3, rng.uniform(0.6, 1.4), rng.uniform(0.005, 0.02), 1.5, 8.0};
            auto force = contactForce(contact, kSaddleRate);
            auto noise = whiteNoise(rng, int(force.size()) + 200);
            auto bp = Biquad::bandPass(rng.uniform(600, 2500), 0.9, kSaddleRate);
            double peak = 1e-12;
            for (double f : force)
                peak = std::max(peak, f);
            for (size_t n = 0; n < noise.size(); ++n)
            {
                const double env =
                    n < force.size() ? force[n] / peak : std::exp(-double(n - force.size()) / 40.0);
                noise[n] = bp.tick(noise[n]) * env;
            }
            out.mix(noise, int((m.time + 0.25 * m.width) * kSaddleRate), P.slapGain * m.gain);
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
