#pragma once

namespace clop
{

// Float samples to 32-bit integers, exactly as JUCE's writers convert them (values at or beyond full scale
// clamp, the rest are scaled by 2^31 - 1 in double precision and rounded half to even), several at a time.
// A file written from these integers is byte for byte the one JUCE writes from the floats.
void floatsToPcm32(const float* source, int* destination, int count) noexcept;

} // namespace clop
