#pragma once

#include <cmath>
#include <cstdint>

namespace bankgen
{

// Small, fully specified generator (PCG-XSH-RR 32) so that the bank is identical on every build,
// independent of the standard library's distributions and of any global rand() state.
class Prng
{
public:
    explicit Prng(std::uint64_t seed, std::uint64_t stream = 0x5851f42d4c957f2dULL)
        : increment((stream << 1u) | 1u)
    {
        next();
        state += seed;
        next();
    }

    // Seed for one take: every noise source of a take draws from streams derived from this.
    static Prng forTake(int surface, int take, int layer = 0)
    {
        const std::uint64_t key =
            (std::uint64_t(surface + 1) << 40) ^ (std::uint64_t(take + 1) << 20) ^ std::uint64_t(layer + 1);
        return Prng(mix(key), mix(key ^ 0x9e3779b97f4a7c15ULL));
    }

    std::uint32_t next()
    {
        const std::uint64_t old = state;
        state = old * 6364136223846793005ULL + increment;
        const auto xorShifted = std::uint32_t(((old >> 18u) ^ old) >> 27u);
        const auto rot = std::uint32_t(old >> 59u);
        return (xorShifted >> rot) | (xorShifted << ((32u - rot) & 31u));
    }

    // Uniform in [0, 1).
    double uniform() { return next() * (1.0 / 4294967296.0); }
    double uniform(double lo, double hi) { return lo + (hi - lo) * uniform(); }
    // Uniform in [-1, 1).
    double bipolar() { return 2.0 * uniform() - 1.0; }
    // Log-uniform between lo and hi (both > 0).
    double logUniform(double lo, double hi) { return lo * std::exp(std::log(hi / lo) * uniform()); }
    int integer(int lo, int hiInclusive) { return lo + int(uniform() * double(hiInclusive - lo + 1)); }
    bool chance(double p) { return uniform() < p; }
    // Exponential with mean 1: the heavy-tailed energies of grain impacts.
    double exponential() { return -std::log(1.0 - uniform()); }
    double gaussian()
    {
        const double u1 = 1.0 - uniform();
        const double u2 = uniform();
        return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
    }
    // Multiplicative jitter: value × (1 ± amount).
    double jitter(double value, double amount) { return value * (1.0 + amount * bipolar()); }

private:
    static std::uint64_t mix(std::uint64_t z)
    {
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }

    std::uint64_t state = 0;
    std::uint64_t increment;
};

} // namespace bankgen
