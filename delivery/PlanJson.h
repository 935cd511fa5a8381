#pragma once

#include "audio/output/Loudness.h"
#include "model/ParameterSet.h"
#include "model/Render.h"
#include "model/Sample.h"
#include "planner/PlanResult.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace clop::delivery
{

// What --loudness did to one clip, with the target it aimed at.
struct ClipLoudness
{
    LoudnessOutcome outcome;
    double target = 0.0;
    double ceiling = 0.0;
    bool limiter = false;            // --limit: a gain curve under the ceiling instead of a lower gain
    double largestReductionDb = 0.0; // the limiter's deepest cut
};

// What --loudness did, as the plan JSON reports it: target, ceiling, before and after, gain.
juce::var loudnessJson(const ClipLoudness& loudness);

// One clip as JSON, enough to re-render or analyse it without the program: the files written, the settings
// (as a preset object), the clip's length as planned and as written (lead-in, tails), the sample list in
// order with names and features, every member the planner returned for each hit and saddle event (with
// `time` in seconds of the written file and `planTime` the planner's own), and the loudness measured
// before and after normalising.
juce::var planJson(const PlanResult& plan, const ParameterSet& settings, const SampleList& samples,
                   const Render& render, const juce::Array<juce::File>& files,
                   const std::optional<ClipLoudness>& loudness);

// The document --plan-json writes: {"clips": [...]}, indented, with a line break at the end.
juce::String planJsonText(const juce::Array<juce::var>& clips);

} // namespace clop::delivery
