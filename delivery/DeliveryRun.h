#pragma once

#include "delivery/ClipJob.h"
#include "planner/PlannerRun.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace clop::delivery
{

// What a run asks for: one clip (with variations) from the run's settings, or a manifest's clips over them.
struct RunRequest
{
    ClipSource run;          // the run's settings (its seed the first clip's) and sample list
    DeliveryOptions options; // the run's; a manifest line may change its own
    OutputPlace place;
    juce::String nameTemplate; // empty: the Export button's names
    int variations = 1;
    std::optional<std::vector<ClipRequest>> manifest; // the lines to render (a shard's, when sharded)
    std::optional<juce::File> planJson;               // one plan JSON file for every clip of the run
};

// A plan JSON file and the clips it holds: a manifest line's (its `plan-json`), or the whole run's.
struct PlanJsonFile
{
    juce::File file;
    int group = -1; // the manifest line, or -1 for every clip
    juce::String label;
};

// The clips of a run, named and with their delivery options, in the order they are rendered and reported.
struct RunPlan
{
    std::vector<ClipJob> jobs;
    std::vector<PlanJsonFile> planFiles;
    juce::String error;   // a manifest line whose surface the bank cannot give: "line 3"
    bool ok() const { return error.isEmpty(); }
};

RunPlan planRun(const RunRequest& request, const SoundBank& bank);

// The workers a run of `clips` clips uses when `requested` are asked for (0: one per core): never more than
// clips, nor more than the interrupt clean-up can track the temporaries of.
int workerCount(int requested, int clips);

// Renders and writes every job on `workers` workers and hands each delivered clip, in job order, to
// `delivered` on the calling thread as soon as it and every job before it are done. The files are the same
// bytes whatever the worker count. A planner run begun earlier plans the first job. The first failure stops
// the run (jobs already delivered stay) and leaves as DeliveryError or the render's exception.
void deliverJobs(const std::vector<ClipJob>& jobs, int workers, const SaddleRecordings& saddleRecordings,
                 const SaddleSlices& saddleSlices, std::unique_ptr<PlannerRun> firstPlan,
                 const std::function<void(size_t job, DeliveredClip& clip)>& delivered);

// Whether two jobs, or one job twice, would write the same file (named by its identity after the run, so
// spellings and links of one file meet): the message names the file and both clips.
std::optional<juce::String> jobCollision(const std::vector<ClipJob>& jobs,
                                         const std::vector<std::pair<juce::String, juce::Array<juce::File>>>&
                                             others = {});

} // namespace clop::delivery
