#include "audio/sources/AudioFormats.h"

namespace clop
{

void registerAudioFormats(juce::AudioFormatManager& formats)
{
    formats.registerBasicFormats();
}

} // namespace clop
