// Turf: a softer dirt thud, the swish of the blades as the hoof slips 18–22 ms and slides on, and
// sparse crackles of roots tearing during the slip.
#include "Surface.h"

#include <cmath>

namespace bankgen
{
namespace
{
struct GrassParams
{
    double tauLo = 8e-3, tauHi = 15e-3;
    double mu = 0.8;
    double thumpLo = 70, thumpHi = 140, thumpGain = 0.7;
    double wallGain = 0.15, tokGain = 0.05;
    double swishLo = 0.15, swishHi = 0.35; // s
    double swishBandLo = 800, swishBandHi = 1800, swishHighPass = 900, swishGain = 0.55;
    double crackleRateLo = 20, crackleRateHi = 60, crackleGain = 0.02;
};
constexpr GrassParams P;
} // namespace

void renderGrass(const Strike& s, Prng& rng, Stereo& out)
{
    const int at = int(s.onset * kHoofRate);
    const double tau = P.tauLo + (P.tauHi - P.tauLo) * rng.uniform();
    const auto force = strikeForce(s, tau, P.mu, kHoofRate);

    Signal body(size_t(out.frames()), 0.0);
    const double thump = rng.uniform(P.thumpLo, P.thumpHi);
    const std::array<Mode, 2> ground{
        {{thump, rng.uniform(0.05, 0.08), P.thumpGain}, {thump * 2.1, 0.04, 0.2 * P.thumpGain}}};
    modalBank(force, ground, kHoofRate, body, at);
    addHoofBody(body, force, at, s, P.wallGain, P.tokGain, rng);
    out.mix(body, 0, 1.0);

    // Swish: the slip (a short burst) and then the slide, as two decorrelated band-passed noises.
    const double slip = rng.uniform(0.018, 0.022);
    const double length = P.swishLo + (P.swishHi - P.swishLo) * s.character;
    const double band =
        P.swishBandLo + (P.swishBandHi - P.swishBandLo) * rng.uniform() * (0.6 + 0.4 * s.hardness);
    const int frames = int((length + 0.05) * kHoofRate);
    const double start = s.onset + rng.uniform(0.003, 0.012);
    for (int channel = 0; channel < 2; ++channel)
    {
        auto noise = whiteNoise(rng, frames);
        auto bp = Biquad::bandPass(band * (channel == 0 ? 1.0 : 1.08), 0.8, kHoofRate);
        auto hp = Biquad::highPass(P.swishHighPass, 0.7071, kHoofRate);
        auto lp = Biquad::lowPass(3000, 0.7071, kHoofRate);
        for (int n = 0; n < frames; ++n)
        {
            const double t = double(n) / kHoofRate;
            const double slipBurst = 1.2 * raisedCosine(t, slip * 2.0);
            const double shape = raisedCosine(t, length);
            const double slide = t < 0.5 * length ? std::sqrt(shape) : std::pow(shape, 0.7);
            noise[size_t(n)] = lp.tick(hp.tick(bp.tick(noise[size_t(n)]))) * (slipBurst + slide);
        }
        const double gain = P.swishGain * std::pow(s.speed, 1.1) * (0.7 + 0.6 * s.extra);
        auto& target = channel == 0 ? out.left : out.right;
        for (int n = 0; n < frames; ++n)
        {
            const int frame = int(start * kHoofRate) + n;
            if (frame < out.frames())
                target[size_t(frame)] += noise[size_t(n)] * gain;
        }
    }

    // Root-tearing crackles during the slip and slide.
    const double rate = P.crackleRateLo + (P.crackleRateHi - P.crackleRateLo) * s.extra;
    const int crackles = int(rate * length + 0.5);
    for (int i = 0; i < crackles; ++i)
    {
        const double t = start + slip + rng.uniform(0.0, length * 0.8);
        addGrain(out, {t, rng.uniform(1000, 4000), rng.uniform(0.001, 0.003),
                       P.crackleGain * s.speed * rng.exponential() * (rng.chance(0.5) ? 1 : -1),
                       rng.bipolar() * 0.6});
    }
}

} // namespace bankgen
