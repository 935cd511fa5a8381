/*
 * Plans, mixes and writes one clip, then reports the files and notes that came of it. deliverClip
 * runs the steps in a fixed order: it obtains the plan, trims it, mixes it, optionally normalises
 * the loudness, and exports the result with any markers. The plan is read again after the mix, for
 * the markers and the plan JSON, so the trimming has to follow the same options as those later
 * steps. A failed export leaves by exception, so a returned clip always describes a successful
 * export.
 */
#include "cli/ClipDelivery.h"

#include "audio/output/ClipMarkers.h"
#include "audio/output/CueChunks.h"
#include "audio/output/Export.h"
#include "audio/output/LabelFile.h"
#include "audio/output/Loudness.h"
#include "cli/PlanJson.h"
#include "planner/PlannerHost.h"
#include "session/StatusTexts.h"
#include "settings/ExportFormats.h"
#include "settings/Texts.h"

namespace clop::cli
{
namespace
{

juce::String decibelText(double value)
{
    return juce::String(value, 1);
}

// The markers of each exported file, staged with its audio: the hoof layer's in the main file and the
// saddle layer's in its own file when the layers are separate, both in the mix otherwise; cue chunks in WAV
// files and a label file beside every audio file.
ExportAdditions markerAdditions(const std::shared_ptr<const ClipMarkers>& markers, bool separate,
                                int sampleRate)
{
    // Holds the shared pointer by value: the callbacks built from this lambda are called after
    // this function has returned, and they keep the markers alive.
    const auto listFor = [markers, separate](int fileIndex)
    { return separate ? (fileIndex == 0 ? markers->hoof : markers->saddle) : mergedMarkers(*markers); };
    ExportAdditions additions;
    additions.wavChunks = [listFor](int fileIndex, const juce::File&)
    { return cueChunks(listFor(fileIndex)); };
    additions.companions = [listFor, sampleRate](int fileIndex, const juce::File& audio)
    {
        const auto text = labelFileText(listFor(fileIndex), sampleRate);
        // The byte count leaves out the terminating zero, so the label file holds the text alone.
        return std::vector<CompanionFile>{
            {labelFileFor(audio), juce::MemoryBlock(text.toRawUTF8(), text.getNumBytesAsUTF8())}};
    };
    return additions;
}

// Drops what the rest of the delivery never reads of the parsed plan, before mixing: on long clips its text
// and parsed members are tens of megabytes. The plan JSON reads every planned member; the markers only each
// hit's foot and gait.
void releaseUnreadPlan(PlanResult& plan, const DeliveryOptions& options)
{
    plan.text = juce::String();
    // The plan JSON needs the whole tree, so only the text is dropped, whether or not markers are
    // wanted too.
    if (options.planJson)
        return;
    if (!options.markers)
    {
        plan.json = juce::var();
        return;
    }
    static const juce::Identifier foot("foot"), gait("gait");
    juce::Array<juce::var> labels;
    if (const auto* hits = plan.json["hits"].getArray())
    {
        labels.ensureStorageAllocated(hits->size());
        for (const auto& hit : *hits)
        {
            // A label is added for every hit, even one that is no object or lacks both members, so
            // that labels keep the positions of the hits they came from.
            auto* label = new juce::DynamicObject();
            if (const auto* members = hit.getDynamicObject())
                for (const auto& name : {foot, gait})
                    if (members->hasProperty(name))
                        label->setProperty(name, members->getProperty(name));
            labels.add(juce::var(label));
        }
    }
    // Rebuilds the tree under the same "hits" key, so readers find the labels where the full hits
    // were; without a hits array the list is empty.
    auto* kept = new juce::DynamicObject();
    kept->setProperty("hits", labels);
    plan.json = juce::var(kept);
}

} // namespace

juce::String loudnessNote(const juce::String& clip, double before, double after, double gain, bool limited,
                          double ceiling)
{
    // A gain of 4 reads "+4.0 dB"; a negative gain brings its own minus sign.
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
    // A run begun earlier is only now given its input; without one, the whole planning happens
    // here.
    auto plan = begun != nullptr ? begun->finish(planInputFor(settings, samples, saddleSlices))
                                 : runPlanner(settings, samples, saddleSlices);
    // Destroys the planner run before the mix rather than at the end of the function.
    begun.reset();
    releaseUnreadPlan(plan, options);
    RenderPtr render = mixPlan(plan, settings, samples, saddleRecordings, saddleSlices, voices);

    DeliveredClip clip;
    std::optional<ClipLoudness> loudness;
    if (options.loudness)
    {
        // Normalises a copy, which then replaces the mixed render, so the markers, the export and
        // the plan JSON all work from the same audio.
        auto normalised = std::make_shared<Render>(*render);
        loudness = ClipLoudness{normaliseLoudness(*normalised, *options.loudness, options.truePeak),
                                *options.loudness, options.truePeak};
        const auto& outcome = loudness->outcome;
        // An unmeasurable clip is still exported and only gets a different note.
        if (outcome.measurable)
            clip.notes.add(loudnessNote(target.getFileName(), outcome.before.integrated,
                                        outcome.after.integrated, outcome.gainDecibels, outcome.limited,
                                        options.truePeak));
        else
            clip.notes.add("Loudness of " + target.getFileName() +
                           ": silent or too short to measure; written as rendered");
        render = std::move(normalised);
    }

    ExportAdditions additions;
    // Separate lists apply only when the saddle is on as well; "separate" alone still gives the
    // merged list.
    if (options.markers)
        additions = markerAdditions(std::make_shared<const ClipMarkers>(clipMarkers(
                                        plan, settings, samples, saddleRecordings, saddleSlices, *render)),
                                    settings.saddle && settings.separate, render->sampleRate);
    const auto outcome = exportToTarget(*render, settings, target, additions);
    if (!outcome.succeeded())
    {
        auto text = exportStatusText(outcome, false);
        if (outcome.failureDetail.isNotEmpty())
            text << " " << outcome.failureDetail;
        throw DeliveryError(text.toStdString());
    }
    clip.audioFiles = outcome.files;
    clip.files = outcome.files;
    // Companions join the full list only; audioFiles stays limited to the audio.
    clip.files.addArray(outcome.companions);

    if (options.planJson)
        clip.planJson = planJson(plan, settings, samples, *render, outcome.files, loudness);
    return clip;
}

} // namespace clop::cli
