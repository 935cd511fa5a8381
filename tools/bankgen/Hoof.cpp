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

double addClop(Stereo& out, const Strike& s, double groundTau, double levelDb, Prng& rng)
{
    const int at = int(s.onset * kHoofRate);
    // The horn meets the ground's crust before the load spreads: a stiffer contact inside the ground's
    // long one, shorter (brighter) for a harder strike.
    const double wallTau = std::clamp(0.45 * groundTau, 1.3e-3, 3.2e-3) * (1.15 - 0.3 * s.hardness);
    const auto force = strikeForce(s, wallTau, 0.3, kHoofRate);
    const auto drive = forceDerivative(force, kHoofRate);

    const int frames = int(0.25 * kHoofRate);
    Signal knock(size_t(frames), 0.0);
    const double wall = rng.uniform(400.0, 600.0);
    const std::array<Mode, 4> modes{{
        {wall, rng.uniform(0.030, 0.045), 1.0},
        // The wall is a shell, not a bar: a second, close mode beats with the first and widens the line.
        {wall * rng.uniform(1.12, 1.3), rng.uniform(0.025, 0.035), 0.45},
        {rng.uniform(800.0, 1500.0), rng.uniform(0.020, 0.040),
         (0.3 + 0.3 * s.hardness) * (0.5 + 0.5 * std::sin(kPi * (0.3 + 0.5 * s.position)))},
        {rng.uniform(1700.0, 2600.0), rng.uniform(0.010, 0.020), 0.1 + 0.1 * s.hardness},
    }};
    modalBank(drive, modes, kHoofRate, knock, 0);

    // The crack of the horn: band-limited noise over the contact and a few ms after it.
    double modal = 0.0;
    for (double x : knock)
        modal += x * x;
    auto noise = whiteNoise(rng, frames);
    auto bp = Biquad::bandPass(rng.uniform(550.0, 900.0), 0.7, kHoofRate);
    auto lp = Biquad::lowPass(2000.0 + 1000.0 * s.hardness, 0.7071, kHoofRate);
    const double crackT60 = rng.uniform(0.018, 0.03);
    double crackEnergy = 0.0;
    for (int n = 0; n < frames; ++n)
    {
        noise[size_t(n)] =
            lp.tick(bp.tick(noise[size_t(n)])) * attackDecay(double(n) / kHoofRate, 0.6 * wallTau, crackT60);
        crackEnergy += noise[size_t(n)] * noise[size_t(n)];
    }
    const double crackGain = crackEnergy > 0.0 ? std::sqrt(0.45 * modal / crackEnergy) : 0.0;
    for (int n = 0; n < frames; ++n)
        knock[size_t(n)] += crackGain * noise[size_t(n)];

    double knockEnergy = 0.0;
    for (int n = 0; n < std::min(frames, int(0.15 * kHoofRate)); ++n)
        knockEnergy += knock[size_t(n)] * knock[size_t(n)];
    const double ground = windowEnergy(out, at, 0.15);
    const double target = ground * std::pow(10.0, levelDb / 10.0);
    const double gain = knockEnergy > 0.0 && ground > 0.0 ? std::sqrt(target / knockEnergy) : 0.0;
    out.mix(knock, at, gain);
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
