#pragma once

#include "audio/output/BroadcastChunk.h"
#include "audio/output/ClipMarkers.h"
#include "audio/output/Export.h"
#include "audio/render/RenderClip.h"
#include "delivery/PlanJson.h"
#include "model/ParameterSet.h"
#include "model/Sample.h"
#include "planner/PlannerRun.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace clop::delivery
{

// How each clip of a run is delivered beyond its audio files.
struct DeliveryOptions
{
    bool markers = false;           // cue points in WAV files and a label file beside every audio file
    std::optional<double> loudness; // integrated loudness target, LUFS
    double truePeak = -1.0;         // the ceiling the loudness gain keeps to, dBTP
    bool limit = false;             // reach the target under the ceiling with the true-peak limiter
    bool loopPoints = false;        // a `smpl` loop over the whole clip in loop-mode WAV files
    bool bext = false;              // a Broadcast Wave `bext` chunk in WAV files
    OriginationStamp stamp;         // the bext date and time: one per run, so every clip says the same
    bool planJson = false;          // build the clip's plan JSON
    bool keepExistingFiles = false; // --no-clobber: a file that exists when its rename comes is kept
};

// A failure after the render: the export's outcome (its status and the file and reason), for the caller to
// turn into its own message.
struct DeliveryError : std::runtime_error
{
    explicit DeliveryError(ExportOutcome failed)
        : std::runtime_error(failed.failureDetail.toStdString()), outcome(std::move(failed))
    {
    }
    ExportOutcome outcome;
};

// One delivered clip: every file written (audio first, then label files), its plan JSON (void unless asked
// for) and the lines to report on standard error.
struct DeliveredClip
{
    juce::Array<juce::File> audioFiles;
    juce::Array<juce::File> files;
    juce::var planJson;
    juce::StringArray notes;
};

// Plans, mixes, normalises and exports one clip to `target` (the saddle file beside it when separate), with
// its markers and chunks in the same staged write. Safe to run for several clips at once: it reads the
// samples and the saddle recordings and writes only its own files. Render errors leave as std::exception
// with the planner's or the render's text (PlannerScriptError for the script's); file errors as
// DeliveryError. A planner run begun earlier,
// `begun`, plans the clip if given.
DeliveredClip deliverClip(const ParameterSet& settings, const SampleList& samples,
                          const SaddleRecordings& saddleRecordings, const SaddleSlices& saddleSlices,
                          const juce::File& target, const DeliveryOptions& options,
                          VoiceRendering voices = VoiceRendering::parallel,
                          std::unique_ptr<PlannerRun> begun = nullptr);

// What a clip rendered elsewhere (a scene) brings to its delivery besides its audio: its markers, asked for
// with --markers, and its plan JSON, asked for with --plan-json and given the files written and what
// --loudness did. Both see the render as it is written.
struct RenderedParts
{
    std::function<ClipMarkers(const Render&)> markers;
    std::function<juce::var(const Render&, const juce::Array<juce::File>& files,
                            const std::optional<ClipLoudness>& loudness)>
        planJson;
};

// The export step of deliverClip for a finished render: normalises it as the options say, then writes it to
// `target` (the saddle file beside it when `settings` has the saddle layer separate) with its markers and
// chunks in one staged write. `settings` gives the format, the layers, the loop and the bext description.
// File errors leave as DeliveryError.
DeliveredClip deliverRendered(RenderPtr render, const ParameterSet& settings, const RenderedParts& parts,
                              const juce::File& target, const DeliveryOptions& options);

// The short report of one clip's normalisation, named by its file.
juce::String loudnessNote(const juce::String& clip, double before, double after, double gain, bool limited,
                          double ceiling);

// The same with the limiter: the gain, the largest reduction and, when the target was missed, by how much.
juce::String limitedLoudnessNote(const juce::String& clip, double before, double after, double gain,
                                 double largestReduction, bool reached, double target);

} // namespace clop::delivery
