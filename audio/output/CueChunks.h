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

// Appends chunks to a WAV file that is being staged (never to one already in place): after its last byte,
// on a word boundary, with the RIFF size rewritten. False when the file is no RIFF/WAVE file, the result
// would pass 4 GiB, or a write fails.
bool appendChunksToWavFile(const juce::File& stagedWav, const juce::MemoryBlock& chunks);

} // namespace clop
