#pragma once

#include "model/ParameterSet.h"
#include "model/Sample.h"
#include "planner/PlanResult.h"

namespace clop
{

// The embedded planner script as UTF-8 text: the stage files planner/script/*.js, in name order, nested in
// the one function declaration plan(p) (cmake/EmbedText.cmake).
const juce::String& gaitScript();

// The object passed to plan(): every value, the selections and flags as names and booleans, the samples'
// feature objects in list order, and the two saddle slice counts.
juce::var buildPlanInput(const ParameterSet& settings, const std::vector<juce::var>& sampleFeatures,
                         int saddleSliceCount, int saddleWalkSliceCount);

// Whether a plan keeps the JSON text that the script's result is written as. Nothing of the render reads
// it, and on a long plan writing it and reading it back is a sizeable part of the host's time; without
// it the parsed value is the same, built straight from the script's values.
enum class PlanTextKept
{
    no,
    yes
};

// Evaluates `script` in a fresh QuickJS runtime, then calls plan(input) there, and checks the result.
// Throws PlannerScriptError with the script's error text or QuickJS's own error text (and the place it
// names), or std::runtime_error("Empty schedule").
PlanResult runPlannerScript(const juce::String& script, const juce::var& planInput,
                            PlanTextKept text = PlanTextKept::yes);

// The plan input for the settings, the samples' features and the saddle slice counts.
juce::var planInputFor(const ParameterSet& settings, const SampleList& samples,
                       const SaddleSlices& saddleSlices);

// The render job's entry point: the embedded planner script over the settings, the samples' features and
// the saddle slice counts; the plan keeps no text.
PlanResult runPlanner(const ParameterSet& settings, const SampleList& samples,
                      const SaddleSlices& saddleSlices);

} // namespace clop
