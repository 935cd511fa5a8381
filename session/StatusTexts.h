#pragma once

#include "audio/output/Export.h"
#include "audio/sources/RecordingImport.h"
#include "presets/PresetFile.h"

#include <juce_core/juce_core.h>

namespace clop
{

// The status line's text for each outcome of the file operations, in the interface's language. An empty
// text means the outcome reports nothing and the line keeps what it had (or was cleared by a new render).
// They never name a file's folder or a reason: those stay in the outcomes' details for the command line.

// "Saved: " + the main file's name when exported (a drag that worked reports nothing: its caller shows no
// text then), nothing without a render, "Write failed." when a drag folder could not be made, "Audio export
// failed." for a failed write.
juce::String exportStatusText(const ExportOutcome& outcome, bool polish);

// "Settings and sample list saved." or "Preset file error.".
juce::String presetSaveStatusText(PresetSaveStatus status, bool polish);

// Nothing when loaded in full, "Add missing custom samples and reload the preset." when a sample is
// missing, "Preset file error." for every kind of failure.
juce::String presetLoadStatusText(PresetLoadStatus status, bool polish);

// "Skipped files: " and the count when any file was skipped, otherwise nothing.
juce::String importStatusText(const ImportResult& result, bool polish);

// "Unable to read sounds.bin": a surface's built-in samples could not be loaded.
juce::String bankUnreadableText(bool polish);

} // namespace clop
