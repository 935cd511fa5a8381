#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace clop
{

// Registers every format the program decodes (imports and the built-in bank alike), WAV first.
void registerAudioFormats(juce::AudioFormatManager& formats);

} // namespace clop
