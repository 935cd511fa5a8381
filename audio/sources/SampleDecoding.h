#pragma once

#include "model/Sample.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace clop
{

inline constexpr double minSampleRate = 1000.0;
inline constexpr double maxSampleRate = 384000.0;
inline constexpr double maxSampleSeconds = 120.0;
// More is taken for a damaged header.
inline constexpr unsigned int maxHeaderChannels = 64;
inline constexpr unsigned int maxHeaderBitsPerSample = 64;
inline constexpr float normalisePeak = 0.89125f; // -1 dBFS
inline constexpr float maxNormaliseGain = 4.0f;  // +12 dB
// Float data beyond this is not a recording but damage (a float WAV of +-3e38 would otherwise render as
// silence once normalised against its absurd peak).
inline constexpr float maxSampleMagnitude = 1.0e4f;

// Reads an opened recording into a new Sample (at most its first two channels), analyses it before any
// normalisation and, if asked, normalises its peak to -1 dBFS with at most +12 dB of boost. Owns the reader
// and deletes it on every path. A missing reader, an out-of-range rate, length or channel count, a failed
// read, non-finite sample data or data beyond +-1e4, or an implausible frame layout (more than 64 channels
// or 64 bits per sample, frames narrower than a byte) throws std::runtime_error whose text is the name.
// A header cannot make it allocate more than the data holds: uncompressed data is bounded by the stream's
// size, compressed data is decoded block by block and stops where the stream runs out.
std::shared_ptr<Sample> makeSample(std::unique_ptr<juce::AudioFormatReader> reader, const juce::String& name,
                                   bool normalise, bool analyse);

// Scales the audio so that its peak is at -1 dBFS, never boosting by more than +12 dB.
void normaliseAudio(juce::AudioBuffer<float>& audio);

} // namespace clop
