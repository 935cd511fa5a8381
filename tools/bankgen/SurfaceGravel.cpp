// Gravel: a cloud of grain impacts (stochastic particle model) over a dirt thud, with a few larger
// stones knocked together. Grain count grows with v², smaller fragments ring higher and shorter.
#include "Surface.h"

#include <cmath>

namespace bankgen
{
namespace
{
struct GravelParams
{
    double tau = 5e-3, mu = 0.5;
    double thumpLo = 70, thumpHi = 130, thumpGain = 0.06;
    double wallGain = 0.05, tokGain = 0.05;
    int grainsLo = 120, grainsPerV2 = 170;
    double grainFreqLo = 3800, grainFreqHi = 15000, grainT60Lo = 0.001, grainT60Hi = 0.007;
    double grainGain = 0.035;
    double holdLo = 0.08, holdHi = 0.2, cloudT60Lo = 0.15, cloudT60Hi = 0.4;
    double knockGain = 0.08;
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
    addHoofBody(body, force, at, s, P.wallGain, P.tokGain, rng);
    out.mix(body, 0, 1.0);

    // Coarse gravel (character 1) has fewer, larger, lower stones.
    GrainCloud cloud;
    cloud.count = int((P.grainsLo + P.grainsPerV2 * s.speed * s.speed) * (1.2 - 0.5 * s.character));
    cloud.start = s.onset + 0.001;
    cloud.attack = rng.uniform(0.003, 0.01);
    cloud.hold = P.holdLo + (P.holdHi - P.holdLo) * rng.uniform();
    cloud.t60 = rng.uniform(P.cloudT60Lo, P.cloudT60Hi);
    cloud.freqLo = P.grainFreqLo * (1.4 - 0.6 * s.character);
    cloud.freqHi = P.grainFreqHi * (1.0 - 0.25 * s.character);
    cloud.t60Lo = P.grainT60Lo;
    cloud.t60Hi = P.grainT60Hi;
    cloud.amp = P.grainGain * std::sqrt(s.speed) * (0.8 + 0.5 * s.character);
    cloud.panWidth = 0.8;
    cloud.sizeLoudness = 0.0;
    addGrains(out, makeGrainCloud(rng, cloud));

    const int knocks = rng.integer(0, 3);
    for (int i = 0; i < knocks; ++i)
        addGrain(out, {s.onset + rng.uniform(0.005, 0.2), rng.uniform(1000, 3000), rng.uniform(0.008, 0.02),
                       P.knockGain * s.speed * rng.uniform(0.4, 1.0), rng.bipolar() * 0.5});
}

} // namespace bankgen
