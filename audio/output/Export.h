#pragma once

#include "model/ParameterSet.h"
#include "model/Render.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace clop
{

// How one export ended. The window's texts for these live in the session.
enum class ExportStatus
{
    nothingToExport, // no current render: nothing written, nothing to report
    exported,        // every file written and committed; `files` (and `companions`) hold them
    folderFailed,    // a drag export's fresh folder could not be created; nothing written
    writeFailed,     // staging or committing a file failed: the old files are kept, `failureDetail` says why
};

// What one export did and the files it produced.
struct ExportOutcome
{
    ExportStatus status = ExportStatus::nothingToExport;
    juce::Array<juce::File> files;      // the exported audio files, main file first; empty unless exported
    juce::Array<juce::File> companions; // the files written beside them (ExportAdditions), in their order
    juce::String failureDetail;         // on writeFailed: the file and the reason

    bool succeeded() const { return status == ExportStatus::exported; }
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
// failure the outcome is writeFailed with no files, and failureDetail names the file and why.
ExportOutcome exportToTarget(const Render& render, const ParameterSet& settings, const juce::File& mainTarget,
                             const ExportAdditions& additions = {});

// The Export button once its dialog has returned a file, written under the format's extension. Without a
// render nothing happens (nothingToExport).
ExportOutcome exportToChosenFile(const RenderPtr& render, const ParameterSet& settings,
                                 const juce::File& chosen);

// A drag export into a new folder under the renders folder; on success its files are the ones to drag. A
// folder that cannot be created gives folderFailed.
ExportOutcome exportForDrag(const RenderPtr& render, const ParameterSet& settings,
                            const juce::File& rendersFolder);

} // namespace clop
