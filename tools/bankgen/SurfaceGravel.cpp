// Gravel: the hoof's knock over a sparse cloud of grain impacts (stochastic particle model) and a dirt
// thud, with a few larger stones knocked together. The hoof's impact crushes the top layer in a short
// burst; then the stones shift and settle under the easing load, ever weaker, each heard on its own,
// until the cloud fades out. Grain count grows with v², smaller fragments ring higher and shorter,
// event energies are exponential.
#include "Surface.h"

#include <algorithm>
#include <cmath>

namespace bankgen
{
namespace
{
struct GravelParams
{
    double tau = 6e-3, mu = 0.5;
    double thumpLo = 90, thumpHi = 140, thumpGain = 0.03;
    double clopDb = 6.5;
    int grainsLo = 25, grainsPerV2 = 60; // sparse: each stone is heard on its own
    double grainFreqLo = 3000, grainFreqHi = 9000, grainT60Lo = 0.0012, grainT60Hi = 0.007;
    double crushLo = 0.006, crushHi = 0.016, burstGain = 0.1;
    double settleGain = 0.055;
    double cloudLo = 0.15, cloudHi = 0.28; // s, the settling cloud's length
    double knockGain = 0.025;
    double lateCap = 0.8; // the settling cloud at most this share of the crush's loudest ms
};
constexpr GravelParams P;
} // namespace

void renderGravel(const Strike& s, Prng& rng, Stereo& out)
{
    const int at = int(s.onset * kHoofRate);
    const auto force = strikeForce(s, P.tau, P.mu, kHoofRate);

    Signal body(size_t(out.frames()), 0.0);
    const std::array<Mode, 1> ground{
        {{rng.uniform(P.thumpLo, P.thumpHi), rng.uniform(0.04, 0.07), P.thumpGain}}};
    modalBank(force, ground, kHoofRate, body, at);
    out.mix(body, 0, 1.0);

    // Coarse gravel (character 1) has fewer, larger, lower stones.
    const int grains = int((P.grainsLo + P.grainsPerV2 * s.speed * s.speed) * (1.2 - 0.5 * s.character));
    GrainCloud cloud;
    cloud.freqLo = P.grainFreqLo * (1.3 - 0.4 * s.character);
    cloud.freqHi = P.grainFreqHi * (1.0 - 0.15 * s.character);
    cloud.t60Lo = P.grainT60Lo;
    cloud.t60Hi = P.grainT60Hi;
    cloud.panWidth = 0.8;
    cloud.sizeLoudness = 0.0;
    cloud.start = s.onset + 0.0005;
    const double grainLevel = std::pow(s.speed, 0.6) * (0.8 + 0.5 * s.character);

    // The crush under the hoof: the wall breaks into the top layer as the load builds (slower on a soft
    // strike). These hits carry the take's peak; the cloud that follows carries its energy.
    const double crush = (P.crushLo + (P.crushHi - P.crushLo) * (1.0 - s.hardness)) * rng.jitter(1.0, 0.2);
    const int hits = 8 + int(8 * s.hardness);
    for (int i = 0; i < hits; ++i)
    {
        const double t = 2.0 * crush * rng.uniform();
        const double size = rng.uniform();
        addGrain(out,
                 {s.onset + t,
                  cloud.freqLo * std::pow(cloud.freqHi / cloud.freqLo, 0.6 * size) * rng.jitter(1.0, 0.1),
                  0.5 * P.grainT60Hi * std::pow(P.grainT60Lo / P.grainT60Hi, size),
                  P.burstGain * std::pow(s.speed, 0.8) * (0.8 + 0.5 * s.character) *
                      std::pow(raisedCosine(t, 2.0 * crush), 1.5) * rng.uniform(0.6, 1.0) *
                      (rng.chance(0.5) ? 1 : -1),
                  rng.bipolar() * 0.4});
    }

    // Settling: the stones shift while the hoof sinks (longer for harder strikes) and the load eases off.
    GrainCloud settle = cloud;
    settle.count = grains;
    const double length = P.cloudLo + (P.cloudHi - P.cloudLo) * (0.65 * s.hardness + 0.35 * rng.uniform());
    settle.attack = crush;
    // The stones shift most just after the crush, then ever fewer and weaker, evenly in dB: with
    // the grain amplitude ∝ √density, the cloud's level falls at the rate of its density.
    settle.hold = 0.05 * length;
    settle.fade = 1.4 * length;
    settle.fadeDb = 45.0;
    settle.energyFollowsLoad = 0.5;
    settle.energyCap = 2.0;
    settle.amp = P.settleGain * grainLevel;
    Stereo late(out.frames(), out.rate);
    addGrains(late, makeGrainCloud(rng, settle));

    // 0–3 larger stones knocked against each other: two inharmonic partials each, 1–3 kHz.
    const int knocks = rng.integer(0, 3);
    for (int i = 0; i < knocks; ++i)
    {
        const double t = s.onset + rng.uniform(0.005, 0.6 * length);
        const double f = rng.uniform(1000, 3000), t60 = rng.uniform(0.006, 0.015);
        const double gain = P.knockGain * s.speed * rng.uniform(0.4, 1.0), pan = rng.bipolar() * 0.5;
        addGrain(late, {t, f, t60, gain, pan});
        addGrain(late, {t, f * rng.uniform(1.5, 2.4), 0.6 * t60, -0.6 * gain, pan});
    }
    mixBelowImpact(out, late, P.lateCap);
    addClop(out, s, P.tau, P.clopDb, rng);
}

} // namespace bankgen
