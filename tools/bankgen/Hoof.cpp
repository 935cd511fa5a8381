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

void addHoofBody(Signal& out, const Signal& force, int offset, const Strike& s, double wallGain,
                 double tokGain, Prng& rng)
{
    const std::array<Mode, 3> modes{{
        {rng.uniform(330.0, 500.0), rng.uniform(0.030, 0.045), wallGain},
        {rng.uniform(800.0, 1500.0), rng.uniform(0.020, 0.040),
         tokGain * std::sin(kPi * (0.3 + 0.5 * s.position))},
        {rng.uniform(1700.0, 2600.0), rng.uniform(0.012, 0.025),
         0.4 * tokGain * std::sin(kTwoPi * s.position + 0.5)},
    }};
    modalBank(forceDerivative(force, kHoofRate), modes, kHoofRate, out, offset);
}

void addShoeRing(Signal& out, const Signal& force, int offset, const Strike& s, double gain, Prng& rng,
                 double upperTilt)
{
    if (gain <= 0.0)
        return;
    static constexpr std::array<double, 4> ratios{1.0, 2.76, 5.40, 8.93};
    const double base = rng.uniform(460.0, 660.0);
    std::array<Mode, 4> modes{};
    for (size_t n = 0; n < ratios.size(); ++n)
    {
        // Nails damp the higher modes faster.
        const double t60 = rng.uniform(0.06, 0.15) / std::pow(double(n + 1), 0.3);
        // The fundamental radiates poorly from the thin bar; the upper modes carry the ring.
        const double shape = (std::abs(std::sin(kPi * double(n + 1) * (0.15 + 0.7 * s.position))) + 0.15) *
                             (n == 0 ? 0.3 : 1.0);
        modes[n] = {base * ratios[n] * rng.jitter(1.0, 0.03), t60,
                    gain * shape * s.shoeRing * (1.0 + upperTilt * double(n))};
    }
    modalBank(forceDerivative(force, kHoofRate), modes, kHoofRate, out, offset);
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
