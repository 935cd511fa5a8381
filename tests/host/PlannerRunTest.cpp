#include "planner/PlannerHost.h"
#include "planner/PlannerRun.h"
#include "settings/ParameterDefaults.h"

#include <gtest/gtest.h>

namespace clop
{
namespace
{

juce::var features(double strength)
{
    auto* object = new juce::DynamicObject();
    object->setProperty("strength", strength);
    for (const char* name : {"bright", "low", "attack", "tail", "rustle"})
        object->setProperty(name, 0.25);
    return object;
}

// The plan text, or the error text prefixed with "error: ".
template <typename Run> std::string outcomeOf(Run&& run)
{
    try
    {
        return run().text.toStdString();
    }
    catch (const std::exception& e)
    {
        return std::string("error: ") + e.what();
    }
}

// A run begun ahead of its input ends exactly as the one-call host does: the same plan text, or the same
// error, whether the script fails to load, throws, runs out of stack on the run's own thread or plans
// nothing.
TEST(PlannerRun, EndsAsTheOneCallHostDoes)
{
    auto settings = makeDefaultParameterSet();
    settings.seed = 20240611;
    std::vector<juce::var> samples;
    for (int i = 0; i < 16; ++i)
        samples.push_back(features(0.2 + 0.05 * i));
    const auto input = buildPlanInput(settings, samples, 24, 12);

    for (const juce::String& script : std::initializer_list<juce::String>{
             gaitScript(),
             juce::String("throw new Error('at load'); function plan(p) { return 1; }"),
             juce::String("function plan(p) { return ("),
             juce::String("function plan(p) { throw new Error('Motion clock exceeds safety limit'); }"),
             juce::String("function plan(p) { return plan(p) + 1; }"),
             juce::String("function plan(p) { return { hits: [], saddle: [], duration: 0 }; }"),
             juce::String("function notPlan(p) { return 1; }"),
         })
    {
        SCOPED_TRACE(script.substring(0, 60));
        const auto expected = outcomeOf([&] { return runPlannerScript(script, input); });
        PlannerRun run(script);
        EXPECT_EQ(outcomeOf([&] { return run.finish(input); }), expected);
    }
    EXPECT_EQ(outcomeOf([&] { return PlannerRun(gaitScript()).finish(input); }).rfind("{\"hits\":[", 0), 0u);
}

TEST(PlannerRun, AnAbandonedRunEndsQuietlyAndASecondFinishIsRefused)
{
    {
        PlannerRun abandoned(gaitScript());
    }
    PlannerRun run("function plan(p) { return { hits: [{ time: 0, sampleIndex: 0, gain: 1 }], duration: 1 }; }");
    const auto input = buildPlanInput(makeDefaultParameterSet(), {features(1)}, 0, 0);
    EXPECT_EQ(run.finish(input).hits.size(), 1u);
    EXPECT_THROW(run.finish(input), std::logic_error);
}

} // namespace
} // namespace clop
