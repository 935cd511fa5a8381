#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace clop
{

// Opens a reader for a recording from a seekable stream of known length. WAV (RIFF and RF64) and AIFF/AIFC
// recordings are read without any of their metadata: only the format chunk and the audio data are passed to
// the decoder, the data cut to the stream's end (so a truncated recording still reads), and every other chunk
// (cue, smpl, bext, LIST, ID3, MARK, INST, ...) is skipped over by its size without being read. A WAV or
// AIFF stream without both of those chunks gives no reader. Other streams go to the registered formats other
// than WAV and AIFF. Returns null when nothing can read the stream.
std::unique_ptr<juce::AudioFormatReader> openRecordingReader(juce::AudioFormatManager& formats,
                                                             std::unique_ptr<juce::InputStream> stream);

// The same for a file, tried only with the formats that its extension names (a WAV file named .flac is not
// read as WAV).
std::unique_ptr<juce::AudioFormatReader> openRecordingReader(juce::AudioFormatManager& formats,
                                                             const juce::File& file);

} // namespace clop
