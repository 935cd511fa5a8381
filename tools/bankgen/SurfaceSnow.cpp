// Snow: crunch as dense narrow-band grain failures whose band rises with the load, over a
// 150–400 ms compression; cold snow adds stick-slip squeaks.
#include "Surface.h"

#include <cmath>

namespace bankgen
{
namespace
{
struct SnowParams
{
    double tau = 9e-3, mu = 2.0;
    double thumpLo = 80, thumpHi = 140, thumpGain = 0.25;
    double wallGain = 0.06;
    double eventRate = 300; // crunch events per second at full load
    double bandBase = 700, bandPerLoad = 9000, bandScale = 0.3;
    double crunchGain = 0.05;
    double loadLo = 0.25, loadHi = 0.42;
    double squeakGain = 0.02;
};
constexpr SnowParams P;
} // namespace

void renderSnow(const Strike& s, Prng& rng, Stereo& out)
{
    const int at = int(s.onset * kHoofRate);
    const auto force = strikeForce(s, P.tau, P.mu, kHoofRate);

    Signal body(size_t(out.frames()), 0.0);
    const std::array<Mode, 1> ground{{{rng.uniform(P.thumpLo, P.thumpHi), 0.05, P.thumpGain}}};
    modalBank(force, ground, kHoofRate, body, at);
    const std::array<Mode, 1> wall{{{rng.uniform(330, 500), 0.03, P.wallGain}}};
    modalBank(force, wall, kHoofRate, body, at);
    out.mix(body, 0, 1.0);

    // The crust breaks first: a tight burst of failures right at the contact.
    for (int g = 0; g < 8; ++g)
        addGrain(out, {s.onset + rng.uniform(0.0, 0.004), rng.uniform(1500, 4000), rng.uniform(0.0008, 0.002),
                       2.0 * P.crunchGain * s.speed * (rng.chance(0.5) ? 1 : -1), rng.bipolar() * 0.3});

    // Loading envelope: fast rise, then the pack compresses and the load eases off.
    const double load = P.loadLo + (P.loadHi - P.loadLo) * rng.uniform();
    const double rise = rng.uniform(0.005, 0.02);
    const double cold = s.character;
    const double horizon = rise + load;
    const double rate = P.eventRate * (0.6 + 0.6 * s.hardness);
    const int events = int(rate * horizon);
    for (int i = 0; i < events; ++i)
    {
        // Event times by rejection against the load envelope.
        double t = 0.0, env = 0.0;
        for (int attempt = 0; attempt < 32; ++attempt)
        {
            t = rng.uniform(0.0, horizon);
            env = t < rise ? raisedCosine(t, 2.0 * rise) : 0.4 + 0.6 * std::pow(1.0 - (t - rise) / load, 1.5);
            if (rng.uniform() < env)
                break;
        }
        const double band =
            P.bandBase + P.bandPerLoad * P.bandScale * env * (0.7 + 0.6 * s.hardness) * (0.8 + 0.4 * cold);
        // Several grains per failure: a tight, narrow-band burst.
        const double amp = P.crunchGain * s.speed * (0.5 + rng.exponential()) * (0.3 + 0.7 * env);
        const double pan = rng.bipolar() * 0.7;
        for (int g = 0; g < 3; ++g)
            addGrain(out, {s.onset + t + g * 0.0004, band * rng.jitter(1.0, 0.12), rng.uniform(0.0008, 0.002),
                           amp * (rng.chance(0.5) ? 1 : -1), pan});
    }

    // Cold snow squeaks: a few stick-slip tones of 20–60 ms.
    const int squeaks = cold > 0.5 ? rng.integer(1, 3) : 0;
    for (int i = 0; i < squeaks; ++i)
    {
        const double start = s.onset + rng.uniform(0.03, 0.2);
        const double length = rng.uniform(0.02, 0.06);
        const double f0 = rng.uniform(800, 2500);
        const double glide = rng.uniform(-0.15, 0.15);
        const double gain = P.squeakGain * std::sqrt(s.speed) * (cold - 0.4);
        const double pan = rng.bipolar() * 0.4;
        double phase = 0.0;
        for (int n = 0; n < int(length * kHoofRate); ++n)
        {
            const double t = double(n) / kHoofRate;
            const double f = f0 * (1.0 + glide * t / length);
            phase += kTwoPi * f / kHoofRate;
            // Stick-slip gives a buzzy, harmonic-rich tone.
            const double tone = std::sin(phase) + 0.4 * std::sin(2.0 * phase) + 0.2 * std::sin(3.0 * phase);
            out.add(int((start + t) * kHoofRate), gain * raisedCosine(t, length) * tone, pan);
        }
    }
}

} // namespace bankgen
