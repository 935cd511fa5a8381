#pragma once

#include "model/Sample.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace clop
{

// Bump whenever decoding or slicing may give different samples or slice starts for the same bank bytes, so
// caches written by an older build are rebuilt instead of trusted.
inline constexpr std::uint32_t saddleDecoderVersion = 2;

// The two decoded saddle recordings (0 general, 1 walk) and their slice starts.
struct SaddleBankContents
{
    std::array<SamplePtr, 2> recordings;
    SaddleSlices slices;
};

// What a cache must have been made from: a hash of both recordings' names and encoded bytes, of the
// registered decoders and of saddleDecoderVersion.
std::uint64_t saddleCacheKey(std::span<const std::byte> generalBytes, std::span<const std::byte> walkBytes,
                             const juce::AudioFormatManager& formats);

// The cache folder: the one set for tests if any, else $XDG_CACHE_HOME/Clopwright, else
// ~/.cache/Clopwright.
juce::File saddleCacheFolder();
// Points the cache somewhere else for this process; an empty File goes back to the default.
void setSaddleCacheFolder(const juce::File& folder);
// The cache file inside saddleCacheFolder().
juce::File saddleCacheFile();

// Reads a cache file made for `key` whose recordings carry the given names. Only a regular file whose size is
// the one its header declares is mapped; it is opened without blocking, so a FIFO or device at its name reads
// as no cache, as does anything truncated, damaged, made from other bytes or out of range. The recordings'
// audio refers to the file, mapped read-only, which stays mapped for as long as either recording lives.
std::optional<SaddleBankContents> readSaddleCache(const juce::File& file, std::uint64_t key,
                                                  const std::array<juce::String, 2>& names);

// Removes the temporaries that writers killed more than an hour ago left in the cache folder.
void removeStaleSaddleCacheTemporaries(const juce::File& folder);

// Writes the cache through a temporary file in the same folder renamed over the old one, so a reader or a
// second writer only ever sees a whole file. Returns false when it could not be written; nothing is left
// behind then.
bool writeSaddleCache(const juce::File& file, std::uint64_t key, const SaddleBankContents& contents);

} // namespace clop
