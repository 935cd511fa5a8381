#pragma once

#include "audio/output/ClipMarkers.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace clop
{

// The plain label-track text that audio editors import: one line per marker, start, end and label
// separated by tabs, times in seconds with six decimals (a point has end = start).
juce::String labelFileText(const std::vector<Marker>& markers, int sampleRate);

// The label file of an audio file: beside it, with the same name and the extension ".txt".
juce::File labelFileFor(const juce::File& audioFile);

} // namespace clop
