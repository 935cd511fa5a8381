/*
 * Packs audio into WAV or MP3 bytes and can bring either to an exact total size. wavMinimumSize
 * gives the smallest WAV for a format, and encodeWav fills the gap up to totalSize with a JUNK
 * chunk. For MP3, encodeMp3 runs first and padMp3 then puts an ID3 tag of the needed length before
 * its frames. Sizes that cannot be met, and encoder errors that are detected, throw
 * std::runtime_error.
 */
#include "Encoders.h"

#include <lame/lame.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace bankgen
{
namespace
{
// Low byte first, as RIFF requires: 0x12345678 is stored as 78 56 34 12.
void put32(Bytes& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(std::uint8_t(v >> (8 * i)));
}
void put16(Bytes& b, std::uint32_t v)
{
    b.push_back(std::uint8_t(v));
    b.push_back(std::uint8_t(v >> 8));
}
void putTag(Bytes& b, const char* tag)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(std::uint8_t(tag[i]));
}
} // namespace

std::size_t wavMinimumSize(int frames, int channels, int bitsPerSample)
{
    const std::size_t data = std::size_t(frames) * std::size_t(channels) * std::size_t(bitsPerSample / 8);
    // The 44 bytes are 12 of RIFF header, 24 of fmt chunk and 8 of data header. Chunks are padded
    // to even length: 3 mono frames at 24 bits hold 9 bytes, giving 54.
    return 44 + data + (data & 1);
}

Bytes encodeWav(const std::vector<std::int32_t>& samples, int channels, int bits, double rate,
                std::size_t totalSize)
{
    const int bytesPerSample = bits / 8;
    const std::size_t data = samples.size() * std::size_t(bytesPerSample);
    const std::size_t minimum = 44 + data + (data & 1);
    // A gap must be zero or an even size large enough for a chunk, since JUNK needs its own 8-byte
    // header.
    if (totalSize < minimum ||
        (totalSize - minimum != 0 && (totalSize - minimum < kMinimumJunk || (totalSize - minimum) % 2)))
        throw std::runtime_error("WAV size cannot be reached with a JUNK chunk");
    const std::size_t junk = totalSize - minimum;

    Bytes b;
    b.reserve(totalSize);
    putTag(b, "RIFF");
    // RIFF counts what follows its tag and size field, hence 8 less than the file.
    put32(b, std::uint32_t(totalSize - 8));
    putTag(b, "WAVE");
    putTag(b, "fmt ");
    put32(b, 16);
    put16(b, 1); // integer PCM
    put16(b, std::uint32_t(channels));
    put32(b, std::uint32_t(rate));
    put32(b, std::uint32_t(rate) * std::uint32_t(channels * bytesPerSample));
    put16(b, std::uint32_t(channels * bytesPerSample));
    put16(b, std::uint32_t(bits));
    if (junk > 0)
    {
        putTag(b, "JUNK");
        put32(b, std::uint32_t(junk - 8));
        b.insert(b.end(), junk - 8, 0);
    }
    putTag(b, "data");
    // The size excludes the pad byte, so readers do not take it for audio.
    put32(b, std::uint32_t(data));
    // Writes the low bytes of each value, so samples must already be scaled to the target bit
    // depth; higher bits are dropped.
    for (const auto s : samples)
        for (int i = 0; i < bytesPerSample; ++i)
            b.push_back(std::uint8_t(std::uint32_t(s) >> (8 * i)));
    if (data & 1)
        b.push_back(0);
    return b;
}

Bytes encodeMp3(const Signal& mono, double rate)
{
    lame_t lame = lame_init();
    lame_set_in_samplerate(lame, int(rate));
    // Matching output and input rates keeps LAME from choosing another rate and resampling.
    lame_set_out_samplerate(lame, int(rate));
    lame_set_num_channels(lame, 1);
    lame_set_mode(lame, MONO);
    lame_set_VBR(lame, vbr_off);
    lame_set_brate(lame, 128);
    lame_set_quality(lame, 2);
    // Leaves out the Xing/LAME info frame, so the stream starts with audio frames.
    lame_set_bWriteVbrTag(lame, 0);
    if (lame_init_params(lame) < 0)
    {
        lame_close(lame);
        throw std::runtime_error("LAME rejected the settings");
    }
    std::vector<float> pcm(mono.size());
    for (size_t i = 0; i < mono.size(); ++i)
        pcm[i] = float(mono[i]);
    Bytes out;
    // LAME's worst case is 1.25 times the samples plus 7200 bytes, 12960 for a 4608-sample chunk,
    // so this buffer has ample room.
    std::vector<unsigned char> buffer(8192 + 5 * 4608);
    constexpr int chunk = 4608;
    for (size_t pos = 0; pos < pcm.size(); pos += chunk)
    {
        const int n = int(std::min<size_t>(chunk, pcm.size() - pos));
        const int written = lame_encode_buffer_ieee_float(lame, pcm.data() + pos, nullptr, n, buffer.data(),
                                                          int(buffer.size()));
        if (written < 0)
        {
            lame_close(lame);
            throw std::runtime_error("LAME encoding failed");
        }
        out.insert(out.end(), buffer.begin(), buffer.begin() + written);
    }
    // LAME holds back samples between calls; the flush emits the final frames, without which the
    // end of the sound would be lost.
    const int flushed = lame_encode_flush(lame, buffer.data(), int(buffer.size()));
    if (flushed > 0)
        out.insert(out.end(), buffer.begin(), buffer.begin() + flushed);
    lame_close(lame);
    return out;
}

Bytes padMp3(const Bytes& frames, std::size_t totalSize)
{
    if (totalSize < frames.size() + 10)
        throw std::runtime_error("MP3 longer than its slot");
    const std::size_t padding = totalSize - frames.size() - 10;
    // The tag's size field has four bytes of 7 bits, 28 in all.
    if (padding >= (std::size_t(1) << 28))
        throw std::runtime_error("ID3 padding too large");
    // The 10-byte header is the tag, version 4 revision 0, a zero flag byte and the size, which
    // does not count the header. Padding of 300 is written as 00 00 02 2C, since 2·128 + 44 = 300.
    Bytes b{'I', 'D', '3', 4, 0, 0};
    // Tag size as a syncsafe integer (7 bits per byte); the tag holds no frames, only padding.
    for (int shift = 21; shift >= 0; shift -= 7)
        b.push_back(std::uint8_t((padding >> shift) & 0x7f));
    b.insert(b.end(), padding, 0);
    b.insert(b.end(), frames.begin(), frames.end());
    return b;
}

} // namespace bankgen
