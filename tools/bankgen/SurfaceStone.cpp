// Stone: the shod hoof on cobbles or slabs. The hoof's clop leads: the horn meets the stone first and the
// shoe's rim bears a few ms later, as the load spreads, with a very short contact that edges the clop with
// steel, clicks the nail-damped shoe and strikes the stone's well-damped modes; the hoof–stone contact sets
// a cobble rocking on its bed.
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
    double slabLo = 1000, slabHi = 3000, etaLo = 0.03, etaHi = 0.08, slabGain = 4.0;
    double clopDb = 6.0;
    // The shoe: steel bar modes damped by the nails and the hoof to a loss factor near 0.1, so it clicks
    // rather than rings, 10–20 dB under the knock.
    double shoeEtaLo = 0.08, shoeEtaHi = 0.12, shoeUnderLo = 10.0, shoeUnderHi = 20.0;
    double gritGain = 0.02, scrapeGain = 0.04;
    // The shoe's contact crack (0.8–5 kHz) against the loudest ms of the rings it sets off: an edge on
    // them, never the take's loudest moment.
    double crackLength = 0.8e-3, crackLead = 0.35;
    double shoeDelayLo = 3.5e-3, shoeDelayHi = 5.5e-3; // s after the horn's first touch
};
constexpr StoneParams P;
} // namespace

void renderStone(const Strike& s, Prng& rng, Stereo& out)
{
    const int hoofAt = int(s.onset * kHoofRate);
    const int at = hoofAt + int(rng.uniform(P.shoeDelayLo, P.shoeDelayHi) * kHoofRate); // the shoe's rim
    Strike hoofStrike = s;
    hoofStrike.flamDelay = 0.0;
    auto shoe = strikeForce(hoofStrike, rng.uniform(P.shoeTauLo, P.shoeTauHi), 0.05, kHoofRate);
    if (s.flamDelay > 0.0)
    {
        // The first touch of the shoe takes the blow; the rest of the rim lands a few ms later, weaker.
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
    modalBank(hoof, rock, kHoofRate, body, hoofAt);
    std::array<Mode, 5> slab{};
    for (size_t n = 0; n < slab.size(); ++n)
    {
        const double f = P.slabLo * std::pow(P.slabHi / P.slabLo, double(n) / 4.0) * rng.jitter(1.0, 0.12);
        const double eta = rng.logUniform(P.etaLo, P.etaHi);
        slab[n] = {f, 2.2 / (f * eta),
                   P.slabGain * (0.3 + s.character) * (0.3 + 0.15 * double(n)) *
                       std::sin(kPi * double(n + 1) * (0.2 + 0.6 * s.position))};
    }
    modalBank(forceDerivative(shoe, kHoofRate), slab, kHoofRate, body, at);
    // The contact itself: a sub-millisecond crack of steel on stone, an edge on the rings it sets off. It is
    // added after the clop: too short to be heard as part of the ground's level.
    Signal contact;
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
        for (auto& x : crack)
            x *= gain;
        contact = std::move(crack);
    }
    out.mix(body, 0, 1.0);

    // A few grains of grit under the shoe.
    const int grit = rng.integer(3, 10);
    for (int i = 0; i < grit; ++i)
        addGrain(out, {double(at) / kHoofRate + rng.uniform(0.0, 0.06), rng.uniform(3000, 9000),
                       rng.uniform(0.0008, 0.002), P.gritGain * s.speed * rng.exponential(), 0.0});

    // The shoe skids a little on the hard face: a short scrape.
    {
        const double length = rng.uniform(0.02, 0.045);
        auto noise = whiteNoise(rng, int(length * kHoofRate));
        auto bp = Biquad::bandPass(rng.uniform(3000, 6000), 0.8, kHoofRate);
        auto lp = Biquad::lowPass(8000, 0.7071, kHoofRate);
        for (size_t n = 0; n < noise.size(); ++n)
            noise[n] = lp.tick(bp.tick(noise[n])) * raisedCosine(double(n) / kHoofRate, length);
        out.mix(noise, at + int(rng.uniform(0.003, 0.012) * kHoofRate), P.scrapeGain * s.speed);
    }

    const double knock = addClop(out, s, rng.uniform(P.hoofTauLo, P.hoofTauHi), P.clopDb, rng);
    out.mix(contact, at, 1.0);

    // Every stone take is shod: the shoe's click, some takes closer to the knock than others.
    static constexpr std::array<double, 4> ratios{1.0, 2.76, 5.40, 8.93};
    const double base = rng.uniform(460.0, 660.0);
    std::array<Mode, 4> bar{};
    for (size_t n = 0; n < bar.size(); ++n)
    {
        const double f = base * ratios[n] * rng.jitter(1.0, 0.03);
        bar[n] = {f, 2.2 / (f * rng.uniform(P.shoeEtaLo, P.shoeEtaHi)),
                  (n == 0 ? 0.3 : 1.0) *
                      (std::abs(std::sin(kPi * double(n + 1) * (0.15 + 0.7 * s.position))) + 0.15)};
    }
    Signal click(size_t(out.frames()), 0.0);
    modalBank(forceDerivative(shoe, kHoofRate), bar, kHoofRate, click, 0);
    Stereo clickLayer(out.frames(), out.rate);
    clickLayer.mix(click, at, 1.0);
    const double under = P.shoeUnderHi - (P.shoeUnderHi - P.shoeUnderLo) * s.shoeRing;
    const double e = windowEnergy(clickLayer, at, 0.15);
    if (e > 0.0)
        out.mix(click, at, std::sqrt(knock * std::pow(10.0, -under / 10.0) / e));
}

} // namespace bankgen
