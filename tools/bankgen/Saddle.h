#pragma once

#include "Dsp.h"

namespace bankgen
{

constexpr double kSaddleRate = 44100.0;

// One saddle movement of the control track: a raised-cosine burst of the rider's and the tack's motion.
struct Movement
{
    double time;  // s, centre of the burst
    double width; // s, 120–250 ms in all
    double gain;  // linear, ±3 dB around 1
};

// The two tack recordings, mono at 44.1 kHz, peaking at −3 dBFS.
Signal renderGeneralSaddle(); // trot, canter and gallop sections, about 90 s
Signal renderWalkSaddle();    // walk, about 49 s

// The control tracks behind them (exposed for the checks of the rhythm).
std::vector<Movement> generalMovements();
std::vector<Movement> walkMovements();

} // namespace bankgen
