/*
 * Takes one clip from its settings to exported files: plan, mix, optional loudness step, export,
 * optional plan JSON. deliverClip makes the plan and the mix, then wraps the plan in two
 * callbacks; deliverRendered runs the remaining steps and calls them with the render after its
 * loudness step, so markers and JSON describe the audio as written. The markers, loop points and
 * broadcast data are handed to the export as callbacks that it asks for each file's share. A
 * failed export leaves as a DeliveryError, and no DeliveredClip is returned.
 */
#include "delivery/ClipDelivery.h"

#include "audio/output/ClipMarkers.h"
#include "audio/output/CueChunks.h"
#include "audio/output/Export.h"
#include "audio/output/LabelFile.h"
#include "audio/output/LimitedLoudness.h"
#include "audio/output/LoopPointChunk.h"
#include "audio/output/Loudness.h"
#include "delivery/OptionNames.h"
#include "delivery/PlanJson.h"
#include "model/ProgramVersion.h"
#include "settings/ParameterLists.h"
#include "planner/PlannerHost.h"
#include "settings/ExportFormats.h"

#include <future>
#include <system_error>

namespace clop::delivery
{
namespace
{

juce::String decibelText(double value)
{
    return juce::String(value, 1);
}

void append(juce::MemoryBlock& chunks, const juce::MemoryBlock& chunk)
{
    chunks.append(chunk.getData(), chunk.getSize());
}

// What each exported file carries besides its audio, staged with it: the markers (the hoof layer's in the
// main file and the saddle layer's in its own file when the layers are separate, both in the mix otherwise;
// cue chunks in WAV files and a label file beside every audio file), the loop points and the broadcast
// chunk.
ExportAdditions clipAdditions(const std::shared_ptr<const ClipMarkers>& markers, const ParameterSet& settings,
                              const Render& render, const DeliveryOptions& options)
{
    // Separate files need a saddle layer as well as the separate setting; with the saddle off, the
    // merged list is used. File index 0 is then the hoof layer and any other index the saddle
    // layer.
    const bool separate = settings.saddle && settings.separate;
    const auto listFor = [markers, separate](int fileIndex)
    { return separate ? (fileIndex == 0 ? markers->hoof : markers->saddle) : mergedMarkers(*markers); };

    juce::MemoryBlock shared; // the same for both files of a clip
    // Loop points are written only for a clip that loops, even when the option is on; they are
    // built from the length of the mix in samples.
    if (options.loopPoints && settings.loop)
        append(shared, loopPointChunk(render.mix.getNumSamples(), render.sampleRate));
    if (options.bext)
    {
        BroadcastInfo info;
        // The gait is clamped to the table before it is used as an index, so a value outside it
        // takes the first or last name instead of reading past the array.
        info.description = broadcastDescription(
            gaitNames[(size_t)juce::jlimit(0, (int)gaitNames.size() - 1, settings.gait)],
            surfaceName(settings.terrain), characterName(settings.character), settings.seed);
        info.originator = broadcastOriginator(programVersion);
        info.originationDate = options.stamp.date;
        info.originationTime = options.stamp.time;
        append(shared, broadcastChunk(info));
    }

    ExportAdditions additions;
    additions.keepExistingFiles = options.keepExistingFiles;
    // With nothing to attach, both callbacks stay unset, but the choice to keep existing files
    // still goes along.
    if (markers == nullptr && shared.isEmpty())
        return additions;
    // Captures by value, since the export calls this after clipAdditions has returned. The cue
    // chunks come first and the shared ones follow.
    additions.wavChunks = [listFor, markers, shared](int fileIndex, const juce::File&)
    {
        juce::MemoryBlock chunks;
        if (markers != nullptr)
            chunks = cueChunks(listFor(fileIndex));
        append(chunks, shared);
        return chunks;
    };
    if (markers != nullptr)
        additions.companions = [listFor, sampleRate = render.sampleRate](int fileIndex, const juce::File& audio)
        {
            // The byte count leaves out the terminating null, so the label file holds just the
            // text.
            const auto text = labelFileText(listFor(fileIndex), sampleRate);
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
    // This test has to come before the trimming below: with plan JSON wanted, the parsed members
    // must stay whole even if markers are wanted too.
    if (options.planJson)
        return;
    if (!options.markers)
    {
        plan.setJson({});
        return;
    }
    static const juce::Identifier foot("foot"), gait("gait");
    plan.keepOnlyHitMembers({foot, gait});
}

} // namespace

juce::String loudnessNote(const juce::String& clip, double before, double after, double gain, bool limited,
                          double ceiling)
{
    // A positive gain gets its plus sign here, while a negative one brings its own minus: -23.4
    // LUFS raised to -18.0 reads "gain +5.4 dB".
    auto note = "Loudness of " + clip + ": " + decibelText(before) + " LUFS -> " + decibelText(after) +
                " LUFS (gain " + (gain >= 0.0 ? "+" : "") + decibelText(gain) + " dB)";
    if (limited)
        note << ", limited by the true-peak ceiling of " << decibelText(ceiling) << " dBTP";
    return note;
}

juce::String limitedLoudnessNote(const juce::String& clip, double before, double after, double gain,
                                 double largestReduction, bool reached, double target)
{
    auto note = "Loudness of " + clip + ": " + decibelText(before) + " LUFS -> " + decibelText(after) +
                " LUFS (gain " + (gain >= 0.0 ? "+" : "") + decibelText(gain) + " dB, largest limiter reduction " +
                decibelText(largestReduction) + " dB)";
    if (!reached)
        note << ", short of the target of " << decibelText(target) << " LUFS";
    return note;
}

DeliveredClip deliverClip(const ParameterSet& settings, const SampleList& samples,
                          const SaddleRecordings& saddleRecordings, const SaddleSlices& saddleSlices,
                          const juce::File& target, const DeliveryOptions& options, VoiceRendering voices,
                          std::unique_ptr<PlannerRun> begun)
{
    // A planner run started earlier is finished with this clip's input; without one, the planner
    // runs here from start to end.
    auto plan = begun != nullptr ? begun->finish(planInputFor(settings, samples, saddleSlices))
                                 : runPlanner(settings, samples, saddleSlices);
    begun.reset();
    releaseUnreadPlan(plan, options);
    // The plan JSON reads the whole parsed plan, which is built on its first read: beside the mix, not
    // after it. Without a thread for it, it is built when read.
    std::future<void> parsed;
    if (options.planJson)
    {
        try
        {
            // The task holds a reference to plan, so it must end before plan goes away. The future
            // is declared after plan and the destructor of a std::async future waits, so this
            // holds even when mixing throws.
            parsed = std::async(std::launch::async, [&plan] { plan.json(); });
        }
        catch (const std::system_error&)
        {
        }
    }
    RenderPtr render = mixPlan(plan, settings, samples, saddleRecordings, saddleSlices, voices);
    // The future is invalid when no thread was asked for or none could be started. Otherwise get()
    // waits for the parse and rethrows an exception from it.
    if (parsed.valid())
        parsed.get();

    // Both callbacks capture locals and parameters by reference, so they may be called only until
    // deliverClip returns; deliverRendered calls them before that.
    RenderedParts parts;
    parts.markers = [&](const Render& written)
    { return clipMarkers(plan, settings, samples, saddleRecordings, saddleSlices, written); };
    parts.planJson = [&](const Render& written, const juce::Array<juce::File>& files,
                         const std::optional<ClipLoudness>& loudness)
    { return planJson(plan, settings, samples, written, files, loudness); };
    return deliverRendered(std::move(render), settings, parts, target, options);
}

DeliveredClip deliverRendered(RenderPtr render, const ParameterSet& settings, const RenderedParts& parts,
                              const juce::File& target, const DeliveryOptions& options)
{
    DeliveredClip clip;
    std::optional<ClipLoudness> loudness;
    if (options.loudness && options.limit)
    {
        // Works on a copy, because the render is held through a shared pointer and other holders
        // must not see its level change.
        auto normalised = std::make_shared<Render>(*render);
        const auto limited = normaliseLoudnessWithLimit(*normalised, *options.loudness, options.truePeak,
                                                        settings.saddle && settings.separate);
        LoudnessOutcome outcome;
        outcome.measurable = limited.measurable;
        outcome.before = {limited.beforeLufs, limited.beforeDbtp};
        outcome.after = {limited.afterLufs, limited.afterDbtp};
        outcome.gainDecibels = limited.gainDecibels;
        // On this path the flag means that the target was missed, not that the limiter acted; how
        // hard it worked is in largestReductionDb.
        outcome.limited = limited.measurable && !limited.reached;
        loudness = ClipLoudness{outcome, *options.loudness, options.truePeak, true, limited.largestReductionDb};
        if (limited.measurable)
            clip.notes.add(limitedLoudnessNote(target.getFileName(), limited.beforeLufs, limited.afterLufs,
                                               limited.gainDecibels, limited.largestReductionDb, limited.reached,
                                               *options.loudness));
        else
            clip.notes.add("Loudness of " + target.getFileName() +
                           ": silent or too short to measure; written as rendered");
        // From here on the markers, the export and the plan JSON use the normalised copy.
        render = std::move(normalised);
    }
    else if (options.loudness)
    {
        // Without the limiter the true-peak ceiling can hold the gain back, and the note then says
        // so. The limiter members of ClipLoudness keep their defaults.
        auto normalised = std::make_shared<Render>(*render);
        loudness = ClipLoudness{normaliseLoudness(*normalised, *options.loudness, options.truePeak),
                                *options.loudness, options.truePeak};
        const auto& outcome = loudness->outcome;
        if (outcome.measurable)
            clip.notes.add(loudnessNote(target.getFileName(), outcome.before.integrated,
                                        outcome.after.integrated, outcome.gainDecibels, outcome.limited,
                                        options.truePeak));
        else
            clip.notes.add("Loudness of " + target.getFileName() +
                           ": silent or too short to measure; written as rendered");
        render = std::move(normalised);
    }

    std::shared_ptr<const ClipMarkers> markers;
    // Left null when markers aren't wanted or the caller gave no callback; clipAdditions takes
    // null to mean no cue chunks and no label files.
    if (options.markers && parts.markers)
        markers = std::make_shared<const ClipMarkers>(parts.markers(*render));
    const auto additions = clipAdditions(markers, settings, *render, options);
    const auto outcome = exportToTarget(*render, settings, target, additions);
    // Thrown before the file lists are filled; the loudness notes gathered so far are lost with
    // the clip.
    if (!outcome.succeeded())
        throw DeliveryError(outcome);
    clip.audioFiles = outcome.files;
    // The full list starts with the audio files and adds the companions, such as labels, while
    // audioFiles keeps the audio alone.
    clip.files = outcome.files;
    clip.files.addArray(outcome.companions);

    // Comes last because the JSON is given the list of files the export wrote. The loudness is
    // empty if no target was set.
    if (options.planJson && parts.planJson)
        clip.planJson = parts.planJson(*render, outcome.files, loudness);
    return clip;
}

} // namespace clop::delivery
