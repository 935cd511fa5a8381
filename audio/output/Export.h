#pragma once

#include "model/ParameterSet.h"
#include "model/Render.h"
#include "settings/Texts.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>
#include <vector>

namespace clop
{

// What one export did: the status text to show (if any) and the files it produced.
struct ExportOutcome
{
    std::optional<BilingualText> message; // none: nothing to report (no render, or a drag export that worked)
    juce::String fileName;                // follows the message: the saved file's name after "Saved: "
    juce::Array<juce::File> files;        // the exported audio files, main file first; empty unless it worked
    juce::Array<juce::File> companions;   // the files written beside them (ExportAdditions), in their order
    juce::String failureDetail; // on a failed write: the file and the reason (never shown in the window)

    bool succeeded() const { return !files.isEmpty(); }
    juce::String statusText(bool polish) const
    {
        return message ? message->text(polish) + fileName : juce::String();
    }
};

// "Clopwright-" + gait name + "-" + seed, without an extension.
juce::String exportBaseName(const ParameterSet& settings);

// The file that a name chosen by the user is written to: its extension replaced by the format's.
juce::File exportTargetFor(const juce::File& chosen, int formatIndex);

// The separate saddle file beside a main target: its name + "-saddle", or, when that file exists already, the
// first bracketed-number variant of it that does not.
juce::File saddleTargetFor(const juce::File& mainTarget);

// Clopwright/Renders in the user's music folder.
juce::File defaultRendersFolder();

// Creates a fresh drag-export folder under the renders folder, named by the 32 lowercase hex digits of a
// random UUID. Returns a default File when it cannot be created.
juce::File createDragFolder(const juce::File& rendersFolder);

// A file written beside an exported audio file and committed with it (a label file).
struct CompanionFile
{
    juce::File target;
    juce::MemoryBlock content;
};

// What an export writes besides the audio, asked for each audio file: index 0 the main file, 1 the separate
// saddle file. Everything is staged with the audio and committed with it in one StagedWrite.
struct ExportAdditions
{
    // RIFF chunks appended to a WAV file after its audio data, each complete and of even length (a `cue `
    // and a `LIST`/`adtl` chunk, ...); several chunks are simply concatenated. Not asked for MP3 files.
    std::function<juce::MemoryBlock(int fileIndex, const juce::File& audioTarget)> wavChunks;
    // Files beside an audio file of any format.
    std::function<std::vector<CompanionFile>(int fileIndex, const juce::File& audioTarget)> companions;
    // Replace no existing file: the commit fails instead (StagedWrite::keepExistingFiles).
    bool keepExistingFiles = false;
};

// Writes the render to mainTarget, which is overwritten: the mix as one file, or, when both the saddle layer
// and a separate saddle file are on, the hoof layer there and the saddle layer in its saddle file. All files,
// with the additions' chunks and companion files, are staged and committed together in one StagedWrite (a
// temporary renamed over a regular target, a FIFO or device given the finished bytes, a folder or read-only
// file refused): afterwards all of them are new, or all are as they were, and no temporary survives. On
// failure the outcome carries "Audio export failed." and no files, and failureDetail names the file and why.
ExportOutcome exportToTarget(const Render& render, const ParameterSet& settings, const juce::File& mainTarget,
                             const ExportAdditions& additions = {});

// The Export button once its dialog has returned a file: on success the outcome reads "Saved: " + file name.
// Without a render nothing happens and nothing is reported.
ExportOutcome exportToChosenFile(const RenderPtr& render, const ParameterSet& settings,
                                 const juce::File& chosen);

// A drag export into a new folder under the renders folder; on success the outcome has no message and its
// files are the ones to drag. A folder that cannot be created gives "Write failed.".
ExportOutcome exportForDrag(const RenderPtr& render, const ParameterSet& settings,
                            const juce::File& rendersFolder);

} // namespace clop
