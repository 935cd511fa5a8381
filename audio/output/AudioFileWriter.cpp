#include "audio/output/AudioFileWriter.h"

#include "audio/output/PcmConversion.h"
#include "audio/output/PlainFileStream.h"
#include "settings/ExportFormats.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <lame/lame.h>

#include <array>
#include <memory>
#include <vector>

namespace clop
{

namespace
{
constexpr int wavBlockFrames = 16384;
constexpr int mp3BlockFrames = 4096;
// LAME needs 1.25 x frames + 7200 bytes per call; 16 KiB covers a 4096-frame block and the final flush.
constexpr int mp3BufferBytes = 16384;

bool writeWav(std::unique_ptr<PlainFileStream> stream, const juce::AudioBuffer<float>& buffer,
              const float* const* channels, int formatIndex)
{
    juce::WavAudioFormat wav;
    auto* output = stream.get();
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(output, (double)exportFormat(formatIndex).sampleRate, 2,
                            exportFormat(formatIndex).bitsPerSample, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release(); // the writer owns and closes it now

    // The writer is handed integers converted as its own float path converts them, a block at a time.
    std::vector<int> scratch(2 * (size_t)wavBlockFrames);
    const int* blocks[3] = {scratch.data(), scratch.data() + wavBlockFrames, nullptr};
    bool written = true;
    for (int start = 0; written && start < buffer.getNumSamples(); start += wavBlockFrames)
    {
        const int count = juce::jmin(wavBlockFrames, buffer.getNumSamples() - start);
        floatsToPcm32(channels[0] + start, scratch.data(), count);
        floatsToPcm32(channels[1] + start, scratch.data() + wavBlockFrames, count);
        written = writer->write(blocks, count);
    }
    const bool flushed = writer->flush();
    // The writer's flush pushes its header out through seeks that report no failed write, and whatever is
    // still buffered would only be written when the writer closes the stream; check every byte here.
    return written && flushed && output->flushedWhole();
}

struct LameEncoder
{
    lame_global_flags* flags = lame_init();
    ~LameEncoder()
    {
        if (flags != nullptr)
            lame_close(flags);
    }
};

bool writeMp3(PlainFileStream& stream, const juce::AudioBuffer<float>& buffer, const float* const* channels,
              int formatIndex)
{
    LameEncoder encoder;
    if (encoder.flags == nullptr)
        return false;

    lame_set_in_samplerate(encoder.flags, exportFormat(formatIndex).sampleRate);
    lame_set_num_channels(encoder.flags, 2);
    lame_set_brate(encoder.flags, exportFormat(formatIndex).bitRate);
    lame_set_bWriteVbrTag(encoder.flags, 0);
    if (lame_init_params(encoder.flags) < 0)
        return false;

    std::array<unsigned char, mp3BufferBytes> encoded;
    const int frames = buffer.getNumSamples();

    for (int start = 0; start < frames; start += mp3BlockFrames)
    {
        const int count = juce::jmin(mp3BlockFrames, frames - start);
        const int bytes =
            lame_encode_buffer_ieee_float(encoder.flags, channels[0] + start, channels[1] + start, count,
                                          encoded.data(), (int)encoded.size());
        if (bytes < 0 || !stream.write(encoded.data(), (size_t)bytes))
            return false;
    }

    const int tail = lame_encode_flush(encoder.flags, encoded.data(), (int)encoded.size());
    if (tail < 0 || !stream.write(encoded.data(), (size_t)tail))
        return false;

    return stream.flushedWhole();
}
} // namespace

bool writeAudioFile(const juce::File& file, const juce::AudioBuffer<float>& buffer, int formatIndex)
{
    if (formatIndex < 0 || formatIndex >= exportFormatCount || buffer.getNumChannels() < 1)
        return false;

    const float* channels[2] = {buffer.getReadPointer(0),
                                buffer.getReadPointer(buffer.getNumChannels() > 1 ? 1 : 0)};

    auto stream = std::make_unique<PlainFileStream>(file);
    if (!stream->openedOk())
        return false;

    if (exportFormat(formatIndex).isMp3())
        return writeMp3(*stream, buffer, channels, formatIndex);
    return writeWav(std::move(stream), buffer, channels, formatIndex);
}

} // namespace clop
