#pragma once

#include "model/ParameterSet.h"
#include "model/Sample.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>

namespace clop
{

class SoundBank;

inline constexpr const char* presetExtension = ".clopwright";

// Preset files are small; anything larger, or anything that is not a regular file (a FIFO, a device), is
// refused before it is read.
inline constexpr juce::int64 maximumPresetFileBytes = 1024 * 1024;

// The file a name chosen for a preset is written to: its extension replaced by ".clopwright" (a dot-file
// keeps its whole name; a FIFO or device keeps its name).
juce::File presetFileFor(const juce::File& chosen);

// The preset as JSON text: the 27 values in table order, the selections, the seed, the flags and the names of
// the samples in list order; multi-line, CR LF line ends, at most 15 decimal places.
juce::String presetText(const ParameterSet& settings, const SampleList& samples);

// How saving a preset ended. The window's texts for these live in the session.
enum class PresetSaveStatus
{
    saved,  // the file holds the preset
    failed, // a folder was chosen, or writing failed (the old file is kept); `failureDetail` says why
};

struct PresetSaveOutcome
{
    PresetSaveStatus status = PresetSaveStatus::failed;
    juce::File file;            // the file written (or meant to be)
    juce::String failureDetail; // on failure: the file and the reason

    bool saved() const { return status == PresetSaveStatus::saved; }
};

// Replaces the content of presetFileFor(chosen) with presetText, as 8-bit text without a byte-order mark,
// through writeFileSafely. A folder is refused.
PresetSaveOutcome savePresetFile(const juce::File& chosen, const ParameterSet& settings,
                                 const SampleList& samples);

// The built-in samples of a surface (0 ... 8) loaded with the given normalise flag; may throw.
using SurfaceSamplesSource = std::function<SampleList(int surface, bool normalise)>;

// The bank's loadSurfaceSamples as a source; the bank must outlive it.
SurfaceSamplesSource surfaceSamplesOf(const SoundBank& bank);

// How reading a preset ended. The two loaded kinds carry a preset to apply; the others leave the caller's
// state as it was and say why in `failureDetail`.
enum class PresetLoadStatus
{
    loaded,               // read, and every name in `samples` found a sample
    loadedSamplesMissing, // read, but a name in `samples` matched no available sample
    unreadable,           // the file could not be opened or read: absent, not a regular file, over 1 MiB, ...
    notJson,              // its text is not strict JSON ("line 3: expected a number")
    notPreset,            // JSON, but not an object or without a `tempo` member
    samplesUnavailable,   // the built-ins of its surface could not be loaded (or the list not rebuilt)
};

// A preset read from a file, ready to be applied all at once; the caller's state is never touched here.
struct PresetLoadOutcome
{
    PresetLoadStatus status = PresetLoadStatus::unreadable;
    ParameterSet settings;      // the loaded Parameter set (only when loaded)
    SampleList samples;         // the rebuilt sample list (only when loaded)
    juce::String failureDetail; // why it was not loaded ("line 3: expected a number", "not a regular file")

    bool loaded() const
    {
        return status == PresetLoadStatus::loaded || status == PresetLoadStatus::loadedSamplesMissing;
    }
    bool sampleMissing() const { return status == PresetLoadStatus::loadedSamplesMissing; }
};

// The loaded Parameter set of a parsed preset: defaults overwritten member by member, with every clamping and
// truncation rule. None when the value is not an object with a `tempo` member.
std::optional<ParameterSet> presetSettingsFromJson(const juce::var& json);

// A loaded seed (already saturated to 32 bits) in the 31-bit range the engine uses: the sign bit is dropped,
// as the command line always did before naming files, so that the value that names the files is the one
// saved.
int normalisedSeed(int seed);

// The bytes of a preset file: a regular file of at most maximumPresetFileBytes, read without blocking on a
// FIFO. When it cannot be read, `reason` (if given) says why.
std::optional<juce::MemoryBlock> readPresetFileBytes(const juce::File& file, juce::String* reason = nullptr);

// Parses preset text as strict JSON (parseStrictJson). None when the text is not JSON; `reason` (if given)
// then says where and why ("line 3: expected a number").
std::optional<juce::var> parsePresetJson(const juce::String& text, juce::String* reason = nullptr);

// Why a parsed preset is not one, or empty when it is: "not a JSON object", "no tempo member".
juce::String presetShapeProblem(const juce::var& json);

// Reads preset text and rebuilds the sample list by name from a pool: the built-ins of the loaded surface
// (from builtIns, with the loaded normalise flag), then the non-built-in samples of currentSamples in order.
PresetLoadOutcome readPreset(const juce::String& text, const SampleList& currentSamples,
                             const SurfaceSamplesSource& builtIns);

PresetLoadOutcome loadPresetFile(const juce::File& file, const SampleList& currentSamples,
                                 const SurfaceSamplesSource& builtIns);
PresetLoadOutcome loadPresetFile(const juce::File& file, const SampleList& currentSamples,
                                 const SoundBank& bank);

} // namespace clop
