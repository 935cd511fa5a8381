#pragma once

#include "Dsp.h"

#include <cstdint>
#include <vector>

namespace bankgen
{

using Bytes = std::vector<std::uint8_t>;

// Smallest RIFF/WAVE file for the given PCM data: header, fmt and data chunks only.
std::size_t wavMinimumSize(int frames, int channels, int bitsPerSample);

// A PCM RIFF/WAVE file of exactly `totalSize` bytes: any bytes beyond the minimum go into a JUNK
// chunk before the data, which every reader skips. The surplus must be 0 or at least kMinimumJunk and
// even: JUCE's reader stops at an unknown chunk with no payload, so the chunk always carries some.
constexpr std::size_t kMinimumJunk = 10;
Bytes encodeWav(const std::vector<std::int32_t>& interleaved, int channels, int bitsPerSample, double rate,
                std::size_t totalSize);

// Constant-bit-rate MP3 (LAME, 128 kbit/s, mono, 44.1 kHz), without a VBR/Info frame.
Bytes encodeMp3(const Signal& mono, double rate);

// Prepends an ID3v2.4 tag made only of padding so that the file is exactly `totalSize` bytes.
Bytes padMp3(const Bytes& frames, std::size_t totalSize);

} // namespace bankgen
