#pragma once

#include "audio/output/ClipMarkers.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace clop
{

// The RIFF chunks that carry markers in a WAV file: a `cue ` chunk with one cue point per marker (ids from 1,
// in list order, positions in frames of the data chunk) and a `LIST`/`adtl` chunk with a `labl` text per
// point and an `ltxt` length per region. Every chunk is padded to an even length.
juce::MemoryBlock cueChunks(const std::vector<Marker>& markers);

// Appends those chunks to a complete RIFF/WAVE image (after its data chunk, so readers that skip unknown
// chunks read the audio as before) and rewrites the RIFF size. Fails, leaving the image as it was, when it
// is not a RIFF/WAVE image or would grow past the format's 4 GiB.
juce::Result appendCueChunks(juce::MemoryBlock& wav, const std::vector<Marker>& markers);

// Reads a written WAV file, appends the chunks and writes it back through the safe-write routine, so the
// file is either the unmarked or the marked clip. The Result's message names the file.
juce::Result addMarkersToWavFile(const juce::File& wav, const std::vector<Marker>& markers);

} // namespace clop
