#pragma once

#include "scene/Scene.h"

#include <array>
#include <vector>

namespace clop::scene
{

inline constexpr double speedOfSound = 343.0; // m/s, at 20 °C

// Where a rider is at plan time `t`, and how fast its distance changes there (m/s, positive when receding;
// 0 before the first key point, after the last and at a single one).
struct Placement
{
    double azimuth = 0.0;
    double distance = 1.0;
    double radialSpeed = 0.0;
};

Placement placementAt(const std::vector<PositionKey>& keys, double t);

// Equal-power balance over the half circle in front, scaled so that 0° leaves both channels as they are:
// -90° gives the left channel +3 dB and the right nothing.
std::array<float, 2> balanceGains(double azimuth);

// Level against the recording's 1 m: 1 / distance, held at 1 nearer than 1 m.
double distanceGain(double distance);

// The playback-rate factor of a source whose distance changes at `radialSpeed`: c / (c + v).
double dopplerRate(double radialSpeed);

// Air's absorption at 20 °C, 70 % relative humidity and normal pressure (dB per metre) at `frequency` Hz.
double airAbsorptionDbPerMetre(double frequency);

// The extra air a sound crosses beyond the recording's 1 m, as a filter: four first-order low-pass sections
// matched to the absorption at 8 kHz, which follows its rise with frequency within about a decibel up to
// there. Nearer than 1 m, or at 1 m, it passes everything unchanged.
class AirFilter
{
public:
    AirFilter(double distance, double sampleRate);

    bool passesEverything() const { return bypass; }

    // Filters one channel in place from a fresh state.
    void process(float* samples, int count) const;

    // The filter's attenuation (dB, positive) at `frequency` Hz.
    double attenuationDb(double frequency) const;

private:
    static constexpr int sections = 4;
    bool bypass = true;
    double rate = 48000.0;
    double b0 = 1.0, a1 = 0.0; // each section: y = b0 (x + x[-1]) - a1 y[-1]
};

} // namespace clop::scene
