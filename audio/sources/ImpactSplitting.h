#pragma once

#include "model/Sample.h"

#include <vector>

namespace clop
{

inline constexpr int maxImpacts = 300;

// Frames at which impacts start: a 2 ms block louder than 12 % of the peak after at least 80 ms of blocks
// below 4.5 % of it. At most maxImpacts.
std::vector<int> findImpacts(const juce::AudioBuffer<float>& audio, double sampleRate);

// Cuts a take into one analysed Sample per impact, each from 25 ms before its impact to 25 ms before the next
// (the last to the end), at most 6 s long, named "<name> #<k>". A recording with fewer than two impacts is
// returned as it is.
SampleList splitImpacts(const SamplePtr& recording);

} // namespace clop
