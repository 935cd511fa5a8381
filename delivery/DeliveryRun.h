#pragma once

#include "delivery/ClipJob.h"
#include "planner/PlannerRun.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace clop::delivery
{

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
