#pragma once

// What every surface model receives: one take's place in its surface's variation and its seeded
// noise source, and where it must write its sound.

#include "Dsp.h"

#include <array>

namespace bankgen
{

constexpr double kHoofRate = 48000.0;
constexpr double kMaxTakeSeconds = 1.5;

// One take's variation, drawn deterministically from (surface, take).
struct Strike
{
    double hardness;  // 0 softest … 1 hardest: the take's place on the strength ladder
    double speed;     // m/s, log-spaced 0.3 … 2.5 with the hardness
    double mass;      // kg, effective limb mass 2 … 5
    double stiffness; // × on the surface's contact stiffness, 0.7 … 1.3
    double alpha;     // contact exponent 1.4 … 1.8
    double flamDelay; // s; 0 when the hoof lands flat
    double flamGain;  // 0.3 … 0.7 of the main hit
    double shoeRing;  // 0 … 1
    double position;  // 0 … 1, strike position for modal gains sin(nπx)
    double character; // 0 … 1, the surface's own timbre axis (wetness, depth, cold, board …)
    double extra;     // 0 … 1, amount of secondary events (clods, clacks, pops …)
    double onset;     // s, where the impact starts in the take
};

using SurfaceRender = void (*)(const Strike&, Prng&, Stereo&);

struct SurfaceInfo
{
    const char* folder;
    int takes;
    int channels;
    int bitsPerSample;
    SurfaceRender render;
};

void renderDirt(const Strike&, Prng&, Stereo&);
void renderGrass(const Strike&, Prng&, Stereo&);
void renderGravel(const Strike&, Prng&, Stereo&);
void renderMud(const Strike&, Prng&, Stereo&);
void renderSand(const Strike&, Prng&, Stereo&);
void renderSnow(const Strike&, Prng&, Stereo&);
void renderStone(const Strike&, Prng&, Stereo&);
void renderWater(const Strike&, Prng&, Stereo&);
void renderWood(const Strike&, Prng&, Stereo&);

// The nine surfaces in bank order, with their recording formats.
const std::array<SurfaceInfo, 9>& surfaces();

// Hoof layers shared by the surface models.
// The take's contact force (mass, speed, stiffness and α from the strike; the flam added as a second,
// smaller pulse), normalised so a 1 m/s strike of a 3 kg limb has unit area.
Signal strikeForce(const Strike& strike, double tauRef, double mu, double rate);
// The hoof's own clop, which every surface shares: the capsule's hollow resonance (a group of close modes
// near 800 Hz), a broadband floor under it and a weaker partial at 2.1–2.7 kHz with the horn's crack, which
// grow in over the first few ms instead of starting with a click. Mixed so that its energy in the first
// 150 ms is `levelDb` over what `out` already holds there (the ground layer, all of it), then added.
// Returns the clop's energy in that window (channel mean), for layers that are set against it.
double addClop(Stereo& out, const Strike& strike, double groundTau, double levelDb, Prng& rng);
// The ground giving way under the load: noise between `lo` and `hi` Hz that follows the force and dies
// within a few ms of its end, mixed at `share` × the energy `body` already holds from `at` on.
void addSoil(Signal& body, const Signal& force, int at, double lo, double hi, double share, Prng& rng);
// Energy of the channel mean over [from, from + seconds).
double windowEnergy(const Stereo& s, int from, double seconds);
// The first difference of the force: the contact's own click, which carries its brightness.
Signal forceDerivative(const Signal& force, double rate);

} // namespace bankgen
