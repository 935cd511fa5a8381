// Dry sand: a soft, heavily damped impact, the dense hiss of fine grains sliding while the hoof
// sinks, and grains trickling back afterwards. Wetter takes thud more and hiss less.
#include "Surface.h"

#include <cmath>

namespace bankgen
{
namespace
{
struct SandParams
{
    double tauLo = 10e-3, tauHi = 25e-3, mu = 15;
    double thumpLo = 90, thumpHi = 150, thumpGain = 0.08;
    double soilLo = 300, soilHi = 1200, soilShare = 3.0;
    double clopDb = 5.0;
    // Hiss and trickle against the thud's energy: every take of a surface keeps the same balance, so a
    // soft take is not all trickle and a hard one all hiss.
    double hissCentre = 4500, hissQ = 0.9, hissShare = 0.18;
    double sinkLo = 0.04, sinkHi = 0.09;
    int trickleLo = 60, trickleHi = 180;
    double trickleShare = 0.012;
};
constexpr SandParams P;
} // namespace

void renderSand(const Strike& s, Prng& rng, Stereo& out)
{
    const int at = int(s.onset * kHoofRate);
    const double wet = s.character;
    const double tau = P.tauHi - (P.tauHi - P.tauLo) * (0.5 * wet + 0.5 * rng.uniform());
    const auto force = strikeForce(s, tau, P.mu, kHoofRate);

    Signal body(size_t(out.frames()), 0.0);
    const std::array<Mode, 2> ground{
        {{rng.uniform(P.thumpLo, P.thumpHi), rng.uniform(0.04, 0.07), P.thumpGain * (0.6 + 0.8 * wet)},
         {rng.uniform(180, 260), 0.03, 0.25 * P.thumpGain * wet}}};
    modalBank(force, ground, kHoofRate, body, at);
    addSoil(body, force, at, P.soilLo, P.soilHi, P.soilShare, rng);
    out.mix(body, 0, 1.0);
    const double thud = windowEnergy(out, at, 0.15);

    // Hiss: band-passed noise that follows the sinking load, peaking as the hoof bites and dying away
    // as it comes to rest.
    const double sink = rng.uniform(P.sinkLo, P.sinkHi);
    const int frames = int((sink + 0.25) * kHoofRate);
    auto hiss = whiteNoise(rng, frames);
    auto bp = Biquad::bandPass(P.hissCentre * rng.jitter(1.0, 0.15), P.hissQ, kHoofRate);
    auto lp = Biquad::bandPass(1600, 0.8, kHoofRate); // the lower, heavier grains under the hoof
    const double rise = rng.uniform(0.008, 0.02);
    for (int n = 0; n < frames; ++n)
    {
        const double t = double(n) / kHoofRate;
        const double env = attackDecay(t, rise, 1.5 * sink + 0.08);
        const double x = hiss[size_t(n)];
        hiss[size_t(n)] = (bp.tick(x) + 0.6 * lp.tick(x)) * env;
    }
    Stereo hissLayer(out.frames(), out.rate);
    hissLayer.mix(hiss, at, 1.0);
    const double hissEnergy = windowEnergy(hissLayer, at, 0.15);
    out.mix(hiss, at,
            hissEnergy > 0.0 ? std::sqrt(P.hissShare * (1.1 - 0.4 * wet) * thud / hissEnergy) : 0.0);

    // Grains trickling back into the print, 100–300 ms later.
    GrainCloud trickle;
    trickle.count = P.trickleLo + int((P.trickleHi - P.trickleLo) * s.extra * (1.0 - 0.6 * wet));
    trickle.start = s.onset + rng.uniform(0.07, 0.12);
    trickle.attack = 0.02;
    trickle.hold = 0.03;
    trickle.t60 = rng.uniform(0.08, 0.14);
    trickle.freqLo = 1500;
    trickle.freqHi = 5000;
    trickle.t60Lo = 0.0005;
    trickle.t60Hi = 0.0015;
    trickle.rise = 0.0004; // each grain settles with a soft tick, not a click
    trickle.energyFollowsLoad = 0.7;
    Stereo trickleLayer(out.frames(), out.rate);
    addGrains(trickleLayer, makeGrainCloud(rng, trickle));
    const double trickleEnergy = windowEnergy(trickleLayer, 0, kMaxTakeSeconds);
    const double trickleGain = trickleEnergy > 0.0 ? std::sqrt(P.trickleShare * thud / trickleEnergy) : 0.0;
    for (int n = 0; n < out.frames(); ++n)
    {
        out.left[size_t(n)] += trickleGain * trickleLayer.left[size_t(n)];
        out.right[size_t(n)] += trickleGain * trickleLayer.right[size_t(n)];
    }
    addClop(out, s, tau, P.clopDb, rng);
}

} // namespace bankgen
