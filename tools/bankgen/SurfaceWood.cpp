// Wooden planks and bridges: the hoof's knock over damped plank bending modes (f ∝ n²) and a hollow
// deck boom, struck through a hoof contact of a few ms; some takes have a loose board that clacks back
// a little later.
#include "Surface.h"

#include <cmath>

namespace bankgen
{
namespace
{
struct WoodParams
{
    double tauLo = 2.6e-3, tauHi = 4e-3;
    double plankLo = 81, plankHi = 141; // fundamental: 40 mm × 1 m … 25 mm × 0.6 m
    // Boards nailed down and loaded by the hoof are well damped: a knock, not a xylophone bar.
    double etaLo = 0.03, etaHi = 0.06, plankGain = 0.3;
    double boomLo = 70, boomHi = 150, boomT60Lo = 0.06, boomT60Hi = 0.14, boomGain = 0.004;
    double clopDb = 7.0;
    double clopTau = 6e-3; // the hoof's load spreads over the board as over firm ground
    double clickGain = 0.15, rimTau = 0.6e-3;
    double clackChance = 0.9, clackGain = 0.1;
};
constexpr WoodParams P;
} // namespace

void renderWood(const Strike& s, Prng& rng, Stereo& out)
{
    const int at = int(s.onset * kHoofRate);
    const auto force = strikeForce(s, rng.uniform(P.tauLo, P.tauHi), 0.2, kHoofRate);

    Signal body(size_t(out.frames()), 0.0);
    const double f1 = P.plankHi - (P.plankHi - P.plankLo) * s.character;
    std::array<Mode, 5> plank{};
    for (size_t n = 0; n < plank.size(); ++n)
    {
        const double f = f1 * double((n + 1) * (n + 1)) * rng.jitter(1.0, 0.04);
        const double eta = rng.logUniform(P.etaLo, P.etaHi);
        plank[n] = {f, std::min(0.3, 2.2 / (f * eta)),
                    P.plankGain * std::array<double, 5>{0.05, 0.15, 1.0, 0.03, 0.02}[n] *
                        std::sin(kPi * double(n + 1) * (0.15 + 0.7 * s.position))};
    }
    modalBank(forceDerivative(force, kHoofRate), plank, kHoofRate, body, at);
    const std::array<Mode, 1> boom{
        {{rng.uniform(P.boomLo, P.boomHi), P.boomT60Lo + (P.boomT60Hi - P.boomT60Lo) * s.character,
          P.boomGain * (0.4 + s.character)}}};
    modalBank(force, boom, kHoofRate, body, at);
    // The shoe's rim meets the board first: a short steel-on-hardwood contact that carries the knock
    // and excites the upper plank modes.
    Strike rimStrike = s;
    rimStrike.mass = 0.4;
    const auto rim = strikeForce(rimStrike, P.rimTau, 0.1, kHoofRate);
    modalBank(forceDerivative(rim, kHoofRate), std::span(plank).subspan(2), kHoofRate, body, at);
    const auto click = forceDerivative(rim, kHoofRate);
    auto clickBand = Biquad::bandPass(rng.uniform(900, 2000), 0.7, kHoofRate);
    for (size_t n = 0; n < click.size() && at + long(n) < out.frames(); ++n)
        body[size_t(at) + n] += P.clickGain * clickBand.tick(click[n]);

    if (rng.chance(P.clackChance * s.extra))
    {
        // The loose board springs back against its neighbour: a short, hard knock.
        Strike board = s;
        board.speed = 0.4 * s.speed;
        board.mass = 1.0;
        board.flamDelay = 0.0;
        const auto knock = strikeForce(board, 0.8e-3, 0.1, kHoofRate);
        std::array<Mode, 3> clack{};
        for (size_t n = 0; n < clack.size(); ++n)
            clack[n] = {rng.uniform(500, 1500), rng.uniform(0.01, 0.04), P.clackGain / double(n + 1)};
        const auto knockSound = forceDerivative(knock, kHoofRate);
        modalBank(knockSound, clack, kHoofRate, body, at + int(rng.uniform(0.01, 0.04) * kHoofRate));
    }
    out.mix(body, 0, 1.0);
    addClop(out, s, P.clopTau, P.clopDb, rng);
}

} // namespace bankgen
