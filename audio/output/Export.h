#pragma once

#include "model/ParameterSet.h"
#include "model/Render.h"
#include "settings/Texts.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace clop
{

// What one export did: the status text to show (if any) and the files it produced.
struct ExportOutcome
{
    std::optional<BilingualText> message; // none: nothing to report (no render, or a drag export that worked)
    juce::String fileName;                // follows the message: the saved file's name after "Saved: "
    juce::Array<juce::File> files; // the exported files, main file first; empty unless the export worked
    juce::String failureDetail;    // on a failed write: the file and the reason (never shown in the window)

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

// Writes the render to mainTarget, which is overwritten: the mix as one file, or, when both the saddle layer
// and a separate saddle file are on, the hoof layer there and the saddle layer in its saddle file. Every file
// is written safely (writeFileSafely's rules: a temporary file renamed over a regular target, a FIFO or
// device written where it stands, a folder refused); no temporary file survives, and a saddle file already in
// place is removed again when the main file cannot be put in place. On failure the outcome carries "Audio
// export failed." and no files.
ExportOutcome exportToTarget(const Render& render, const ParameterSet& settings,
                             const juce::File& mainTarget);

// The Export button once its dialog has returned a file: on success the outcome reads "Saved: " + file name.
// Without a render nothing happens and nothing is reported.
ExportOutcome exportToChosenFile(const RenderPtr& render, const ParameterSet& settings,
                                 const juce::File& chosen);

// A drag export into a new folder under the renders folder; on success the outcome has no message and its
// files are the ones to drag. A folder that cannot be created gives "Write failed.".
ExportOutcome exportForDrag(const RenderPtr& render, const ParameterSet& settings,
                            const juce::File& rendersFolder);

} // namespace clop
