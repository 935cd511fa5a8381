#pragma once

#include "audio/sources/SoundBank.h"
#include "model/ParameterSet.h"
#include "model/Render.h"
#include "model/Sample.h"

#include <juce_core/juce_core.h>

#include <atomic>

namespace clop
{

// What a finished render job hands back to the message thread.
struct RenderOutcome
{
    int generation = 0;
    RenderPtr render;       // empty when the render failed or was cancelled
    juce::String error;     // empty on success
    bool cancelled = false; // stopped early on request: neither a render nor a failure
};

// The job body, run on the render worker with its own copies of the settings and the sample list. Loads the
// saddle recordings when the saddle layer is on (the worker is the only writer of the bank's saddle slots),
// plans, mixes, and turns any standard exception into the error text. When `cancel` is given and becomes
// true, the job stops at its next check: before and after loading the saddle recordings, after planning
// (the planner's own run is never interrupted) and inside the mix.
RenderOutcome runRenderJob(const ParameterSet& settings, const SampleList& samples, SoundBank& bank,
                           int generation, const std::atomic<bool>* cancel = nullptr);

} // namespace clop
