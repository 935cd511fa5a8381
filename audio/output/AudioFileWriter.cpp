#include "audio/output/AudioFileWriter.h"

#include "audio/output/PcmConversion.h"
#include "audio/output/PlainFileStream.h"
#include "audio/sources/WorkerPool.h"
#include "settings/ExportFormats.h"

#include <lame/lame.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

namespace clop
{

namespace
{
constexpr int wavChunkFrames = 16384;
constexpr int mp3BlockFrames = 4096;
// LAME needs 1.25 x frames + 7200 bytes per call; 16 KiB covers a 4096-frame block and the final flush.
constexpr int mp3BufferBytes = 16384;
constexpr size_t wavHeaderBytes = 104;

unsigned char* putLittleEndian(unsigned char* out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        *out++ = static_cast<unsigned char>(value >> (8 * i));
    return out;
}

unsigned char* putName(unsigned char* out, const char (&name)[5])
{
    return std::copy(name, name + 4, out);
}

// The header JUCE's WAV writer gives two channels of integer PCM without metadata: RIFF, a JUNK chunk that
// keeps room for a 64-bit header, the 16-byte fmt chunk and the data chunk's header.
std::array<unsigned char, wavHeaderBytes> wavHeader(int sampleRate, int bitsPerSample,
                                                    std::uint32_t dataBytes)
{
    const std::uint32_t frameBytes = 2 * static_cast<std::uint32_t>(bitsPerSample) / 8;
    std::uint32_t riffBytes = 4 + 8 + 40 + 8 + dataBytes + (dataBytes & 1) + 8 + 28;
    riffBytes += riffBytes & 1;
    std::array<unsigned char, wavHeaderBytes> header{};
    auto* out = putLittleEndian(putName(header.data(), "RIFF"), riffBytes, 4);
    out = putLittleEndian(putName(putName(out, "WAVE"), "JUNK"), 28 + 24, 4);
    out = putLittleEndian(putName(out + 28 + 24, "fmt "), 16, 4);
    out = putLittleEndian(out, 1, 2); // WAVE_FORMAT_PCM
    out = putLittleEndian(out, 2, 2);
    out = putLittleEndian(out, static_cast<std::uint32_t>(sampleRate), 4);
    out = putLittleEndian(out, frameBytes * static_cast<std::uint32_t>(sampleRate), 4);
    out = putLittleEndian(out, frameBytes, 2);
    out = putLittleEndian(out, static_cast<std::uint32_t>(bitsPerSample), 2);
    putLittleEndian(putName(out, "data"), dataBytes, 4);
    return header;
}

// Frames [start, start + count) as the file holds them: each channel converted as JUCE's writer converts
// floats, then interleaved at 16 or 24 bits, little-endian. A few hundred frames at a time go through a
// buffer on the stack, which stays in the cache.
void packFrames(const float* const* channels, int start, int count, int sampleBytes, unsigned char* out)
{
    constexpr int stepFrames = 256;
    int scratch[2 * stepFrames];
    const int shift = 32 - 8 * sampleBytes;
    for (int at = start; at < start + count; at += stepFrames)
    {
        const int frames = std::min(stepFrames, start + count - at);
        floatsToPcm32(channels[0] + at, scratch, frames);
        floatsToPcm32(channels[1] + at, scratch + stepFrames, frames);
        for (int i = 0; i < frames; ++i)
            for (const int value : {scratch[i], scratch[stepFrames + i]})
                out = putLittleEndian(out, static_cast<std::uint32_t>(value >> shift), sampleBytes);
    }
}

// The samples are packed a round of chunks at a time, side by side on the worker pool, and the rounds are
// written in order, each while the next one is packed: on a long clip the conversion took longer than the
// writing. The two rounds in hand share the memory one round of full chunks took before. Each round written
// is sent on to the disk at once, so the sync before the file is committed finds little left to do.
bool writeWav(PlainFileStream& stream, const float* const* channels, int frames, int formatIndex)
{
    const auto& format = exportFormat(formatIndex);
    const int sampleBytes = format.bitsPerSample / 8;
    const auto frameBytes = static_cast<size_t>(2 * sampleBytes);
    const auto dataBytes = static_cast<std::uint64_t>(frames) * frameBytes;
    if (dataBytes > 0xffffffffu - wavHeaderBytes) // a 64-bit header; a clip of 300 s is far below it
        return false;
    const auto header =
        wavHeader(format.sampleRate, format.bitsPerSample, static_cast<std::uint32_t>(dataBytes));
    if (!stream.write(header.data(), header.size()))
        return false;

    auto& pool = WorkerPool::shared();
    const auto lanes = static_cast<size_t>(pool.workerCount()) + 1;
    constexpr int chunkFrames = wavChunkFrames / 2;
    const auto roundFrames = static_cast<std::int64_t>(lanes) * chunkFrames;
    const auto roundBytes = static_cast<size_t>(roundFrames) * frameBytes;
    // Left uninitialised: every byte is written before it is read, and zeroing fresh pages on this thread
    // cost more than the packing.
    const std::unique_ptr<unsigned char[]> packed(new unsigned char[2 * roundBytes]);
    const unsigned char* pending = nullptr; // the round packed last, still to be written
    size_t pendingBytes = 0;
    for (int first = 0, round = 0; first < frames; first += static_cast<int>(roundFrames), ++round)
    {
        const int inRound = static_cast<int>(std::min<std::int64_t>(roundFrames, frames - first));
        unsigned char* into = packed.get() + static_cast<size_t>(round % 2) * roundBytes;
        const size_t writers = pending != nullptr ? 1 : 0;
        bool written = true;
        // Items are taken in order, so the write starts first and the chunks are packed beside it.
        pool.run(writers + static_cast<size_t>((inRound + chunkFrames - 1) / chunkFrames),
                 [&](size_t item, size_t)
                 {
                     if (item < writers)
                     {
                         written = stream.write(pending, pendingBytes);
                         stream.startWriteback();
                         return;
                     }
                     const int offset = static_cast<int>(item - writers) * chunkFrames;
                     packFrames(channels, first + offset, std::min(chunkFrames, inRound - offset),
                                sampleBytes, into + static_cast<size_t>(offset) * frameBytes);
                 });
        if (!written)
            return false;
        pending = into;
        pendingBytes = static_cast<size_t>(inRound) * frameBytes;
    }
    if (pending != nullptr && !stream.write(pending, pendingBytes))
        return false;
    return stream.flushedWhole();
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

    PlainFileStream stream(file);
    if (!stream.openedOk())
        return false;

    if (exportFormat(formatIndex).isMp3())
        return writeMp3(stream, buffer, channels, formatIndex);
    return writeWav(stream, channels, buffer.getNumSamples(), formatIndex);
}

} // namespace clop
