#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace clop
{

// The RIFF `smpl` chunk that tells samplers and game engines where a WAV loops: one forward loop over the
// whole clip, from frame 0 to its last frame (both inclusive, as the chunk counts them), repeated without
// end, unity note middle C. Empty for a clip without frames or one too long for the chunk's 32-bit frames.
// Meant to follow the data chunk, as the cue chunks do, so readers that skip it see the same audio.
juce::MemoryBlock loopPointChunk(std::int64_t frames, int sampleRate);

} // namespace clop
