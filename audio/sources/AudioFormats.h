#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace clop
{

// Registers every format the program decodes (imports and the built-in bank alike): WAV first, then AIFF,
// FLAC, Ogg Vorbis and MP3 through libmpg123. JUCE's own MP3 decoder is deliberately left out.
void registerAudioFormats(juce::AudioFormatManager& formats);

} // namespace clop
