#pragma once

#include "settings/Texts.h"

#include <array>

namespace clop
{

// One of the six fixed output formats. A render is made at the format's rate, so nothing is resampled on
// export.
struct ExportFormat
{
    int sampleRate;    // Hz; also the MP3 encoder's input rate
    int bitsPerSample; // WAV sample depth; 0 for MP3
    int bitRate;       // MP3 constant bit rate in kbit/s; 0 for WAV
    const char* extension;
    BilingualText label; // the format combo's item

    bool isMp3() const { return bitRate > 0; }
};

inline constexpr std::array<ExportFormat, 6> exportFormats{{
    {48000, 24, 0, ".wav", {"WAV 48 kHz / 24 bit", "WAV 48 kHz / 24 bit"}},
    {48000, 16, 0, ".wav", {"WAV 48 kHz / 16 bit", "WAV 48 kHz / 16 bit"}},
    {44100, 16, 0, ".wav", {"WAV 44.1 kHz / 16 bit", "WAV 44,1 kHz / 16 bit"}},
    {44100, 0, 320, ".mp3", {"MP3 320 kb/s", "MP3 320 kb/s"}},
    {44100, 0, 192, ".mp3", {"MP3 192 kb/s", "MP3 192 kb/s"}},
    {44100, 0, 128, ".mp3", {"MP3 128 kb/s", "MP3 128 kb/s"}},
}};

inline constexpr int exportFormatCount = static_cast<int>(exportFormats.size());

// The row of a format index, which callers have clamped to 0 ... 5.
inline const ExportFormat& exportFormat(int formatIndex)
{
    return exportFormats[static_cast<std::size_t>(formatIndex)];
}

// The format combo's items in one language, in index order.
inline juce::StringArray exportFormatLabels(bool polishInterface)
{
    juce::StringArray labels;
    for (const auto& format : exportFormats)
        labels.add(format.label.text(polishInterface));
    return labels;
}

} // namespace clop
