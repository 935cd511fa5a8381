#pragma once

#include <cmath>

namespace clop
{

// A level in decibels as a linear gain factor; -100 dB and below is silence.
inline float gainFromDecibels(double decibels)
{
    return decibels <= -100.0 ? 0.0f : static_cast<float>(std::pow(10.0, decibels / 20.0));
}

} // namespace clop
