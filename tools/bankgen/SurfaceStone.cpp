// Stone: the shod hoof on cobbles or slabs. A very short shoe–stone contact rings the shoe and the
// stone's own modes; the hoof–stone contact adds the wall's clop and sets a cobble rocking on its bed.
#include "Surface.h"

#include <algorithm>
#include <cmath>

namespace bankgen
{
namespace
{
struct StoneParams
{
    double shoeTauLo = 0.3e-3, shoeTauHi = 0.4e-3;
    double hoofTauLo = 1.4e-3, hoofTauHi = 3e-3;
    double rockLo = 80, rockHi = 250, rockT60Lo = 0.03, rockT60Hi = 0.08, rockGain = 0.05;
    double slabLo = 1100, slabHi = 3000, etaLo = 0.003, etaHi = 0.01, slabGain = 6.0;
    double wallGain = 0.012, tokGain = 0.02;
    double shoeGain = 4.5, shoeTilt = 1.5, shoeFloor = 0.3, clickGain = 9.0;
    double gritGain = 0.02, scrapeGain = 0.012;
    // The shoe's contact crack (0.8–5 kHz) against the loudest ms of the rings it sets off.
    double crackLength = 0.8e-3, crackLead = 1.0;
};
constexpr StoneParams P;
} // namespace

void renderStone(const Strike& s, Prng& rng, Stereo& out)
{
    const int at = int(s.onset * kHoofRate);
    Strike hoofStrike = s;
    hoofStrike.flamDelay = 0.0;
    auto shoe = strikeForce(hoofStrike, rng.uniform(P.shoeTauLo, P.shoeTauHi), 0.05, kHoofRate);
    if (s.flamDelay > 0.0)
    {
        // On stone the first touch of the shoe takes the blow; the rest of the wall lands a few ms
        // later, weaker, so the take still peaks at its first contact.
        const size_t delay = size_t(s.flamDelay * kHoofRate), length = shoe.size();
        shoe.resize(length + delay, 0.0);
        for (size_t i = 0; i < length; ++i)
            shoe[i + delay] += shoe[i] * s.flamGain;
    }
    const auto hoof = strikeForce(hoofStrike, rng.uniform(P.hoofTauLo, P.hoofTauHi), 0.1, kHoofRate);

    Signal body(size_t(out.frames()), 0.0);
    // Cobble (character 0) rocks on its bed; slab (character 1) rings with its plate modes.
    const double cobble = 1.0 - s.character;
    const std::array<Mode, 1> rock{{{rng.uniform(P.rockLo, P.rockHi), rng.uniform(P.rockT60Lo, P.rockT60Hi),
                                     P.rockGain * (0.3 + cobble)}}};
    modalBank(hoof, rock, kHoofRate, body, at);
    std::array<Mode, 5> slab{};
    for (size_t n = 0; n < slab.size(); ++n)
    {
        const double f = P.slabLo * std::pow(P.slabHi / P.slabLo, double(n) / 4.0) * rng.jitter(1.0, 0.12);
        const double eta = rng.logUniform(P.etaLo, P.etaHi);
        slab[n] = {f, 2.2 / (f * eta),
                   P.slabGain * (0.3 + s.character) * (0.05 + 0.1 * double(n * n)) *
                       std::sin(kPi * (n + 1) * (0.2 + 0.6 * s.position))};
    }
    modalBank(forceDerivative(shoe, kHoofRate), slab, kHoofRate, body, at);
    addHoofBody(body, hoof, at, s, P.wallGain, P.tokGain, rng);
    // Every stone take is shod: the shoe always rings, some takes much more than others.
    Strike shod = s;
    shod.shoeRing = P.shoeFloor + (1.0 - P.shoeFloor) * s.shoeRing;
    addShoeRing(body, shoe, at, shod, P.shoeGain, rng, P.shoeTilt);
    const auto click = forceDerivative(shoe, kHoofRate);
    auto clickHp = Biquad::highPass(1500, 0.7, kHoofRate);
    for (size_t n = 0; n < click.size() && at + long(n) < out.frames(); ++n)
        body[size_t(at) + n] += P.clickGain * clickHp.tick(click[n]);
    // The contact itself: a sub-millisecond crack of steel on stone. Without it the long, slowly beating
    // rings would make a later millisecond the loudest; with it the take peaks at its first touch.
    {
        const int window = int(0.001 * kHoofRate);
        double ringLevel = 0.0;
        for (int start = at; start + window <= out.frames() && start < at + int(0.03 * kHoofRate);
             start += window / 2)
        {
            double e = 0.0;
            for (int i = start; i < start + window; ++i)
                e += body[size_t(i)] * body[size_t(i)];
            ringLevel = std::max(ringLevel, std::sqrt(e / window));
        }
        const int frames = int(P.crackLength * kHoofRate);
        auto crack = whiteNoise(rng, frames);
        auto lp = Biquad::lowPass(5000, 0.7071, kHoofRate);
        auto hp = Biquad::highPass(800, 0.7071, kHoofRate);
        double e = 0.0;
        for (int n = 0; n < frames; ++n)
        {
            crack[size_t(n)] =
                hp.tick(lp.tick(crack[size_t(n)])) * raisedCosine(double(n) / kHoofRate, P.crackLength);
            e += crack[size_t(n)] * crack[size_t(n)];
        }
        const double gain = e > 0.0 ? P.crackLead * ringLevel / std::sqrt(e / window) : 0.0;
        for (int n = 0; n < frames && at + n < out.frames(); ++n)
            body[size_t(at + n)] += gain * crack[size_t(n)];
    }
    out.mix(body, 0, 1.0);

    // A few grains of grit under the shoe.
    const int grit = rng.integer(2, 8);
    for (int i = 0; i < grit; ++i)
        addGrain(out, {s.onset + rng.uniform(0.0, 0.03), rng.uniform(3000, 9000), rng.uniform(0.0008, 0.002),
                       P.gritGain * s.speed * rng.exponential(), 0.0});

    // An optional short scrape as the shoe skids.
    if (rng.chance(0.5 * s.extra))
    {
        const double length = rng.uniform(0.01, 0.025);
        auto noise = whiteNoise(rng, int(length * kHoofRate));
        auto bp = Biquad::bandPass(rng.uniform(3000, 6000), 0.8, kHoofRate);
        auto lp = Biquad::lowPass(8000, 0.7071, kHoofRate);
        for (size_t n = 0; n < noise.size(); ++n)
            noise[n] = lp.tick(bp.tick(noise[n])) * raisedCosine(double(n) / kHoofRate, length);
        out.mix(noise, at + int(rng.uniform(0.002, 0.01) * kHoofRate), P.scrapeGain * s.speed);
    }
}

} // namespace bankgen
