/*
 * Expands a run request into a flat list of jobs, checks their file names against each other and
 * renders them on several workers. planRun builds the jobs and the plan JSON files; its result is
 * usable only when ok() holds. jobCollision takes those jobs, plus other labelled files such as
 * the plan JSON ones, and reports a clash. deliverJobs renders the jobs and hands over the results
 * in list order, with workerCount giving a suitable number of workers.
 */
#include "delivery/DeliveryRun.h"

#include "audio/output/SafeWrite.h"
#include "audio/sources/InterruptCleanup.h"
#include "delivery/Batch.h"
#include "delivery/NameCollisions.h"
#include "delivery/NameTemplate.h"

#include <algorithm>

namespace clop::delivery
{

RunPlan planRun(const RunRequest& request, const SoundBank& bank)
{
    RunPlan plan;
    const auto addVariations = [&](const ClipSource& source, const DeliveryOptions& options,
                                   const juce::String& nameTemplate, int variations, int group,
                                   const juce::String& label)
    {
        for (int n = 0; n < variations; ++n)
        {
            ClipJob job{source, {}, options, label, group};
            // The seed must be set before the target is named, because file names can contain it.
            // With a first seed of 40, three variations get 40, 41 and 42.
            job.source.settings.seed = variationSeed(source.settings.seed, n);
            job.target = clipTarget(request.place, nameTemplate, job.source.settings, n + 1, variations);
            if (variations > 1)
                job.label << (label.isEmpty() ? "" : ", ") << "variation " << (n + 1);
            if (job.label.isEmpty())
                job.label = "the clip";
            plan.jobs.push_back(std::move(job));
        }
    };

    if (!request.manifest)
        addVariations(request.run, request.options, request.nameTemplate, request.variations, 0, {});
    else
        for (const auto& line : *request.manifest)
        {
            const auto label = "line " + juce::String(line.line);
            const auto source = applyRequest(line, request.run, bank);
            if (!source)
            {
                // Planning stops at the first line that fails. The jobs of earlier lines are still
                // in the plan, so callers must test ok() before using them.
                plan.error = label;
                return plan;
            }
            addVariations(*source, requestOptions(line, request.options),
                          line.name.value_or(request.nameTemplate), line.variations.value_or(request.variations),
                          line.line, label);
            if (line.planJson)
            {
                // One plan JSON covers all of the line's variations, so its name is expanded once,
                // with the line's first seed and variation 1.
                const auto name = expandNameTemplate(*line.planJson, nameFieldsOf(source->settings, 1));
                plan.planFiles.push_back(
                    {literalChild(request.place.folder, name.name), line.line, label + "'s plan JSON"});
            }
        }
    if (request.planJson)
        plan.planFiles.push_back({*request.planJson, -1, "--plan-json"});
    // A single plan file switches plan JSON on for every job, including those of manifest lines
    // that did not ask for one. This has to wait until all lines are read, since a later line may
    // be the first to ask.
    const bool planJson = !plan.planFiles.empty();
    for (auto& job : plan.jobs)
        job.options.planJson = planJson;
    return plan;
}

// The smallest of the three limits wins: 8 requested for 3 clips gives at most 3. The outer max
// keeps one worker even when there are no clips.
int workerCount(int requested, int clips)
{
    // Each worker stages at most four files at once (a clip, its saddle file and their label files), and
    // every named temporary must find a slot in the interrupt table, so that a signal still leaves nothing.
    return std::max(1, std::min({requested > 0 ? requested : defaultJobCount(), clips,
                                 InterruptCleanup::capacity / 4}));
}

void deliverJobs(const std::vector<ClipJob>& jobs, int workers, const SaddleRecordings& saddleRecordings,
                 const SaddleSlices& saddleSlices, std::unique_ptr<PlannerRun> firstPlan,
                 const std::function<void(size_t job, DeliveredClip& clip)>& delivered)
{
    // One render per worker: with several workers each render plays its own voices.
    const auto voices = workers > 1 ? VoiceRendering::serial : VoiceRendering::parallel;
    // Every job has its own slot, allocated up front, so workers store results without moving or
    // sharing each other's elements.
    std::vector<DeliveredClip> clips(jobs.size());
    runInOrder(
        (int)jobs.size(), workers,
        [&](int n)
        {
            const auto& job = jobs[(size_t)n];
            // Only job 0 takes the planner run, so it is moved from once; the other jobs get null
            // and plan for themselves.
            clips[(size_t)n] = deliverClip(job.source.settings, job.source.samples, saddleRecordings,
                                           saddleSlices, job.target, job.options, voices,
                                           n == 0 ? std::move(firstPlan) : nullptr);
        },
        [&](int n)
        {
            // Moving the clip out of its slot lets its plan JSON and notes go once the callback
            // returns, rather than pile up until the run ends.
            auto clip = std::move(clips[(size_t)n]);
            delivered((size_t)n, clip);
        });
}

std::optional<juce::String>
jobCollision(const std::vector<ClipJob>& jobs,
             const std::vector<std::pair<juce::String, juce::Array<juce::File>>>& others)
{
    std::vector<PlannedFiles> run;
    const auto add = [&run](const juce::String& label, const juce::Array<juce::File>& files)
    {
        PlannedFiles planned{label, {}, {}};
        for (const auto& file : files)
        {
            // Identities are compared while full paths are shown. Both lists are filled in step,
            // so an index in one finds its partner in the other.
            planned.files.add(fileIdentity(file));
            planned.shown.add(file.getFullPathName());
        }
        run.push_back(std::move(planned));
    };
    for (const auto& job : jobs)
        add(job.label, jobFiles(job));
    // These come after the jobs, so a clash between a job and one of them names the job first.
    for (const auto& [label, files] : others)
        add(label, files);
    return nameCollision(run);
}

} // namespace clop::delivery
