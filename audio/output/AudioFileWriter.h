#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

namespace clop
{

// Writes one stereo float buffer as one file in the given export format (0 ... 5), replacing whatever the
// file held. WAV is laid out byte for byte as JUCE's writer lays it out without metadata; MP3 is constant bit
// rate through LAME without a VBR/info tag. A mono buffer is written to both channels. Returns false on any
// failure; the file may then hold a partial write, so callers write to a temporary file.
bool writeAudioFile(const juce::File& file, const juce::AudioBuffer<float>& buffer, int formatIndex);

} // namespace clop
