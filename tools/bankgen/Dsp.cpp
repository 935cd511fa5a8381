/*
 * Synthesises strike, grain, bubble and friction sounds in double precision and mixes them.
 * contactForce yields a force pulse of the type modalBank takes as its drive, and
 * stickSlipImpulses likewise yields a signal that formantFilter can shape. Grains, bubbles and
 * mono signals are summed into a caller's Stereo and clipped to its length, after which
 * mixBelowImpact can fold one Stereo into another under a level limit. Between calls only a
 * Biquad's filter memory and the Prng's position carry over, so the order of random draws is part
 * of the result.
 */
#include "Dsp.h"

#include <algorithm>
#include <cmath>

namespace bankgen
{

void Stereo::add(int frame, double value, double pan)
{
    if (frame < 0 || frame >= frames())
        return;
    // Maps pan -1…1 to an angle of 0…π/2. The √2 makes the centre unity: pan 0 gives cos(π/4)·√2 =
    // 1 in both channels, while hard left gives 1.414 and 0.
    const double angle = (std::clamp(pan, -1.0, 1.0) + 1.0) * kPi / 4.0;
    left[size_t(frame)] += value * std::cos(angle) * std::sqrt(2.0);
    right[size_t(frame)] += value * std::sin(angle) * std::sqrt(2.0);
}

void Stereo::mix(const Signal& source, int offset, double gain, double pan)
{
    const double angle = (std::clamp(pan, -1.0, 1.0) + 1.0) * kPi / 4.0;
    const double gl = gain * std::cos(angle) * std::sqrt(2.0);
    const double gr = gain * std::sin(angle) * std::sqrt(2.0);
    for (size_t i = 0; i < source.size(); ++i)
    {
        // A negative offset drops the head of the source, so those frames are skipped, whereas the
        // first frame past the end finishes the loop because later ones lie further out.
        const long frame = long(i) + offset;
        if (frame < 0)
            continue;
        if (frame >= frames())
            break;
        left[size_t(frame)] += source[i] * gl;
        right[size_t(frame)] += source[i] * gr;
    }
}

namespace
{
struct ContactRun
{
    Signal force;
    double peak = 0.0;
};

// Semi-implicit Euler at 32 sub-steps per output frame; each output frame is the mean force over its
// sub-steps, which keeps the very short shoe-on-stone pulses free of aliasing.
ContactRun simulate(double mass, double speed, double k, double alpha, double mu, double rate)
{
    constexpr int substeps = 32;
    const double dt = 1.0 / (rate * substeps);
    // Caps the run at a quarter second, 12000 frames at 48 kHz, for a contact that has not
    // separated by then.
    const int maxFrames = int(rate * 0.25);
    ContactRun run;
    double x = 0.0, v = speed;
    bool started = false;
    for (int frame = 0; frame < maxFrames; ++frame)
    {
        double sum = 0.0;
        for (int s = 0; s < substeps; ++s)
        {
            double f = 0.0;
            // Force exists only while the surfaces overlap. On the rebound v is negative and 1 +
            // mu·v can drop below zero, so the clamp keeps the ground from pulling the limb back.
            if (x > 0.0)
                f = std::max(0.0, k * std::pow(x, alpha) * (1.0 + mu * v));
            // Speed is updated before position, and position uses the new speed; this order is
            // what makes the step semi-implicit and keeps its energy from drifting upwards.
            v -= f / mass * dt;
            x += v * dt;
            started = started || x > 0.0;
            sum += f;
        }
        const double mean = sum / substeps;
        run.force.push_back(mean);
        run.peak = std::max(run.peak, mean);
        // Separation is tested once per output frame, so the last frame averages the end of the
        // pulse with the zero-force sub-steps after it. The started flag keeps a limb that has not
        // yet touched from ending the run.
        if (started && x <= 0.0)
            break;
    }
    return run;
}

} // namespace

Signal contactForce(const Contact& c, double rate)
{
    // Undamped power-law contact: ½·m·v² = k·xmax^(α+1)/(α+1) and τ = 2·(xmax/v)·I(α) with
    // I(α) = ∫₀¹ du/√(1 − u^(α+1)) = √π·Γ(1 + 1/(α+1)) / Γ(1/2 + 1/(α+1)). Solve for k at v = 1 m/s.
    const double p = 1.0 / (c.alpha + 1.0);
    const double integral = std::sqrt(kPi) * std::tgamma(1.0 + p) / std::tgamma(0.5 + p);
    // Inverts the contact-time formula at 1 m/s. With alpha = 1.5 the integral is about 1.47, so
    // tauRef = 5 ms gives a depth of about 1.7 mm; the energy balance then yields k.
    const double xmax = c.tauRef / (2.0 * integral);
    const double k = (c.alpha + 1.0) * 0.5 * c.mass / std::pow(xmax, c.alpha + 1.0);
    // The reference strike is undamped and at 1 m/s whatever the contact's own mu and speed.
    // Dividing by its peak, not by the run's own, preserves loudness differences between strikes.
    const auto reference = simulate(c.mass, 1.0, k, c.alpha, 0.0, rate);
    auto run = simulate(c.mass, c.speed, k, c.alpha, c.mu, rate);
    const double scale = reference.peak > 0.0 ? 1.0 / reference.peak : 1.0;
    for (auto& f : run.force)
        f *= scale;
    return run.force;
}

// Counts frames instead of measuring first to last, so gaps below the 1 % line do not add to the
// width. An empty or all-zero force gives 0.
double pulseWidth(const Signal& force, double rate)
{
    const double peak = force.empty() ? 0.0 : *std::max_element(force.begin(), force.end());
    long count = 0;
    for (double f : force)
        count += f > 0.01 * peak ? 1 : 0;
    return double(count) / rate;
}

void modalBank(const Signal& drive, std::span<const Mode> modes, double rate, Signal& out, int offset)
{
    // Output is bounded by the room left after offset, and a tail beyond it is cut. Only the upper
    // end is checked here, so offset has to be zero or more.
    const long length = long(out.size()) - offset;
    if (length <= 0)
        return;
    for (const auto& mode : modes)
    {
        // The cutoff is 0.45 of the rate, a little below Nyquist: 21.6 kHz at 48 kHz.
        if (mode.freq <= 0.0 || mode.freq >= 0.45 * rate || mode.gain == 0.0)
            continue;
        const double w = kTwoPi * mode.freq / rate;
        // The constant is ln 1000, so r raised to t60·rate is 0.001, which is -60 dB after t60
        // seconds.
        const double r = std::exp(-6.907755278982137 / (mode.t60 * rate));
        const double a1 = 2.0 * r * std::cos(w);
        const double a2 = -r * r;
        // A two-pole resonator answers an impulse with sin((n+1)w)/sin(w)·r^n; multiplying by
        // sin(w) cancels the divisor and leaves gain as the amplitude at every frequency.
        const double b = mode.gain * std::sin(w);
        double y1 = 0.0, y2 = 0.0;
        // Run until the input is over and the mode has decayed 100 dB.
        const long ring = long(mode.t60 * rate * 100.0 / 60.0);
        const long end = std::min<long>(length, long(drive.size()) + ring);
        for (long n = 0; n < end; ++n)
        {
            const double x = n < long(drive.size()) ? drive[size_t(n)] : 0.0;
            const double y = a1 * y1 + a2 * y2 + b * x;
            y2 = y1;
            y1 = y;
            out[size_t(n + offset)] += y;
        }
    }
}

Biquad::Biquad(double b0, double b1, double b2, double a0, double a1, double a2)
{
    // The section expects a leading denominator coefficient of 1, hence the division by a0. The
    // final argument clears the filter memory, so a new filter starts from silence.
    section.setCoefficients(b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0, true);
}

Biquad Biquad::lowPass(double freq, double q, double rate)
{
    // Limiting freq to 0.45 of the rate keeps w below π, where sin(w) and therefore alpha stay
    // positive. q must be above zero, as alpha divides by it.
    const double w = kTwoPi * std::min(freq, 0.45 * rate) / rate;
    const double alpha = std::sin(w) / (2.0 * q);
    const double c = std::cos(w);
    return Biquad((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

Biquad Biquad::highPass(double freq, double q, double rate)
{
    const double w = kTwoPi * std::min(freq, 0.45 * rate) / rate;
    const double alpha = std::sin(w) / (2.0 * q);
    const double c = std::cos(w);
    // The numerator sums to zero, so a constant input is removed, while the gain at Nyquist is 1.
    return Biquad((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

Biquad Biquad::bandPass(double freq, double q, double rate)
{
    const double w = kTwoPi * std::min(freq, 0.45 * rate) / rate;
    const double alpha = std::sin(w) / (2.0 * q);
    const double c = std::cos(w);
    // With numerator alpha, 0, -alpha the response is zero at both DC and Nyquist and exactly 1 at
    // the centre, whatever q is.
    return Biquad(alpha, 0, -alpha, 1 + alpha, -2 * c, 1 - alpha);
}

// Filter memory carries on from the previous call, so a long signal may be processed in
// consecutive blocks. The length is unchanged and ringing past the end is not rendered.
void Biquad::process(Signal& signal)
{
    for (auto& x : signal)
        x = section.tick(x);
}

// Takes one draw per frame, so changing frames shifts what later users of the same generator
// receive. A negative count gives an empty signal.
Signal whiteNoise(Prng& rng, int frames)
{
    Signal noise(size_t(std::max(frames, 0)));
    for (auto& x : noise)
        x = rng.bipolar();
    return noise;
}

double raisedCosine(double t, double width)
{
    // Also covers a width of zero or less: every t then meets one of the two tests, and the
    // division below is not reached.
    if (t <= 0.0 || t >= width)
        return 0.0;
    return 0.5 - 0.5 * std::cos(kTwoPi * t / width);
}

double exponentialDecay(double t, double t60)
{
    return t < 0.0 ? 0.0 : std::exp(-6.907755278982137 * t / t60);
}

double attackDecay(double t, double attack, double t60)
{
    if (t <= 0.0)
        return 0.0;
    // The rise ends at 1, where the decay begins, so the two join without a step. An attack of 0
    // skips this branch and its division; t = 0 still returns 0.
    if (t < attack)
        return 0.5 - 0.5 * std::cos(kPi * t / attack);
    return exponentialDecay(t - attack, t60);
}

Signal attackDecayEnvelope(int frames, double rate, double attack, double t60)
{
    Signal envelope(size_t(std::max(frames, 0)));
    for (size_t i = 0; i < envelope.size(); ++i)
        envelope[i] = attackDecay(double(i) / rate, attack, t60);
    return envelope;
}

void addGrain(Stereo& out, const Grain& g)
{
    if (g.freq >= 0.45 * out.rate || g.amp == 0.0)
        return;
    const int start = int(g.time * out.rate);
    // 1.4 times t60 lets the grain fall 84 dB before it is cut, and the rise is added because the
    // decay only starts after it.
    const int length = int((g.t60 * 1.4 + g.rise) * out.rate) + 2;
    const double w = kTwoPi * g.freq / out.rate;
    const double r = std::exp(-6.907755278982137 / (g.t60 * out.rate));
    // Recursive oscillator: sin((n+1)w)·r^n without a sin() per sample.
    const double a1 = 2.0 * r * std::cos(w), a2 = -r * r;
    // x is a single unit impulse that starts the ring on the first pass and is zeroed straight
    // after.
    double y1 = 0.0, y2 = 0.0, x = 1.0;
    const double angle = (std::clamp(g.pan, -1.0, 1.0) + 1.0) * kPi / 4.0;
    const double gl = g.amp * std::cos(angle) * std::sqrt(2.0);
    const double gr = g.amp * std::sin(angle) * std::sqrt(2.0);
    const int riseFrames = int(g.rise * out.rate);
    double hold = 1.0;
    for (int n = 0; n < length; ++n)
    {
        double y = a1 * y1 + a2 * y2 + x;
        x = 0.0;
        // The state is stored before the envelope scales y; feeding the scaled value back would
        // alter the oscillation itself.
        y2 = y1;
        y1 = y;
        // The decay starts once the rise is over.
        if (n < riseFrames)
        {
            // y has already shrunk by r^n and hold has grown to r^-n, so their product stays level
            // during the rise. Afterwards hold stays fixed and the decay counts from the end of
            // the rise.
            y *= (0.5 - 0.5 * std::cos(kPi * double(n) / double(riseFrames))) * hold;
            hold /= r;
        }
        else
            y *= hold;
        const int frame = start + n;
        if (frame < 0)
            continue;
        if (frame >= out.frames())
            break;
        out.left[size_t(frame)] += y * gl;
        out.right[size_t(frame)] += y * gr;
    }
}

std::vector<Grain> makeGrainCloud(Prng& rng, const GrainCloud& c)
{
    std::vector<Grain> grains;
    grains.reserve(size_t(std::max(c.count, 0)));
    // Event times: draw from the density (raised-cosine rise, then exponential fall) by rejection.
    const double horizon = c.attack + c.hold + (c.fade > 0.0 ? c.fade : c.t60);
    // Density peaks at 1, so it serves directly as the acceptance probability below. With fade and
    // fadeDb = 20, halfway through the fade gives 10^-0.5, about 0.32.
    auto densityAt = [&](double t)
    {
        if (t < c.attack)
            return attackDecay(t, c.attack, c.t60);
        if (t < c.attack + c.hold)
            return 1.0;
        if (c.fade > 0.0)
            return std::pow(10.0, -c.fadeDb / 20.0 * std::min(1.0, (t - c.attack - c.hold) / c.fade));
        return exponentialDecay((t - c.hold) - c.attack, c.t60);
    };
    for (int i = 0; i < c.count; ++i)
    {
        double t = 0.0, density = 0.0;
        // After 64 rejected draws the last time is kept, so the cloud has exactly count grains and
        // the loop is bounded.
        for (int attempt = 0; attempt < 64; ++attempt)
        {
            t = rng.uniform(0.0, horizon);
            density = densityAt(t);
            if (rng.uniform() < density)
                break;
        }
        const double size = rng.logUniform(0.05, 1.0); // 1 = the largest grain of the cloud
        // Maps size 1 to 0 and size 0.05 to 1, so the largest grain gets freqLo and t60Hi. Size
        // 0.25 gives about 0.29, which between 1000 and 8000 Hz is roughly 1820 Hz before
        // detuning.
        const double sizeLaw = (std::sqrt(1.0 / size) - 1.0) / (std::sqrt(1.0 / 0.05) - 1.0); // 0 … 1
        const double freq =
            c.freqLo * std::pow(c.freqHi / c.freqLo, sizeLaw) * (1.0 + c.freqSpread * rng.bipolar());
        const double t60 = c.t60Hi * std::pow(c.t60Lo / c.t60Hi, sizeLaw) * rng.jitter(1.0, 0.3);
        double amp = c.amp * std::min(rng.exponential(), c.energyCap) * std::pow(size, c.sizeLoudness);
        // Uses the density at the accepted time, so grains late in the fall are weaker as well as
        // rarer.
        if (c.energyFollowsLoad > 0.0)
            amp *= std::pow(density, c.energyFollowsLoad);
        // Random polarity keeps overlapping grains from piling up in one direction. Braced
        // initialisers evaluate left to right, so the sign is drawn before the pan; swapping them
        // changes the take for a given seed.
        grains.push_back({c.start + t, freq, t60, amp * (rng.chance(0.5) ? 1.0 : -1.0),
                          c.panWidth * rng.bipolar(), c.rise});
    }
    return grains;
}

void addGrains(Stereo& out, std::span<const Grain> grains)
{
    for (const auto& g : grains)
        addGrain(out, g);
}

namespace
{
// The bubble as a resonator whose pitch rises as it rings, driven by a raised-cosine burst of noise.
void addNoiseBubble(Stereo& out, const Bubble& b, Prng& rng)
{
    const double f0 = 3.0 / b.radius;
    // Damping is per second: a 1 mm bubble rings at 3000 Hz with d of about 358 at dampingScale 1.
    const double d = (0.13 / b.radius + 0.0072 * std::pow(b.radius, -1.5)) * b.dampingScale;
    // Two frames is the least that works: the raised cosine is zero at n = 0, so a one-frame burst
    // would be silent.
    const int burst = std::max(2, int(b.burst * out.rate));
    const int length = burst + int(7.0 / d * out.rate) + 1;
    const double r = std::exp(-d / out.rate);
    // Unit-variance noise of `burst` frames rings a resonator to about √(0.375·burst)·(1/(1−r)) at most;
    // scale back so `amp` keeps its meaning of the bubble's peak amplitude.
    const double norm = std::sqrt((1.0 - r * r) / (0.375 * double(burst)));
    const double amp = b.amp * std::pow(b.radius / 1e-3, 1.5) * norm;
    const int start = int(b.time * out.rate);
    const double angle = (std::clamp(b.pan, -1.0, 1.0) + 1.0) * kPi / 4.0;
    const double gl = std::cos(angle) * std::sqrt(2.0), gr = std::sin(angle) * std::sqrt(2.0);
    double y1 = 0.0, y2 = 0.0;
    for (int n = 0; n < length; ++n)
    {
        const double t = double(n) / out.rate;
        const double freq = std::min(f0 * (1.0 + b.rise * d * t), 0.45 * out.rate);
        const double w = kTwoPi * freq / out.rate;
        // Noise is drawn only during the burst, and the loop stops at the end of out, so a bubble
        // cut off there consumes fewer draws.
        const double x = n < burst ? rng.bipolar() * (0.5 - 0.5 * std::cos(kTwoPi * double(n) / burst)) : 0.0;
        const double y = 2.0 * r * std::cos(w) * y1 - r * r * y2 + x;
        y2 = y1;
        y1 = y;
        const int frame = start + n;
        if (frame < 0)
            continue;
        if (frame >= out.frames())
            break;
        out.left[size_t(frame)] += y * amp * gl;
        out.right[size_t(frame)] += y * amp * gr;
    }
}
} // namespace

void addBubble(Stereo& out, const Bubble& b, Prng* rng)
{
    // Without a generator a bubble with a burst falls through to the clean chirp. One pitched too
    // high also falls through, and the next limit check drops it.
    if (b.burst > 0.0 && rng != nullptr && 3.0 / b.radius < 0.45 * out.rate)
    {
        addNoiseBubble(out, b, *rng);
        return;
    }
    const double f0 = 3.0 / b.radius;
    if (f0 >= 0.45 * out.rate)
        return;
    const double d = (0.13 / b.radius + 0.0072 * std::pow(b.radius, -1.5)) * b.dampingScale;
    const double amp = b.amp * std::pow(b.radius / 1e-3, 1.5);
    const int start = int(b.time * out.rate);
    // exp(-7) is about 0.0009. Over that span d·t reaches 7, so a rise of 0.1 lifts the pitch to
    // 1.7 times f0.
    const int length = int(7.0 / d * out.rate) + 1; // ~-60 dB
    // The last fifth fades out with a raised cosine, so a loud bubble stops without a click.
    const int fadeOut = std::max(1, length / 5);
    const double angle = (std::clamp(b.pan, -1.0, 1.0) + 1.0) * kPi / 4.0;
    const double gl = std::cos(angle) * std::sqrt(2.0), gr = std::sin(angle) * std::sqrt(2.0);
    double phase = 0.0;
    const double decayStep = std::exp(-d / out.rate);
    double envelope = amp;
    for (int n = 0; n < length; ++n)
    {
        const double t = double(n) / out.rate;
        const double freq = std::min(f0 * (1.0 + b.rise * d * t), 0.45 * out.rate);
        // Phase is accumulated because the frequency changes every frame; computing it as
        // frequency times t would make the pitch sweep too far.
        phase += kTwoPi * freq / out.rate;
        // A 1 ms raised-cosine fade-in keeps the onset a soft bloop rather than a click.
        const double fade =
            (t < 1e-3 ? 0.5 - 0.5 * std::cos(kPi * t / 1e-3) : 1.0) *
            (n >= length - fadeOut
                 ? 0.5 + 0.5 * std::cos(kPi * double(n - (length - fadeOut)) / double(fadeOut))
                 : 1.0);
        const double y = envelope * fade * std::sin(phase);
        envelope *= decayStep;
        const int frame = start + n;
        if (frame < 0)
            continue;
        if (frame >= out.frames())
            break;
        out.left[size_t(frame)] += y * gl;
        out.right[size_t(frame)] += y * gr;
    }
}

Signal stickSlipImpulses(const Signal& drive, double rate, const StickSlip& f, Prng& rng)
{
    Signal impulses(drive.size(), 0.0);
    double load = 0.0;
    double untilSlip = 0.0;
    for (size_t n = 0; n < drive.size(); ++n)
    {
        const double level = std::max(drive[n], 0.0);
        // Load builds below the threshold too, and is released by the first slip once the drive
        // exceeds it.
        load += level / rate;
        if (level < f.threshold)
        {
            // A zero countdown makes the first frame back at or above the threshold slip at once,
            // given a positive slip rate.
            untilSlip = 0.0;
            continue;
        }
        const double strength = std::min(1.0, (level - f.threshold) / std::max(1e-9, 1.0 - f.threshold));
        const double slipRate = f.rateLo + (f.rateHi - f.rateLo) * strength;
        // The countdown is in slip periods, not seconds, so a changing rate takes effect at once.
        // At 250 slips per second and 48 kHz, one period lasts 192 frames.
        untilSlip -= slipRate / rate;
        if (untilSlip <= 0.0)
        {
            // Under a steady drive the load per slip is about drive/slipRate, so multiplying by
            // slipRate leaves about √drive: faster slipping does not make each slip quieter.
            impulses[n] = std::sqrt(load * slipRate) * (rng.chance(0.5) ? 1.0 : -1.0);
            load = 0.0;
            untilSlip = rng.jitter(1.0, f.jitter);
        }
    }
    return impulses;
}

Signal formantFilter(const Signal& excitation, std::span<const Formant> formants, double rate)
{
    Signal out(excitation.size(), 0.0);
    for (const auto& formant : formants)
    {
        // Each formant filters the original excitation with a fresh section, so the bands run in
        // parallel and their order does not affect the response. The output ends with the
        // excitation, cutting the ringing.
        auto section = Biquad::bandPass(formant.freq, formant.q, rate);
        for (size_t n = 0; n < excitation.size(); ++n)
            out[n] += formant.gain * section.tick(excitation[n]);
    }
    return out;
}

namespace
{
// 1 ms RMS of the channel mean, every half millisecond (entry k covers [k·hop, k·hop + 1 ms)).
std::vector<double> millisecondLevels(const Stereo& s, int window, int hop)
{
    std::vector<double> levels;
    // Only whole windows are measured, so a signal shorter than one window gives an empty list.
    for (int start = 0; start + window <= s.frames(); start += hop)
    {
        double e = 0.0;
        for (int i = start; i < start + window; ++i)
        {
            const double m = 0.5 * (s.left[size_t(i)] + s.right[size_t(i)]);
            e += m * m;
        }
        levels.push_back(std::sqrt(e / window));
    }
    return levels;
}
} // namespace

void mixBelowImpact(Stereo& impact, const Stereo& late, double ratio)
{
    // The minimum window of 2 keeps hop at 1 or more, without which the measuring loop would not
    // advance. Both layers are measured with the impact's rate, so they must share it.
    const int window = std::max(2, int(impact.rate * 0.001)), hop = window / 2;
    const auto impactLevels = millisecondLevels(impact, window, hop);
    const auto lateLevels = millisecondLevels(late, window, hop);
    const double limit =
        ratio * (impactLevels.empty() ? 0.0 : *std::max_element(impactLevels.begin(), impactLevels.end()));
    // Only the moments that would outdo the impact are turned down, and each over the whole millisecond
    // around it, so the rest of the secondary events keep their level and the gain moves smoothly.
    std::vector<double> gain(lateLevels.size(), 1.0);
    // Taking the minimum lets the strongest cut win where spans overlap. With a limit of 0.5 and a
    // level of 1.0 at entry 10, entries 8 to 12 drop to at most 0.5.
    for (size_t k = 0; k < lateLevels.size(); ++k)
        if (lateLevels[k] > limit)
            for (size_t j = k >= 2 ? k - 2 : 0; j <= std::min(lateLevels.size() - 1, k + 2); ++j)
                gain[j] = std::min(gain[j], limit / lateLevels[k]);
    for (int i = 0; i < impact.frames() && i < late.frames(); ++i)
    {
        // Linear between the centres of neighbouring measurements.
        const double position = double(i - window / 2) / double(hop);
        double g = 1.0;
        if (!gain.empty())
        {
            // Frames before the first centre or after the last hold the end gains. With window 48
            // and hop 24, frame 36 is at position 0.5, halfway between entries 0 and 1.
            const long k = std::clamp(long(std::floor(position)), 0L, long(gain.size()) - 1);
            const long next = std::min(k + 1, long(gain.size()) - 1);
            const double frac = std::clamp(position - double(k), 0.0, 1.0);
            g = gain[size_t(k)] + (gain[size_t(next)] - gain[size_t(k)]) * frac;
        }
        impact.left[size_t(i)] += g * late.left[size_t(i)];
        impact.right[size_t(i)] += g * late.right[size_t(i)];
    }
}

void highPassInPlace(Signal& signal, double freq, double rate)
{
    // A second-order section; q = 0.7071 gives the Butterworth response, flat with no peak at the
    // corner. It is new on each call, so no memory passes between signals.
    auto section = Biquad::highPass(freq, 0.7071, rate);
    section.process(signal);
}

} // namespace bankgen
