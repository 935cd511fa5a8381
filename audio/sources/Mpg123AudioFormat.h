#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace clop
{

// MPEG audio Layer III decoding ("MP3 file", .mp3) through libmpg123: MPEG-1, 2 and 2.5 at every rate
// from 8 to 48 kHz, float output, encoder delay and padding removed (gapless). A stream is accepted only
// when it starts, after any ID3v2 tags, with a Layer III frame whose successor (if the data reaches it)
// is a matching frame; its length is counted by a scan of every frame actually present, so a damaged or
// lying info header cannot announce more audio than the data holds. Decoding only; each reader owns its
// own decoder handle, so readers may work on different threads at the same time.
class Mpg123AudioFormat : public juce::AudioFormat
{
public:
    Mpg123AudioFormat();

    juce::Array<int> getPossibleSampleRates() override;
    juce::Array<int> getPossibleBitDepths() override;
    bool canDoStereo() override;
    bool canDoMono() override;
    bool isCompressed() override;

    juce::AudioFormatReader* createReaderFor(juce::InputStream* sourceStream,
                                             bool deleteStreamIfOpeningFails) override;
    // Never writes: encoding is the exporter's business.
    juce::AudioFormatWriter* createWriterFor(juce::OutputStream*, double, unsigned int, int,
                                             const juce::StringPairArray&, int) override;
};

} // namespace clop
