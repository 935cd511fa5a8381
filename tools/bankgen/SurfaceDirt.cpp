// Firm dirt path: a soft contact, the ground's low thump, the hoof's own clop and a spray of crumbs,
// with the occasional clod knocked loose.
#include "Surface.h"

namespace bankgen
{
namespace
{
struct DirtParams
{
    double tauFirm = 4.5e-3, tauMoist = 9e-3; // contact time at 1 m/s, dry/firm … moist
    double mu = 0.4;
    double thumpLo = 85, thumpHi = 150, thumpT60Lo = 0.04, thumpT60Hi = 0.07, thumpGain = 0.8;
    double soilLo = 150, soilHi = 250, soilShare = 0.1; // the soil giving way: energy × the thump's
    double clopDb = 10.0;
    int crumbsLo = 20, crumbsHi = 100;
    double crumbFreqLo = 1000, crumbFreqHi = 4000, crumbGain = 0.01;
    double clodChance = 0.8, clodGain = 0.15;
    double lateCap = 0.6; // crumbs and clods at most this share of the impact's loudest ms
};
constexpr DirtParams P;
} // namespace

void renderDirt(const Strike& s, Prng& rng, Stereo& out)
{
    const int at = int(s.onset * kHoofRate);
    const double tau = P.tauFirm + (P.tauMoist - P.tauFirm) * s.character;
    const auto force = strikeForce(s, tau, P.mu, kHoofRate);

    Signal body(size_t(out.frames()), 0.0);
    const double thump = rng.uniform(P.thumpLo, P.thumpHi);
    const std::array<Mode, 2> ground{{
        {thump, rng.uniform(P.thumpT60Lo, P.thumpT60Hi), P.thumpGain},
        {thump * rng.uniform(1.5, 2.0), P.thumpT60Lo, 0.2 * P.thumpGain * (1.0 - 0.5 * s.character)},
    }};
    modalBank(force, ground, kHoofRate, body, at);
    addSoil(body, force, at, P.soilLo, P.soilHi * (1.2 - 0.4 * s.character), P.soilShare, rng);
    out.mix(body, 0, 1.0);

    GrainCloud crumbs;
    crumbs.count = P.crumbsLo + int((P.crumbsHi - P.crumbsLo) * s.hardness * s.hardness);
    crumbs.start = s.onset + 0.002;
    crumbs.attack = 0.004;
    crumbs.hold = 0.02;
    crumbs.t60 = rng.uniform(0.06, 0.12);
    crumbs.freqLo = P.crumbFreqLo;
    crumbs.freqHi = P.crumbFreqHi;
    crumbs.t60Lo = 0.001;
    crumbs.t60Hi = 0.004;
    crumbs.rise = 0.0003; // a crumb lands as a tick, not as a broadband click
    crumbs.amp = P.crumbGain * s.speed * (1.0 - 0.6 * s.character);
    Stereo late(out.frames(), out.rate);
    addGrains(late, makeGrainCloud(rng, crumbs));

    const int clods = rng.chance(P.clodChance * s.extra) ? rng.integer(1, 2) : 0;
    for (int i = 0; i < clods; ++i)
    {
        // A clod thrown up lands again: a small soft knock.
        const double t = s.onset + rng.uniform(0.04, 0.12);
        Strike clod = s;
        clod.speed = 0.5;
        clod.mass = 0.2;
        clod.flamDelay = 0.0;
        const auto knock = strikeForce(clod, 2.5e-3, 0.5, kHoofRate);
        Signal tone(size_t(out.frames()), 0.0);
        const std::array<Mode, 2> modes{{{rng.uniform(300, 700), 0.03, P.clodGain * s.speed},
                                         {rng.uniform(1200, 2200), 0.012, 0.4 * P.clodGain * s.speed}}};
        modalBank(knock, modes, kHoofRate, tone, int(t * kHoofRate));
        late.mix(tone, 0, 1.0);
    }
    mixBelowImpact(out, late, P.lateCap);
    addClop(out, s, tau, P.clopDb, rng);
}

} // namespace bankgen
