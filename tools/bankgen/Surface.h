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
// The small radiating modes (hoof, shoe, planks, slabs) are driven by the force's derivative: their sound
// pressure follows acceleration, which tilts the spectrum up by the frequency.
// Hoof-wall mode (330–500 Hz, T60 30–45 ms) and the hollow "tok" (0.8–1.5 kHz, T60 20–40 ms).
void addHoofBody(Signal& out, const Signal& force, int offset, const Strike& strike, double wallGain,
                 double tokGain, Prng& rng);
// Free–free steel bar modes of the shoe (1 : 2.76 : 5.40 : 8.93 from 0.46–0.66 kHz), nail-damped.
// `upperTilt` raises the upper modes (×(1 + upperTilt·n)), as a shoe nailed tight against stone rings them.
void addShoeRing(Signal& out, const Signal& force, int offset, const Strike& strike, double gain, Prng& rng,
                 double upperTilt = 0.0);
// The first difference of the force: the contact's own click, which carries its brightness.
Signal forceDerivative(const Signal& force, double rate);

} // namespace bankgen
