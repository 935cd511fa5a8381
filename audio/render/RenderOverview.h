#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace clop
{

inline constexpr int overviewColumns = 1400;
using Overview = std::array<float, overviewColumns>;

// Reduces a layer to its waveform overview: column k holds the largest magnitude, over both channels, of
// frames floor(k * N / 1400) up to floor((k + 1) * N / 1400). A silent layer gives all zeros.
void computeOverview(const juce::AudioBuffer<float>& layer, Overview& overview);

} // namespace clop
