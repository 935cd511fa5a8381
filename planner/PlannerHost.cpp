/*
 * Runs the planning script on the settings and sample data and turns its answer into a PlanResult.
 * planInputFor gathers the samples' features and the slice counts, buildPlanInput lays them out as
 * one object, and runPlannerScript calls the script in a new PlannerRuntime. The answer comes back
 * as a PlanValue or as text, depending on PlanTextKept.
 */
#include "planner/PlannerHost.h"

#include "planner/PlannerRuntime.h"
#include "settings/ParameterLists.h"

namespace clop
{

namespace embedded
{
extern const unsigned char gaitScriptText[];
extern const std::size_t gaitScriptTextSize;
} // namespace embedded

namespace
{

// An index outside the array gives an empty string: with three names, both -1 and 3 do.
template <std::size_t N> const char* nameAt(const std::array<const char*, N>& names, int index)
{
    return index >= 0 && index < static_cast<int>(N) ? names[static_cast<std::size_t>(index)] : "";
}

juce::var lengthObject(int length)
{
    auto* object = new juce::DynamicObject();
    object->setProperty("length", length);
    return object;
}

} // namespace

const juce::String& gaitScript()
{
    // Built on the first call and shared afterwards; the explicit size means the bytes need no
    // terminating zero.
    static const juce::String script =
        juce::String::fromUTF8(reinterpret_cast<const char*>(embedded::gaitScriptText),
                               static_cast<int>(embedded::gaitScriptTextSize));
    return script;
}

juce::var buildPlanInput(const ParameterSet& settings, const std::vector<juce::var>& sampleFeatures,
                         int saddleSliceCount, int saddleWalkSliceCount)
{
    auto* input = new juce::DynamicObject();
    juce::var inputVar(input);
    for (const auto& [key, value] : settings.values)
        input->setProperty(juce::Identifier(key), value);
    // Set after the loop over settings.values, so these fixed members replace any entry there with
    // the same key.
    input->setProperty("currentGait", nameAt(gaitNames, settings.gait));
    input->setProperty("seed", settings.seed);
    input->setProperty("transitionMode", nameAt(transitionModeNames, settings.mode));
    input->setProperty("leadSelect", settings.left ? "left" : "right");
    input->setProperty("saddleEnabled", settings.saddle);
    input->setProperty("loopModeCheckbox", settings.loop);
    input->setProperty("motionStart", settings.start);
    input->setProperty("motionStop", settings.stop);

    juce::Array<juce::var> samples;
    samples.ensureStorageAllocated(static_cast<int>(sampleFeatures.size()));
    // clone() copies deeply, so a change to the input cannot reach the features that the samples
    // still hold.
    for (const auto& features : sampleFeatures)
        samples.add(features.clone());
    input->setProperty("samples", samples);
    input->setProperty("saddleSlices", lengthObject(saddleSliceCount));
    input->setProperty("saddleWalkSlices", lengthObject(saddleWalkSliceCount));
    return inputVar;
}

PlanResult runPlannerScript(const juce::String& script, const juce::var& planInput, PlanTextKept kept)
{
    if (kept == PlanTextKept::no)
    {
        // Declared outside the inner block so that it outlives the runtime, which is destroyed
        // before planFromValue builds the result.
        PlanValue value;
        {
            PlannerRuntime runtime(script);
            value = runtime.callPlanValue(planInput);
        }
        return planFromValue(std::move(value));
    }
    juce::String text;
    {
        // Released before the text is parsed: on long clips both are large.
        PlannerRuntime runtime(script);
        text = runtime.callPlan(planInput);
    }
    return planFromText(std::move(text));
}

juce::var planInputFor(const ParameterSet& settings, const SampleList& samples,
                       const SaddleSlices& saddleSlices)
{
    std::vector<juce::var> features;
    features.reserve(samples.size());
    for (const auto& sample : samples)
        features.push_back(sample->features);
    // Only the sizes go on: entry 0 gives the length of saddleSlices, entry 1 that of
    // saddleWalkSlices.
    return buildPlanInput(settings, features, static_cast<int>(saddleSlices[0].size()),
                          static_cast<int>(saddleSlices[1].size()));
}

PlanResult runPlanner(const ParameterSet& settings, const SampleList& samples,
                      const SaddleSlices& saddleSlices)
{
    return runPlannerScript(gaitScript(), planInputFor(settings, samples, saddleSlices), PlanTextKept::no);
}

} // namespace clop
