#include "planner/PlannerHost.h"
#include "settings/ParameterDefaults.h"

#include <benchmark/benchmark.h>

namespace
{

// The fixed cost of one planner call: a fresh runtime, compiling a script as large as the planner script, one
// trivial plan() call, parsing its result and tearing everything down.
void plannerHostFixedCost(benchmark::State& state)
{
    juce::String script = "function plan(p) {\n    var unused = function () {\n";
    while (script.length() < 58 * 1024)
        script << "        var a" << script.length()
               << " = Math.max(1, 2) * Math.sqrt(3) + [1, 2, 3].length;\n";
    script << "    };\n    return { hits: [{ time: 0, sampleIndex: 0, gain: 1 }], saddle: [], duration: 1 "
              "};\n}\n";

    auto* features = new juce::DynamicObject();
    for (const char* name : {"strength", "bright", "low", "attack", "tail", "rustle"})
        features->setProperty(name, 0.5);
    const auto input = clop::buildPlanInput(clop::makeDefaultParameterSet(),
                                            std::vector<juce::var>(16, juce::var(features)), 12, 12);
    for (auto _ : state)
        benchmark::DoNotOptimize(clop::runPlannerScript(script, input));
    state.SetLabel((juce::String(script.length() / 1024) + " kB script").toStdString());
}
BENCHMARK(plannerHostFixedCost)->Unit(benchmark::kMillisecond);

} // namespace
