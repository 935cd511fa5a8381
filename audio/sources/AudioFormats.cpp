/*
 * Fills a format manager with the program's decoders; the manager takes ownership of the raw
 * pointers, and the true flag makes WAV its default format.
 */
#include "audio/sources/AudioFormats.h"

#include "audio/sources/Mpg123AudioFormat.h"

namespace clop
{

void registerAudioFormats(juce::AudioFormatManager& formats)
{
    formats.registerFormat(new juce::WavAudioFormat(), true);
    formats.registerFormat(new juce::AiffAudioFormat(), false);
#if JUCE_USE_FLAC
    formats.registerFormat(new juce::FlacAudioFormat(), false);
#endif
#if JUCE_USE_OGGVORBIS
    formats.registerFormat(new juce::OggVorbisAudioFormat(), false);
#endif
    formats.registerFormat(new Mpg123AudioFormat(), false);
}

} // namespace clop
