/*
 * Times clop::runPlanner on settings that range from the defaults to a very dense plan. Each
 * benchmark edits its own copy of one seeded base and passes it to a shared runner, which builds
 * synthetic samples and saddle slices before the timed loop. The measured time therefore covers
 * planning and the release of its result, with no audio decoded.
 */
#include "model/ParameterSet.h"
#include "planner/PlannerHost.h"
#include "settings/ParameterDefaults.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{

// Sixteen samples with spread-out features, as a surface of the built-in bank would give.
clop::SampleList benchSamples(int count)
{
    clop::SampleList list;
    for (int i = 0; i < count; ++i)
    {
        auto sample = std::make_shared<clop::Sample>();
        sample->name = "bench" + juce::String(i);
        auto* f = new juce::DynamicObject();
        // Not wrapped like the features below: 16 samples span 0.15 to 0.9, but a count above 18
        // would pass 1.
        f->setProperty("strength", 0.15 + 0.05 * i);
        // The multipliers share no factor with 16, so over 16 samples each of these features takes
        // every step from 0 to 1 once, in its own order. For i = 3, bright is 21 % 16 = 5, giving
        // 5 / 15 = 0.33.
        f->setProperty("bright", ((i * 7) % 16) / 15.0);
        f->setProperty("low", ((i * 5) % 16) / 15.0);
        f->setProperty("attack", ((i * 3) % 16) / 15.0);
        f->setProperty("tail", ((i * 11) % 16) / 15.0);
        f->setProperty("rustle", ((i * 13) % 16) / 15.0);
        // The var shares ownership of the reference-counted object, so the raw pointer needs no
        // delete.
        sample->features = juce::var(f);
        list.push_back(std::move(sample));
    }
    return list;
}

clop::SaddleSlices benchSlices()
{
    clop::SaddleSlices slices;
    // General recording first, then walk: 40 values from 0 to 19.5, then 24 from 0 to 27.6.
    for (int i = 0; i < 40; ++i)
        slices[0].push_back(0.5 * i);
    for (int i = 0; i < 24; ++i)
        slices[1].push_back(1.2 * i);
    return slices;
}

clop::ParameterSet benchSettings()
{
    auto settings = clop::makeDefaultParameterSet();
    settings.seed = 424242;
    return settings;
}

void runCase(benchmark::State& state, const clop::ParameterSet& settings)
{
    const auto samples = benchSamples(16);
    const auto slices = benchSlices();
    std::size_t hits = 0;
    for (auto _ : state)
    {
        auto result = clop::runPlanner(settings, samples, slices);
        // Copied out because the result is destroyed at the end of each pass; the counter shows
        // the last pass's count, not a sum.
        hits = result.hits.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["hits"] = static_cast<double>(hits);
}

void BM_PlannerDefaultWalk(benchmark::State& state)
{
    runCase(state, benchSettings());
}

void BM_PlannerGallopStartStopSaddle(benchmark::State& state)
{
    auto settings = benchSettings();
    settings.gait = 3;
    settings.values["tempo"] = 135;
    settings.values["duration"] = 30;
    settings.start = true;
    settings.stop = true;
    settings.saddle = true;
    runCase(state, settings);
}

void BM_PlannerFullTransitionSequence(benchmark::State& state)
{
    auto settings = benchSettings();
    settings.mode = 5; // walk, trot, canter, gallop
    settings.values["duration"] = 30;
    settings.values["transitionAt"] = 4;
    settings.values["transitionDur"] = 6;
    settings.start = true;
    settings.stop = true;
    settings.saddle = true;
    runCase(state, settings);
}

// The dearest combination found within the dial ranges: the fastest cadence the dials allow (highest tempo
// and speed, shortest stride, the full gait sequence scaled up to gallop, tempo rising by 85 %), the longest
// cruise, start and stop, calibrated humanization and the saddle layer.
void BM_PlannerMostExpensiveDials(benchmark::State& state)
{
    auto settings = benchSettings();
    settings.mode = 5;
    settings.values["tempo"] = 220;
    settings.values["speed"] = 240;
    settings.values["strideLength"] = 40;
    settings.values["duration"] = 30;
    settings.values["tempoChange"] = 85;
    settings.values["tempoChangeTime"] = 15;
    settings.values["transitionAt"] = 0;
    settings.values["transitionDur"] = 0.3;
    settings.values["motionStartTime"] = 15;
    settings.values["motionStopTime"] = 15;
    settings.values["jitter"] = 100;
    settings.values["cycleCorrelation"] = 0;
    settings.values["cycleStability"] = 0;
    settings.values["tempoDrift"] = 50;
    settings.start = true;
    settings.stop = true;
    settings.saddle = true;
    runCase(state, settings);
}

} // namespace

BENCHMARK(BM_PlannerDefaultWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlannerGallopStartStopSaddle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlannerFullTransitionSequence)->Unit(benchmark::kMillisecond);
// A fixed count replaces the library's own search for one, which bounds the run time of this
// slowest case.
BENCHMARK(BM_PlannerMostExpensiveDials)->Unit(benchmark::kMillisecond)->Iterations(3);
