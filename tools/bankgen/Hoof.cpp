#include "Surface.h"

#include <algorithm>
#include <cmath>

namespace bankgen
{

const std::array<SurfaceInfo, 9>& surfaces()
{
    // Granular and splashing surfaces are stereo (their debris spreads around the hoof); the compact
    // impacts are mono. The bit depths keep the whole bank within its fixed size.
    static const std::array<SurfaceInfo, 9> table{{
        {"dirt", 16, 1, 16, renderDirt},
        {"grass", 16, 2, 16, renderGrass},
        {"gravel", 16, 2, 16, renderGravel},
        {"mud", 15, 1, 24, renderMud},
        {"sand", 15, 1, 16, renderSand},
        {"snow", 16, 2, 16, renderSnow},
        {"stone", 16, 1, 24, renderStone},
        {"water", 16, 2, 16, renderWater},
        {"wood", 16, 1, 24, renderWood},
    }};
    return table;
}

Signal strikeForce(const Strike& s, double tauRef, double mu, double rate)
{
    Contact contact;
    contact.mass = s.mass;
    contact.speed = s.speed;
    // Contact time goes as k^(-1/(α+1)).
    contact.tauRef = tauRef * std::pow(s.stiffness, -1.0 / (s.alpha + 1.0));
    contact.alpha = s.alpha;
    contact.mu = mu;
    auto force = contactForce(contact, rate);

    // Unit area for a 1 m/s strike of 3 kg: area follows the momentum m·v.
    Contact reference = contact;
    reference.speed = 1.0;
    reference.mu = 0.0;
    const auto referenceForce = contactForce(reference, rate);
    double area = 0.0;
    for (double f : referenceForce)
        area += f;
    const double scale = area > 0.0 ? (s.mass / 3.0) / area : 1.0;
    for (auto& f : force)
        f *= scale;

    if (s.flamDelay > 0.0)
    {
        // A lateral-first landing: the first part of the wall touches a few ms before the rest.
        const int delay = int(s.flamDelay * rate);
        Signal flam(force.size() + size_t(delay), 0.0);
        for (size_t i = 0; i < force.size(); ++i)
        {
            flam[i] += force[i] * s.flamGain;
            flam[i + size_t(delay)] += force[i];
        }
        return flam;
    }
    return force;
}

double windowEnergy(const Stereo& s, int from, double seconds)
{
    double e = 0.0;
    const int to = std::min(s.frames(), from + int(seconds * s.rate));
    for (int i = std::max(0, from); i < to; ++i)
    {
        const double m = 0.5 * (s.left[size_t(i)] + s.right[size_t(i)]);
        e += m * m;
    }
    return e;
}

void addSoil(Signal& body, const Signal& force, int at, double lo, double hi, double share, Prng& rng)
{
    const int frames = int(force.size()) + int(0.03 * kHoofRate);
    auto noise = whiteNoise(rng, frames);
    auto hp = Biquad::highPass(lo, 0.7071, kHoofRate);
    auto lp = Biquad::lowPass(hi, 0.7071, kHoofRate);
    double peak = 1e-12;
    for (double f : force)
        peak = std::max(peak, f);
    double e = 0.0;
    for (int n = 0; n < frames; ++n)
    {
        const double since = double(n - int(force.size())) / kHoofRate;
        const double env = n < int(force.size()) ? force[size_t(n)] / peak
                                                 : force.back() / peak * exponentialDecay(since, 0.01);
        noise[size_t(n)] = lp.tick(hp.tick(noise[size_t(n)])) * env;
        e += noise[size_t(n)] * noise[size_t(n)];
    }
    double ground = 0.0;
    for (size_t i = size_t(std::max(0, at)); i < body.size(); ++i)
        ground += body[i] * body[i];
    const double gain = e > 0.0 ? std::sqrt(share * ground / e) : 0.0;
    for (int n = 0; n < frames && at + n < int(body.size()); ++n)
        body[size_t(at + n)] += gain * noise[size_t(n)];
}

namespace
{
// Noise under an envelope that rises over `rise` (raised cosine) and then dies away with `t60`.
Signal envelopedNoise(Prng& rng, int frames, double rise, double t60)
{
    auto noise = whiteNoise(rng, frames);
    for (int n = 0; n < frames; ++n)
        noise[size_t(n)] *= attackDecay(double(n) / kHoofRate, rise, t60);
    return noise;
}

double energyOf(const Signal& x, int frames)
{
    double e = 0.0;
    for (int n = 0; n < std::min(frames, int(x.size())); ++n)
        e += x[size_t(n)] * x[size_t(n)];
    return e;
}

// Adds `part` to `sum` scaled so that its energy in the first `frames` is `share` × `reference`.
void addAtShare(Signal& sum, const Signal& part, double share, double reference, int frames)
{
    const double e = energyOf(part, frames);
    const double gain = e > 0.0 ? std::sqrt(share * reference / e) : 0.0;
    for (size_t n = 0; n < std::min(sum.size(), part.size()); ++n)
        sum[n] += gain * part[n];
}
} // namespace

double addClop(Stereo& out, const Strike& s, double groundTau, double levelDb, Prng& rng)
{
    const int at = int(s.onset * kHoofRate);
    const int frames = int(0.3 * kHoofRate), window = int(0.15 * kHoofRate);
    // The load spreads over the wall in a few ms: slower on soft ground and for a soft strike. The hollow
    // capsule is rung by the whole spread, not by a click, so the knock swells in rather than snapping.
    const double rise = std::clamp(0.3 * groundTau, 1.4e-3, 3.0e-3) * (1.25 - 0.4 * s.hardness);
    const auto drive = envelopedNoise(rng, frames, rise, rng.uniform(0.006, 0.01));

    // The clop: the capsule's hollow resonance, a group of close, moderately damped modes near 800 Hz.
    const double f0 = rng.uniform(770.0, 830.0);
    const double side = 0.5 + 0.5 * std::sin(kPi * (0.2 + 0.6 * s.position));
    const std::array<Mode, 5> capsule{{
        {f0, rng.uniform(0.065, 0.085), 1.0},
        {f0 * rng.uniform(0.90, 0.93), rng.uniform(0.03, 0.04), 0.55 * side},
        {f0 * rng.uniform(1.10, 1.15), rng.uniform(0.025, 0.035), 0.7 * (1.5 - side)},
        {f0 * rng.uniform(1.25, 1.35), rng.uniform(0.015, 0.025), 0.3},
        // The wall's own mode an octave down, which the air carries only faintly.
        {rng.uniform(400.0, 480.0), rng.uniform(0.02, 0.03), 0.01},
    }};
    Signal clop(size_t(frames), 0.0);
    modalBank(drive, capsule, kHoofRate, clop, 0);
    const double group = energyOf(clop, window);

    // The horn's knock under it: a broadband floor over the whole clop range, gone within 20 ms.
    {
        auto floor = envelopedNoise(rng, frames, rise, rng.uniform(0.018, 0.026));
        auto hp = Biquad::highPass(330.0, 0.7071, kHoofRate),
             hp2 = Biquad::highPass(330.0, 0.7071, kHoofRate);
        auto lp = Biquad::lowPass(1300.0 + 400.0 * s.hardness, 0.7071, kHoofRate);
        auto lp2 = Biquad::lowPass(1700.0, 0.7071, kHoofRate);
        for (auto& x : floor)
            x = lp2.tick(lp.tick(hp2.tick(hp.tick(x))));
        addAtShare(clop, floor, 0.16, group, window);
    }

    // The bite: the stiff horn at full load, a few ms after the first touch. A weaker partial of the
    // capsule at 2.1–2.7 kHz and the crack above it grow in over the rise of the load.
    {
        const double biteRise = rise * rng.uniform(1.9, 2.3);
        const auto biteDrive = envelopedNoise(rng, frames, biteRise, rng.uniform(0.006, 0.009));
        const std::array<Mode, 1> upper{{{rng.uniform(2100.0, 2700.0), rng.uniform(0.012, 0.02), 1.0}}};
        Signal partial(size_t(frames), 0.0);
        modalBank(biteDrive, upper, kHoofRate, partial, 0);
        addAtShare(clop, partial, 0.035 * (0.7 + 0.6 * s.hardness), group, window);
        auto crack = envelopedNoise(rng, frames, biteRise, rng.uniform(0.008, 0.012));
        auto hp = Biquad::highPass(2400.0, 0.7071, kHoofRate),
             hp2 = Biquad::highPass(2400.0, 0.7071, kHoofRate);
        auto lp = Biquad::lowPass(3500.0 + 1500.0 * s.hardness, 0.7071, kHoofRate),
             lp2 = Biquad::lowPass(6000.0, 0.7071, kHoofRate);
        for (auto& x : crack)
            x = lp2.tick(lp.tick(hp2.tick(hp.tick(x))));
        addAtShare(clop, crack, 0.03 * (0.7 + 0.6 * s.hardness), group, window);
    }

    const double knockEnergy = energyOf(clop, window);
    const double ground = windowEnergy(out, at, 0.15);
    const double target = ground * std::pow(10.0, levelDb / 10.0);
    const double gain = knockEnergy > 0.0 && ground > 0.0 ? std::sqrt(target / knockEnergy) : 0.0;
    out.mix(clop, at, gain);
    return target;
}

Signal forceDerivative(const Signal& force, double rate)
{
    Signal d(force.size() + 1, 0.0);
    double prev = 0.0;
    for (size_t i = 0; i < force.size(); ++i)
    {
        d[i] = (force[i] - prev) * rate / 1000.0;
        prev = force[i];
    }
    d[force.size()] = -prev * rate / 1000.0;
    return d;
}

} // namespace bankgen
