#include "audio/sources/Mpg123AudioFormat.h"

#include <mpg123.h>

#include <array>
#include <climits>
#include <cstring>
#include <optional>
#include <vector>

namespace clop
{
namespace
{
const char* const mp3FormatName = "MP3 file";

// Every rate MPEG-1, 2 and 2.5 Layer III can carry.
constexpr std::array<long, 9> layer3Rates{8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};

// Older libraries need this before the first handle; the static makes it happen once, thread-safely.
bool libraryReady()
{
    static const bool ready = mpg123_init() == MPG123_OK;
    return ready;
}

struct FrameHeader
{
    int version; // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    int sampleRate;
    int bytes;
};

std::optional<FrameHeader> parseLayer3Header(const unsigned char* h)
{
    if (h[0] != 0xff || (h[1] & 0xe0) != 0xe0)
        return {};
    const int version = (h[1] >> 3) & 3;
    const int layer = (h[1] >> 1) & 3;
    const int bitrateIndex = h[2] >> 4;
    const int rateIndex = (h[2] >> 2) & 3;
    // Free-format streams (bitrate index 0) carry no frame size in the header; real files never use them.
    if (version == 1 || layer != 1 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return {};

    static constexpr int mpeg1Kbps[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static constexpr int mpeg2Kbps[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    static constexpr int mpeg1Rates[] = {44100, 48000, 32000};
    const int rate = mpeg1Rates[rateIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
    const int kbps = (version == 3 ? mpeg1Kbps : mpeg2Kbps)[bitrateIndex];
    const int padding = (h[2] >> 1) & 1;
    return FrameHeader{version, rate, (version == 3 ? 144000 : 72000) * kbps / rate + padding};
}

// libmpg123 happily hunts for a frame sync through any data, so a WAV or a text file named .mp3 could
// decode as noise. Demand what every real file has: after its ID3v2 tags, a Layer III frame followed by a
// matching one.
bool startsWithLayer3Frames(juce::InputStream& in)
{
    juce::int64 at = 0;
    unsigned char head[10];
    for (int tags = 0; tags < 8; ++tags)
    {
        if (!in.setPosition(at) || in.read(head, 4) != 4)
            return false;
        if (std::memcmp(head, "ID3", 3) != 0)
            break;
        if (in.read(head + 4, 6) != 6 || ((head[6] | head[7] | head[8] | head[9]) & 0x80) != 0)
            return false;
        const juce::int64 size = (juce::int64(head[6]) << 21) | (head[7] << 14) | (head[8] << 7) | head[9];
        at += 10 + size + ((head[5] & 0x10) != 0 ? 10 : 0);
    }

    const auto first = parseLayer3Header(head);
    if (!first)
        return false;

    unsigned char next[4];
    if (!in.setPosition(at + first->bytes))
        return false;
    if (in.read(next, 4) < 4)
        return true; // a stream of a single frame
    const auto second = parseLayer3Header(next);
    return second && second->version == first->version && second->sampleRate == first->sampleRate;
}

mpg123_ssize_t readStream(void* stream, void* buffer, size_t bytes)
{
    return static_cast<juce::InputStream*>(stream)->read(buffer,
                                                         static_cast<int>(std::min<size_t>(bytes, INT_MAX)));
}

off_t seekStream(void* handle, off_t offset, int whence)
{
    auto& stream = *static_cast<juce::InputStream*>(handle);
    juce::int64 target = offset;
    if (whence == SEEK_CUR)
        target += stream.getPosition();
    else if (whence == SEEK_END)
    {
        const auto total = stream.getTotalLength();
        if (total < 0)
            return -1;
        target += total;
    }
    else if (whence != SEEK_SET)
        return -1;

    if (target < 0 || !stream.setPosition(target))
        return -1;
    return static_cast<off_t>(stream.getPosition());
}

class Mpg123Reader final : public juce::AudioFormatReader
{
public:
    explicit Mpg123Reader(juce::InputStream* stream) : juce::AudioFormatReader(stream, mp3FormatName) {}

    ~Mpg123Reader() override
    {
        if (handle != nullptr)
            mpg123_delete(handle);
    }

    bool open()
    {
        if (!libraryReady() || !startsWithLayer3Frames(*input) || !input->setPosition(0))
            return false;

        int error = MPG123_OK;
        handle = mpg123_new(nullptr, &error);
        if (handle == nullptr)
            return false;

        // No Frankenstein streams: a second stream glued on could change rate or channels half-way.
        mpg123_param(handle, MPG123_ADD_FLAGS,
                     MPG123_QUIET | MPG123_GAPLESS | MPG123_NO_FRANKENSTEIN | MPG123_SKIP_ID3V2, 0.0);
        if (mpg123_format_none(handle) != MPG123_OK)
            return false;
        for (const long rate : layer3Rates)
            if (mpg123_format(handle, rate, MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32) != MPG123_OK)
                return false;

        if (mpg123_replace_reader_handle(handle, readStream, seekStream, nullptr) != MPG123_OK ||
            mpg123_open_handle(handle, input) != MPG123_OK)
            return false;

        long rate = 0;
        int encoding = 0;
        if (mpg123_getformat(handle, &rate, &channels, &encoding) != MPG123_OK ||
            encoding != MPG123_ENC_FLOAT_32 || channels < 1 || channels > 2)
            return false;

        // Keep the output format fixed from here on: a damaged header later in the stream is then mixed
        // or dropped by the decoder instead of changing the layout under us.
        if (mpg123_format_none(handle) != MPG123_OK ||
            mpg123_format(handle, rate, channels, MPG123_ENC_FLOAT_32) != MPG123_OK)
            return false;

        // Count the frames that are really there rather than trusting an info header's claim.
        if (mpg123_scan(handle) != MPG123_OK)
            return false;
        const off_t length = mpg123_length(handle);
        if (length <= 0 || mpg123_seek(handle, 0, SEEK_SET) != 0)
            return false;

        sampleRate = static_cast<double>(rate);
        numChannels = static_cast<unsigned int>(channels);
        lengthInSamples = static_cast<juce::int64>(length);
        bitsPerSample = 32;
        usesFloatingPointData = true;
        buffer.resize(static_cast<size_t>(framesPerDecode * channels));
        return true;
    }

    bool readSamples(int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                     juce::int64 startSampleInFile, int numSamples) override
    {
        if (startSampleInFile != position && !seekTo(startSampleInFile))
            return false;

        int written = 0;
        while (written < numSamples)
        {
            if (pendingFrames == 0 && !decodeMore())
                return false;
            if (pendingFrames == 0)
                break; // the stream has ended: the rest is silence

            const int frames = std::min(pendingFrames, numSamples - written);
            for (int ch = 0; ch < numDestChannels; ++ch)
            {
                if (destChannels[ch] == nullptr)
                    continue;
                auto* dest = reinterpret_cast<float*>(destChannels[ch]) + startOffsetInDestBuffer + written;
                if (ch >= channels)
                {
                    std::fill_n(dest, frames, 0.0f);
                    continue;
                }
                const float* source = buffer.data() + static_cast<size_t>(pendingStart * channels + ch);
                for (int i = 0; i < frames; ++i)
                    dest[i] = source[i * channels];
            }
            pendingStart += frames;
            pendingFrames -= frames;
            written += frames;
        }

        for (int ch = 0; ch < numDestChannels; ++ch)
            if (destChannels[ch] != nullptr)
                std::fill_n(reinterpret_cast<float*>(destChannels[ch]) + startOffsetInDestBuffer + written,
                            numSamples - written, 0.0f);
        position = startSampleInFile + numSamples;
        return true;
    }

private:
    static constexpr int framesPerDecode = 1152 * 8;

    bool seekTo(juce::int64 frame)
    {
        pendingFrames = 0;
        ended = false;
        if (mpg123_seek(handle, static_cast<off_t>(frame), SEEK_SET) < 0)
            return false;
        position = frame;
        return true;
    }

    // Refills the buffer with the next decoded frames; false on a decoder failure. At the end of the
    // stream it leaves the buffer empty.
    bool decodeMore()
    {
        for (int attempts = 0; attempts < 4 && !ended; ++attempts)
        {
            size_t bytes = 0;
            const int result = mpg123_read(handle, buffer.data(), buffer.size() * sizeof(float), &bytes);
            if (result == MPG123_DONE)
                ended = true;
            else if (result == MPG123_NEW_FORMAT)
            {
                long rate = 0;
                int newChannels = 0, encoding = 0;
                if (mpg123_getformat(handle, &rate, &newChannels, &encoding) != MPG123_OK ||
                    rate != static_cast<long>(sampleRate) || newChannels != channels ||
                    encoding != MPG123_ENC_FLOAT_32)
                    return false;
            }
            else if (result != MPG123_OK)
                return false;

            pendingStart = 0;
            pendingFrames = static_cast<int>(bytes / (sizeof(float) * static_cast<size_t>(channels)));
            if (pendingFrames > 0)
                return true;
        }
        // A decoder that keeps returning nothing is treated as finished rather than spun on for ever.
        ended = true;
        return true;
    }

    mpg123_handle* handle = nullptr;
    int channels = 0;
    std::vector<float> buffer;
    int pendingStart = 0;
    int pendingFrames = 0;
    juce::int64 position = 0; // the frame the next sequential read starts at
    bool ended = false;
};
} // namespace

Mpg123AudioFormat::Mpg123AudioFormat() : juce::AudioFormat(mp3FormatName, ".mp3") {}

juce::Array<int> Mpg123AudioFormat::getPossibleSampleRates()
{
    juce::Array<int> rates;
    for (const long rate : layer3Rates)
        rates.add(static_cast<int>(rate));
    return rates;
}

juce::Array<int> Mpg123AudioFormat::getPossibleBitDepths()
{
    return {};
}

bool Mpg123AudioFormat::canDoStereo()
{
    return true;
}

bool Mpg123AudioFormat::canDoMono()
{
    return true;
}

bool Mpg123AudioFormat::isCompressed()
{
    return true;
}

juce::AudioFormatReader* Mpg123AudioFormat::createReaderFor(juce::InputStream* sourceStream,
                                                            bool deleteStreamIfOpeningFails)
{
    if (sourceStream == nullptr)
        return nullptr;

    auto reader = std::make_unique<Mpg123Reader>(sourceStream);
    if (reader->open())
        return reader.release();

    if (!deleteStreamIfOpeningFails)
        reader->input = nullptr; // the base class would delete it otherwise
    return nullptr;
}

juce::AudioFormatWriter* Mpg123AudioFormat::createWriterFor(juce::OutputStream*, double, unsigned int, int,
                                                            const juce::StringPairArray&, int)
{
    return nullptr;
}

} // namespace clop
