// Shallow water: the hoof slaps the surface, opens an air cavity that rings as a few large bubbles,
// hits the bottom through the water, and throws up droplets that rain back as small bubbles.
#include "Surface.h"

#include <cmath>

namespace bankgen
{
namespace
{
struct WaterParams
{
    double slapLo = 0.002, slapHi = 0.005, slapBandLo = 500, slapBandHi = 6000, slapGain = 0.3;
    double cavityRadiusLo = 0.005, cavityRadiusHi = 0.015, cavityGain = 0.02;
    int dropsLo = 50, dropsHi = 400;
    double dropRadiusLo = 0.0006, dropRadiusHi = 0.003, dropGain = 0.22;
    double rainLo = 0.08, rainHi = 0.26; // s: the droplets are down before the next stride
    double rainSpan = 2.0;               // × rain: where the rain's density is 60 dB down
    double bottomTau = 8e-3, bottomCutoffLo = 150, bottomCutoffHi = 400, bottomGain = 0.04;
    double clopDb = 3.0;
    double lateCap = 0.9; // the droplets at most this share of the impact's loudest ms
};
constexpr WaterParams P;
} // namespace

void renderWater(const Strike& s, Prng& rng, Stereo& out)
{
    const int at = int(s.onset * kHoofRate);
    const double depth = s.character; // 0 = 5 cm, 1 = 20 cm

    // Surface slap: a 2–5 ms burst of broadband noise, gain ∝ v².
    const double slapLength = rng.uniform(P.slapLo, P.slapHi);
    for (int channel = 0; channel < 2; ++channel)
    {
        auto slap = whiteNoise(rng, int(slapLength * kHoofRate) + 96);
        auto hp = Biquad::highPass(P.slapBandLo, 0.7, kHoofRate);
        auto lp = Biquad::lowPass(P.slapBandHi, 0.7, kHoofRate);
        for (size_t n = 0; n < slap.size(); ++n)
        {
            const double t = double(n) / kHoofRate;
            const double env = t < slapLength ? raisedCosine(t, slapLength) : 0.0;
            slap[n] = lp.tick(hp.tick(slap[n])) * env;
        }
        out.mix(slap, at, P.slapGain * std::pow(s.speed, 1.5), channel == 0 ? -0.5 : 0.5);
    }

    // The bottom, reached through the water: a muffled thud.
    Strike bottomStrike = s;
    bottomStrike.speed = s.speed * (1.0 - 0.5 * depth);
    const auto bottom = strikeForce(bottomStrike, P.bottomTau, 1.0, kHoofRate);
    Signal thud(size_t(out.frames()), 0.0);
    const std::array<Mode, 2> modes{
        {{rng.uniform(100, 150), 0.05, P.bottomGain},
         {rng.uniform(P.bottomCutoffLo, P.bottomCutoffHi), 0.03, 0.3 * P.bottomGain}}};
    modalBank(bottom, modes, kHoofRate, thud, at + int(rng.uniform(0.008, 0.02 + 0.02 * depth) * kHoofRate));
    out.mix(thud, 0, 1.0 - 0.5 * depth);

    // The cavity behind the hoof closes as 1–3 large bubbles.
    const int cavities = rng.integer(1, 3);
    for (int i = 0; i < cavities; ++i)
        addBubble(out,
                  {s.onset + rng.uniform(0.01, 0.05), rng.uniform(P.cavityRadiusLo, P.cavityRadiusHi),
                   P.cavityGain * s.speed * rng.uniform(0.5, 1.0) * 0.05, rng.uniform(0.05, 0.15), 2.5,
                   rng.bipolar() * 0.3, rng.uniform(0.002, 0.004)},
                  &rng);

    // Droplets raining back: many small bubbles, spread around the hoof. Most fall soon after the
    // splash and ever fewer and weaker after it (density exponential, amplitude ∝ its square root, so
    // the rain's level falls at the rate of its density); none is cut off.
    Stereo late(out.frames(), out.rate);
    const int drops =
        P.dropsLo + int((P.dropsHi - P.dropsLo) * (0.5 * s.hardness * s.hardness + 0.5 * depth));
    const double rain =
        P.rainLo + (P.rainHi - P.rainLo) * (0.4 * depth + 0.4 * s.hardness + 0.2 * rng.uniform());
    for (int i = 0; i < drops; ++i)
    {
        const double u = std::min(rng.exponential(), 6.9) / 6.9; // 0 … 1 of the rain's −60 dB span
        const double t = s.onset + 0.03 + P.rainSpan * rain * u;
        addBubble(late,
                  {t, rng.logUniform(P.dropRadiusLo, P.dropRadiusHi),
                   P.dropGain * s.speed * rng.exponential() * std::exp(-0.5 * 6.9 * u),
                   rng.uniform(0.05, 0.3), rng.uniform(1.5, 2.5), rng.bipolar() * 0.9,
                   rng.uniform(0.0005, 0.0015)},
                  &rng);
    }
    mixBelowImpact(out, late, P.lateCap);
    addClop(out, s, P.bottomTau, P.clopDb, rng);
}

} // namespace bankgen
