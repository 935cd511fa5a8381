/*
 * Carries one clip from its settings to finished files: plan, mix, optional loudness gain, export,
 * then markers and plan JSON. The order matters, because the gain has to be in the samples before
 * they are exported, and cue points are added to WAV files that already exist. Between planning
 * and mixing the plan is cut down to what the options still need. Results travel back in the
 * DeliveredClip, and a file that can't be written ends the delivery with a DeliveryError.
 */
#include "cli/ClipDelivery.h"

#include "audio/output/ClipMarkers.h"
#include "audio/output/CueChunks.h"
#include "audio/output/Export.h"
#include "audio/output/LabelFile.h"
#include "audio/output/Loudness.h"
#include "audio/output/SafeWrite.h"
#include "cli/PlanJson.h"
#include "planner/PlannerHost.h"
#include "settings/ExportFormats.h"
#include "settings/Texts.h"

namespace clop::cli
{
namespace
{

// "Write failed." and what the file layer said (the file and the reason).
DeliveryError writeFailure(const juce::Result& result)
{
    return DeliveryError((texts::writeFailed.text(false) + " " + result.getErrorMessage()).toStdString());
}

juce::String decibelText(double value)
{
    return juce::String(value, 1);
}

// Writes the markers of each exported file: the hoof layer's in the main file and the saddle layer's in its
// own file when the layers are separate, both in the mix otherwise.
void writeMarkers(const ClipMarkers& markers, const juce::Array<juce::File>& audioFiles, int format,
                  int sampleRate, juce::Array<juce::File>& written)
{
    // Formats 0 to 2 are handled as WAV; any other format gets a label file but no cue points.
    const bool wav = format >= 0 && format < 3;
    for (int i = 0; i < audioFiles.size(); ++i)
    {
        const auto& file = audioFiles[i];
        // With two files the index picks the layer, hoof first and saddle second; a single file
        // carries both layers merged.
        const auto list =
            audioFiles.size() > 1 ? (i == 0 ? markers.hoof : markers.saddle) : mergedMarkers(markers);
        if (wav && !list.empty())
            if (const auto result = addMarkersToWavFile(file, list); result.failed())
                throw writeFailure(result);
        const auto labels = labelFileFor(file);
        if (const auto result = writeFileSafely(labels, labelFileText(list, sampleRate)); result.failed())
            throw writeFailure(result);
        written.add(labels);
    }
}

// Drops what the rest of the delivery never reads of the parsed plan, before mixing: on long clips its text
// and parsed members are tens of megabytes. The plan JSON reads every planned member; the markers only each
// hit's foot and gait.
void releaseUnreadPlan(PlanResult& plan, const DeliveryOptions& options)
{
    plan.text = juce::String();
    if (options.planJson)
        return;
    if (!options.markers)
    {
        plan.json = juce::var();
        return;
    }
    static const juce::Identifier foot("foot"), gait("gait");
    juce::Array<juce::var> labels;
    // The pointer leads into plan.json, so the reduced list has to be complete before plan.json is
    // replaced below. If "hits" is not an array, the list stays empty.
    if (const auto* hits = plan.json["hits"].getArray())
    {
        labels.ensureStorageAllocated(hits->size());
        for (const auto& hit : *hits)
        {
            // Each hit gets an object, even one with neither member, so the reduced list keeps the
            // length and order of the planner's.
            auto* label = new juce::DynamicObject();
            if (const auto* members = hit.getDynamicObject())
                for (const auto& name : {foot, gait})
                    if (members->hasProperty(name))
                        label->setProperty(name, members->getProperty(name));
            labels.add(juce::var(label));
        }
    }
    auto* kept = new juce::DynamicObject();
    kept->setProperty("hits", labels);
    plan.json = juce::var(kept);
}

} // namespace

juce::String loudnessNote(const juce::String& clip, double before, double after, double gain, bool limited,
                          double ceiling)
{
    // A negative gain brings its own minus sign, so only the plus is added here: 4.3 reads "+4.3",
    // -2 reads "-2.0".
    auto note = "Loudness of " + clip + ": " + decibelText(before) + " LUFS -> " + decibelText(after) +
                " LUFS (gain " + (gain >= 0.0 ? "+" : "") + decibelText(gain) + " dB)";
    if (limited)
        note << ", limited by the true-peak ceiling of " << decibelText(ceiling) << " dBTP";
    return note;
}

DeliveredClip deliverClip(const ParameterSet& settings, const SampleList& samples,
                          const SaddleRecordings& saddleRecordings, const SaddleSlices& saddleSlices,
                          const juce::File& target, const DeliveryOptions& options, VoiceRendering voices,
                          std::unique_ptr<PlannerRun> begun)
{
    // Both ways plan from the same input; a run begun earlier receives it only now, having been
    // started without one.
    auto plan = begun != nullptr ? begun->finish(planInputFor(settings, samples, saddleSlices))
                                 : runPlanner(settings, samples, saddleSlices);
    // Lets go of the planner run here, so that it isn't held through mixing and export.
    begun.reset();
    releaseUnreadPlan(plan, options);
    RenderPtr render = mixPlan(plan, settings, samples, saddleRecordings, saddleSlices, voices);

    DeliveredClip clip;
    std::optional<ClipLoudness> loudness;
    if (options.loudness)
    {
        // The gain goes on a copy, which then takes the render's place, so export, markers and
        // plan JSON all work from the normalised samples.
        auto normalised = std::make_shared<Render>(*render);
        loudness = ClipLoudness{normaliseLoudness(*normalised, *options.loudness, options.truePeak),
                                *options.loudness, options.truePeak};
        const auto& outcome = loudness->outcome;
        // A clip that can't be measured is still exported, and `loudness` stays set, so its plan
        // JSON reports "normalised" as false.
        if (outcome.measurable)
            clip.notes.add(loudnessNote(target.getFileName(), outcome.before.integrated,
                                        outcome.after.integrated, outcome.gainDecibels, outcome.limited,
                                        options.truePeak));
        else
            clip.notes.add("Loudness of " + target.getFileName() +
                           ": silent or too short to measure; written as rendered");
        render = std::move(normalised);
    }

    const auto outcome = exportToTarget(*render, settings, target);
    if (!outcome.succeeded())
    {
        auto text = outcome.statusText(false);
        if (outcome.failureDetail.isNotEmpty())
            text << " " << outcome.failureDetail;
        throw DeliveryError(text.toStdString());
    }
    clip.audioFiles = outcome.files;
    // Starts equal to audioFiles; writeMarkers appends only to this list, which keeps the label
    // files after the audio.
    clip.files = outcome.files;

    if (options.markers)
        writeMarkers(clipMarkers(plan, settings, samples, saddleRecordings, saddleSlices, *render),
                     outcome.files, settings.format, render->sampleRate, clip.files);

    if (options.planJson)
        clip.planJson = planJson(plan, settings, samples, *render, outcome.files, loudness);
    return clip;
}

} // namespace clop::cli
