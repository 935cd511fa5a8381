#pragma once

// Shared building blocks of every surface model and of the tack recordings: contact force, modal
// bank, filters, grain cloud, bubbles, stick-slip friction and envelopes. Everything is plain double
// arithmetic driven by our own Prng, so a take is a pure function of its seed and parameters.

#include "Prng.h"

#include <stk/BiQuad.h>

#include <span>
#include <vector>

namespace bankgen
{

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;

using Signal = std::vector<double>;

// Two layers of one take or recording; mono sources are rendered with pan 0 and folded down later.
struct Stereo
{
    Stereo(int frameCount, double sampleRate)
        : left(size_t(frameCount), 0.0), right(size_t(frameCount), 0.0), rate(sampleRate)
    {
    }

    int frames() const { return int(left.size()); }
    // Constant-power pan, -1 left … +1 right.
    void add(int frame, double value, double pan = 0.0);
    // Adds a mono signal starting at frame `offset` with the given gain and pan.
    void mix(const Signal& source, int offset, double gain, double pan = 0.0);

    Signal left, right;
    double rate;
};

// Hunt–Crossley contact f = k·x^α·(1 + μ·ẋ) between a limb of effective mass m arriving at speed v and
// the ground. The stiffness is not given directly: tauRef is the contact time the pair would have at
// 1 m/s without damping, which is what one hears and tunes, and k follows from it.
struct Contact
{
    double mass = 3.0;    // kg
    double speed = 1.0;   // m/s
    double tauRef = 5e-3; // s
    double alpha = 1.5;
    double mu = 0.0; // s/m
};

// The force pulse, sampled at `rate`, in units of the peak force of the same pair struck at 1 m/s
// (so a harder strike is louder: peak ∝ v^1.2 for α = 1.5).
Signal contactForce(const Contact& contact, double rate);

// The pulse's duration in seconds (frames above 1 % of its peak).
double pulseWidth(const Signal& force, double rate);

struct Mode
{
    double freq; // Hz
    double t60;  // s
    double gain; // amplitude of the impulse response
};

// Drives a bank of two-pole resonators with `drive` and adds their sum to `out` from `offset` on.
// Modes at or above Nyquist are skipped.
void modalBank(const Signal& drive, std::span<const Mode> modes, double rate, Signal& out, int offset = 0);

// Second-order section (STK's BiQuad) with the usual audio-EQ designs.
class Biquad
{
public:
    static Biquad lowPass(double freq, double q, double rate);
    static Biquad highPass(double freq, double q, double rate);
    static Biquad bandPass(double freq, double q, double rate); // 0 dB at the centre
    double tick(double x) { return section.tick(x); }
    void process(Signal& signal);

private:
    Biquad(double b0, double b1, double b2, double a0, double a1, double a2);
    stk::BiQuad section;
};

// White noise in [-1, 1).
Signal whiteNoise(Prng& rng, int frames);

// Envelopes.
double raisedCosine(double t, double width);             // 0 … 1 … 0 over [0, width]
double attackDecay(double t, double attack, double t60); // rises in `attack`, then T60 decay
double exponentialDecay(double t, double t60);           // 1 at t = 0, −60 dB at t60
Signal attackDecayEnvelope(int frames, double rate, double attack, double t60);

// One grain: a struck micro-resonator (damped sinusoid starting from zero).
struct Grain
{
    double time; // s
    double freq; // Hz
    double t60;  // s
    double amp;
    double pan;
    // s of raised-cosine rise; 0 starts the ring at once. A grain of a few cycles with a rise is a soft
    // tick rather than a broadband click.
    double rise = 0.0;
};
void addGrain(Stereo& out, const Grain& grain);

// A cloud of grain impacts (stochastic particle model): event times follow a density envelope that
// rises over `attack` and decays with `t60` after `start`; grain size is drawn log-uniformly and sets
// frequency (f ∝ 1/√size) and decay (smaller is higher and shorter); energies are exponential.
struct GrainCloud
{
    int count = 100;
    double start = 0.0; // s
    double attack = 0.005;
    double t60 = 0.2;                    // of the event density
    double freqLo = 1000, freqHi = 8000; // Hz, for the largest and smallest grains
    double t60Lo = 0.001, t60Hi = 0.006; // s, for the smallest and largest grains
    double freqSpread = 0.15;            // random detune around the size law
    double amp = 1.0;
    double panWidth = 0.0;
    double sizeLoudness = 0.5; // amplitude ∝ size^sizeLoudness
    double hold = 0.0;         // s of full density between the rise and the decay
    // Grain amplitude ∝ density^energyFollowsLoad: as the load eases, the later events are weaker,
    // so the cloud fades out instead of stopping when the events run out.
    double energyFollowsLoad = 0.0;
    // When > 0, the density falls by fadeDb over `fade` s after the hold (instead of decaying with t60)
    // and the cloud ends there: a load that eases off. Falling evenly in dB, together with
    // energyFollowsLoad, the events die away rather than stop.
    double fade = 0.0;
    double fadeDb = 20.0;
    double energyCap = 1e9; // largest exponential draw: keeps single events below the impact's peak
    double rise = 0.0;      // s, each grain's raised-cosine rise (see Grain)
};
std::vector<Grain> makeGrainCloud(Prng& rng, const GrainCloud& cloud);
void addGrains(Stereo& out, std::span<const Grain> grains);

// A rising-pitch bubble after van den Doel: f0 = 3/r, damping d = 0.13/r + 0.0072·r^-1.5 (× dampingScale),
// f(t) = f0·(1 + ξ·d·t), amplitude ∝ r^1.5.
struct Bubble
{
    double time;   // s
    double radius; // m
    double amp;    // scale on top of r^1.5 (normalised to a 1 mm bubble)
    double rise = 0.1;
    double dampingScale = 1.0;
    double pan = 0.0;
    // s of noise that excites the bubble's resonance instead of a clean start: a real bubble in mud or
    // splashing water is kicked by turbulence, which spreads its line into a band and keeps it from
    // sounding like a sine. 0 rings a clean chirp.
    double burst = 0.0;
};
void addBubble(Stereo& out, const Bubble& bubble, Prng* rng = nullptr);

// Stick-slip friction: the tangential load builds with `drive` (≥ 0); a slip happens when it exceeds a
// jittered static threshold, at a rate that grows with the drive (slow creak when gentle, fast when hard).
// Each slip is an impulse of amplitude √(load built up since the last slip).
struct StickSlip
{
    double rateLo = 40.0;   // slips per second at the threshold drive
    double rateHi = 250.0;  // slips per second at full drive
    double threshold = 0.1; // drive below which the surfaces stick
    double jitter = 0.35;   // per-slip period jitter (×(1 ± jitter))
};
Signal stickSlipImpulses(const Signal& drive, double rate, const StickSlip& friction, Prng& rng);

// Fills a resonant body (formant bank) with an excitation: sum of band-pass sections.
struct Formant
{
    double freq, q, gain;
};
Signal formantFilter(const Signal& excitation, std::span<const Formant> formants, double rate);

// Adds `late` (the secondary events of a footfall: clods, bubbles, droplets) to `impact`, turning down
// only those of its moments whose 1 ms level would exceed `ratio` of the impact's loudest 1 ms. A hoof's
// impact is its loudest moment; what follows it may come close but should not outdo it.
void mixBelowImpact(Stereo& impact, const Stereo& late, double ratio);

// One-pole DC blocker / rumble high-pass applied in place.
void highPassInPlace(Signal& signal, double freq, double rate);

} // namespace bankgen
