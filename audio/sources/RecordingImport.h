#pragma once

#include "audio/sources/SoundBank.h"

namespace clop
{

// Largest recording file accepted for import (120 MiB), measured on disk before anything is decoded.
inline constexpr juce::int64 maxRecordingFileBytes = 125829120;

// The user's answer to the split question.
enum class ImportMode
{
    split,         // cut every recording into one sample per impact
    oneHitPerFile, // every recording becomes one sample
};

struct ImportResult
{
    SampleList samples; // to be appended, in this order, to the end of the sample list
    int skipped = 0;    // files that contributed nothing
};

// Decodes, analyses and optionally normalises and splits the recordings at the given paths, in order,
// through the bank's format registry. Only regular files are read: a FIFO or device is skipped unopened. A
// file that fails in any way is counted as skipped and contributes nothing, not even part of its pieces.
ImportResult importRecordings(const SoundBank& bank, const juce::StringArray& paths, ImportMode mode,
                              bool normalize);

} // namespace clop
