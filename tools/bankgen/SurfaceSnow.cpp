// Snow: crunch as dense narrow-band grain failures whose band rises with the load, over a
// 150–400 ms compression; cold snow adds stick-slip squeaks.
#include "Surface.h"

#include <algorithm>
#include <cmath>

namespace bankgen
{
namespace
{
struct SnowParams
{
    double tau = 9e-3, mu = 2.0;
    double thumpLo = 80, thumpHi = 140, thumpGain = 0.12;
    double clopDb = 4.0;
    double eventRate = 600; // crunch events per second at full load
    double bandBase = 700, bandPerLoad = 9000, bandScale = 0.12;
    double crunchGain = 0.05, crustGain = 0.15, eventCap = 2.5;
    double loadLo = 0.13, loadHi = 0.22;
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
    out.mix(body, 0, 1.0);

    // Loading envelope: the load rises, the pack compresses while it eases off, and the last failures
    // die away as the hoof comes to rest.
    const double load = P.loadLo + (P.loadHi - P.loadLo) * rng.uniform();
    const double rise = rng.uniform(0.005, 0.02);
    const double settle = 0.35 * load;
    const double cold = s.character;

    // The crust breaks as the load first builds: the take's loudest failures, peaking with the rise.
    for (int g = 0; g < 12; ++g)
    {
        const double t = rise * (0.3 + 0.9 * rng.uniform());
        addGrain(out, {s.onset + t, rng.uniform(1500, 4000), rng.uniform(0.0008, 0.002),
                       P.crustGain * s.speed * raisedCosine(t, 2.0 * rise) * (rng.chance(0.5) ? 1 : -1),
                       rng.bipolar() * 0.3});
    }

    // The crunch follows the load: it peaks as the load builds, then the pack's failures thin out and
    // weaken together, exponentially, until the last crackle has died away well before the take ends.
    const double decay = std::min(0.5, 1.9 * (load + settle));
    const double horizon = rise + decay;
    auto loadAt = [&](double t) { return attackDecay(t, rise, decay); };
    const double rate = P.eventRate * (0.6 + 0.6 * s.hardness);
    const int events = int(rate * (0.5 * rise + decay / 6.9));
    for (int i = 0; i < events; ++i)
    {
        // Event times by rejection against the load envelope.
        double t = 0.0, env = 0.0;
        for (int attempt = 0; attempt < 64; ++attempt)
        {
            t = rng.uniform(0.0, horizon);
            env = loadAt(t);
            if (rng.uniform() < env)
                break;
        }
        const double band = P.bandBase + P.bandPerLoad * P.bandScale * std::pow(env, 0.3) *
                                             (0.85 + 0.3 * s.hardness) * (0.9 + 0.2 * cold);
        // Several grains per failure: a tight, narrow-band burst, unevenly spaced and detuned so that
        // the failures do not comb. Amplitude ∝ √load, so the crunch's level falls at the rate of its
        // density.
        const double amp =
            P.crunchGain * s.speed * (0.5 + std::min(rng.exponential(), P.eventCap)) * std::sqrt(env);
        const double pan = rng.bipolar() * 0.7;
        double grainAt = s.onset + t;
        for (int g = 0; g < 3; ++g)
        {
            addGrain(out, {grainAt, band * rng.jitter(1.0, 0.06), rng.uniform(0.0008, 0.002),
                           amp * rng.uniform(0.6, 1.0) * (rng.chance(0.5) ? 1 : -1), pan});
            grainAt += rng.uniform(0.0002, 0.0009);
        }
    }

    // Cold snow squeaks: a few stick-slip tones of 20–60 ms.
    const int squeaks = cold > 0.5 ? rng.integer(1, 3) : 0;
    for (int i = 0; i < squeaks; ++i)
    {
        const double start = s.onset + rng.uniform(0.03, 0.15);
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
    addClop(out, s, P.tau, P.clopDb, rng);
}

} // namespace bankgen
