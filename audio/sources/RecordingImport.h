#pragma once

#include "audio/sources/SoundBank.h"

#include <vector>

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

// Why a recording contributed nothing. The window only counts them; the texts live in the session.
enum class ImportSkip
{
    notAbsolutePath, // an empty or relative path: not a file anyone picked
    notRegularFile,  // absent, a folder, a FIFO or a device (never opened)
    tooLarge,        // more than maxRecordingFileBytes on disk
    undecodable,     // no reader for it, a rejected or unreadable recording, or any failure decoding it
};

struct SkippedRecording
{
    juce::String path; // as given
    ImportSkip reason;
};

struct ImportResult
{
    SampleList samples;                    // to be appended, in this order, to the end of the sample list
    std::vector<SkippedRecording> skipped; // the files that contributed nothing, in the order given

    int skippedCount() const { return (int)skipped.size(); }
};

// Decodes, analyses and optionally normalises and splits the recordings at the given paths, in order,
// through the bank's format registry. Only regular files are read: a FIFO or device is skipped unopened. A
// file that fails in any way is counted as skipped and contributes nothing, not even part of its pieces.
ImportResult importRecordings(const SoundBank& bank, const juce::StringArray& paths, ImportMode mode,
                              bool normalize);

} // namespace clop
