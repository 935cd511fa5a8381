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
    double thumpLo = 90, thumpHi = 150, thumpGain = 0.05;
    double soilLo = 300, soilHi = 900, soilShare = 2.0;
    double clopDb = 9.0;
    double swishLo = 0.28, swishHi = 0.40; // s, the brush's T60: it peaks early and fades with the load
    double swishBandLo = 1300, swishBandHi = 9000;
    double swishShare = 0.4; // energy of each channel's swish × the thud's, so every take has one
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
    addSoil(body, force, at, P.soilLo, P.soilHi, P.soilShare, rng);
    out.mix(body, 0, 1.0);
    double thud = 0.0;
    for (double x : body)
        thud += x * x;

    // Swish: the slip (a short burst) and then the slide, as two decorrelated band-passed noises. The
    // slide follows the load: it peaks within the first tens of ms and dies away exponentially, so the
    // brush fades into the tail rather than stopping.
    const double slip = rng.uniform(0.018, 0.022);
    const double length = P.swishLo + (P.swishHi - P.swishLo) * s.character;
    const int frames = int((length + 0.06) * kHoofRate);
    const double start = s.onset + rng.uniform(0.025, 0.045);
    for (int channel = 0; channel < 2; ++channel)
    {
        auto noise = whiteNoise(rng, frames);
        // The blades brush past: 2–10 kHz, a little brighter for a harder strike.
        auto bp = Biquad::highPass(P.swishBandLo * (channel == 0 ? 1.0 : 1.08), 0.7071, kHoofRate);
        auto hp = Biquad::highPass(P.swishBandLo, 0.7071, kHoofRate);
        auto lp = Biquad::lowPass(P.swishBandHi * (0.5 + 0.3 * s.hardness), 0.7071, kHoofRate);
        for (int n = 0; n < frames; ++n)
        {
            const double t = double(n) / kHoofRate;
            const double slipBurst = 0.1 * raisedCosine(t, slip * 2.0);
            const double slide = attackDecay(t, 3.0 * slip, length);
            noise[size_t(n)] = lp.tick(hp.tick(bp.tick(noise[size_t(n)]))) * (slipBurst + slide);
        }
        double e = 0.0;
        for (double x : noise)
            e += x * x;
        const double gain = e > 0.0 ? std::sqrt(P.swishShare * (0.5 + s.extra) * thud / e) : 0.0;
        auto& target = channel == 0 ? out.left : out.right;
        for (int n = 0; n < frames; ++n)
        {
            const int frame = int(start * kHoofRate) + n;
            if (frame < out.frames())
                target[size_t(frame)] += noise[size_t(n)] * gain;
        }
    }

    // Root-tearing crackles during the slip and slide, thinning out and weakening with the slide.
    const double rate = P.crackleRateLo + (P.crackleRateHi - P.crackleRateLo) * s.extra;
    const int crackles = int(rate * length + 0.5);
    for (int i = 0; i < crackles; ++i)
    {
        const double t = slip + rng.exponential() * 0.25 * length;
        const double level = exponentialDecay(t, length);
        addGrain(out, {start + t, rng.uniform(1000, 4000), rng.uniform(0.001, 0.003),
                       P.crackleGain * s.speed * level * rng.exponential() * (rng.chance(0.5) ? 1 : -1),
                       rng.bipolar() * 0.6, 0.0003});
    }
    addClop(out, s, tau, P.clopDb, rng);
}

} // namespace bankgen
