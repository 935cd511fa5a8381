// Mud: a wet slap (long, heavily damped contact), suction by a few large bubbles, a squelch of small
// rising bubbles while the hoof sinks, and sometimes the suck-pop of the hoof pulling free. Mud damps its
// bubbles hard and turbulence kicks them, so they blip rather than sing. The hoof's knock leads.
#include "Surface.h"

#include <cmath>

namespace bankgen
{
namespace
{
struct MudParams
{
    double tauLo = 10e-3, tauHi = 20e-3, muLo = 20, muHi = 40;
    double thumpLo = 130, thumpHi = 200, thumpGain = 0.6;
    double slapCutoff = 1500, slapGain = 0.5;
    double clopDb = 7.5;
    double largeRadiusLo = 0.010, largeRadiusHi = 0.024, largeDampLo = 6.0, largeDampHi = 10.0,
           largeGain = 0.018;
    int squelchLo = 20, squelchHi = 60;
    double smallRadiusLo = 0.002, smallRadiusHi = 0.010, squelchGain = 0.012;
    double sinkLo = 0.08, sinkHi = 0.18; // s: the squelch is over before the next stride
    double popChance = 0.3, popGain = 0.006;
    double lateCap = 0.6; // the bubbles at most this share of the slap's loudest ms
};
constexpr MudParams P;
} // namespace

void renderMud(const Strike& s, Prng& rng, Stereo& out)
{
    const int at = int(s.onset * kHoofRate);
    // Thicker mud (character 1) grips longer and damps more.
    const double tau = P.tauLo + (P.tauHi - P.tauLo) * (0.3 * rng.uniform() + 0.7 * s.character);
    const auto force = strikeForce(s, tau, P.muLo + (P.muHi - P.muLo) * s.character, kHoofRate);

    Signal body(size_t(out.frames()), 0.0);
    const std::array<Mode, 1> ground{
        {{rng.uniform(P.thumpLo, P.thumpHi), rng.uniform(0.03, 0.05), P.thumpGain}}};
    modalBank(force, ground, kHoofRate, body, at);

    // The slap: noise shaped by the force's own rise and fall, low-passed by the wet mass.
    auto slap = whiteNoise(rng, int(force.size()) + 480);
    auto lp =
        Biquad::lowPass(P.slapCutoff * (1.3 - 0.5 * s.character) * (0.8 + 0.4 * s.hardness), 0.9, kHoofRate);
    double fpeak = 1e-12;
    for (double f : force)
        fpeak = std::max(fpeak, f);
    for (size_t n = 0; n < slap.size(); ++n)
    {
        // After the contact the slap dies away from the level the force ended at (a jump back to full
        // level there was a click at the end of every long, soft contact).
        const double env = n < force.size()
                               ? force[n] / fpeak
                               : force.back() / fpeak * std::exp(-double(n - force.size()) / 96.0);
        slap[n] = lp.tick(slap[n]) * env;
    }
    const double slapLevel = P.slapGain * std::pow(s.speed, 1.2);
    for (size_t n = 0; n < slap.size() && at + long(n) < out.frames(); ++n)
        body[size_t(at) + n] += slap[n] * slapLevel;
    out.mix(body, 0, 1.0);
    Stereo late(out.frames(), out.rate);

    // Suction: 1–3 large, heavily damped bubbles as the hoof seals the hole.
    const int large = rng.integer(1, 3);
    for (int i = 0; i < large; ++i)
        addBubble(late,
                  {s.onset + rng.uniform(0.01, 0.06), rng.uniform(P.largeRadiusLo, P.largeRadiusHi),
                   P.largeGain * s.speed * rng.uniform(0.5, 1.0), rng.uniform(0.05, 0.2),
                   rng.uniform(P.largeDampLo, P.largeDampHi), 0.0, rng.uniform(0.003, 0.006)},
                  &rng);

    // Squelch: small bubbles with rising pitch while the hoof sinks (150–400 ms).
    const int squelch = P.squelchLo + int((P.squelchHi - P.squelchLo) * (0.4 * s.hardness + 0.6 * s.extra));
    const double sink = rng.uniform(P.sinkLo, P.sinkHi);
    for (int i = 0; i < squelch; ++i)
    {
        const double t = s.onset + 0.015 + sink * std::pow(rng.uniform(), 1.6);
        addBubble(late,
                  {t, rng.logUniform(P.smallRadiusLo, P.smallRadiusHi),
                   P.squelchGain * std::sqrt(s.speed) * rng.exponential() *
                       std::pow(1.0 - (t - s.onset) / (sink + 0.05), 2.0),
                   rng.uniform(0.3, 0.8), rng.uniform(4.0, 6.0), 0.0, rng.uniform(0.001, 0.003)},
                  &rng);
    }

    // Withdrawal: the suck-pop as the hoof pulls free, early enough to be over before the next stride.
    if (rng.chance(P.popChance * s.extra))
        addBubble(late,
                  {s.onset + rng.uniform(0.17, 0.24), rng.uniform(0.003, 0.006),
                   P.popGain * std::sqrt(s.speed), 0.6, 3.0, 0.0, 0.002},
                  &rng);
    mixBelowImpact(out, late, P.lateCap);
    addClop(out, s, tau, P.clopDb, rng);
}

} // namespace bankgen
