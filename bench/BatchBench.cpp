// The command-line renderer's batch: 32 variations of the default clip with one worker and with more, run as
// the user runs it (the built clopwright-render beside this benchmark), so planning, mixing and writing the
// files are all in the time. Each file is flushed to its disk before it replaces anything, so the batch is
// timed twice: into the temporary folder (what a user sees) and into memory (/dev/shm, where the disk is
// out of the picture and only the rendering's own scaling shows). The speed-up counter is relative to the
// one-worker run into the same place.

#include <benchmark/benchmark.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace
{

constexpr int variations = 32;

juce::File renderer()
{
    return juce::File::getSpecialLocation(juce::File::currentExecutableFile)
        .getSiblingFile("clopwright-render");
}

juce::File batchFolder(bool inMemory)
{
    const juce::File shm("/dev/shm");
    const auto parent =
        inMemory && shm.isDirectory() ? shm : juce::File::getSpecialLocation(juce::File::tempDirectory);
    return parent.getChildFile("clopwright-batch-" + juce::Uuid().toString());
}

// Wall seconds of one batch, or a negative number when the renderer failed.
double batchSeconds(int jobs, bool inMemory)
{
    const auto folder = batchFolder(inMemory);
    folder.createDirectory();
    juce::ChildProcess process;
    const auto started = std::chrono::steady_clock::now();
    const bool ran = process.start(juce::StringArray{renderer().getFullPathName(), "--seed", "1000",
                                                     "--variations", juce::String(variations), "--jobs",
                                                     juce::String(jobs), "--out", folder.getFullPathName()},
                                   0);
    const bool finished = ran && process.waitForProcessToFinish(600000);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const bool ok = finished && process.getExitCode() == 0;
    folder.deleteRecursively();
    return ok ? seconds : -1.0;
}

double serialSeconds[2] = {};

void batchOf32Variations(benchmark::State& state)
{
    const int jobs = (int)state.range(0);
    const bool inMemory = state.range(1) != 0;
    if (!renderer().existsAsFile())
    {
        state.SkipWithError("clopwright-render is not built beside the benchmark");
        return;
    }
    for (auto _ : state)
    {
        // The best of three runs: the machine's other work only ever adds time.
        double seconds = 0.0;
        for (int run = 0; run < 3; ++run)
        {
            const double one = batchSeconds(jobs, inMemory);
            if (one < 0.0)
            {
                state.SkipWithError("clopwright-render failed");
                return;
            }
            seconds = run == 0 ? one : std::min(seconds, one);
        }
        state.SetIterationTime(seconds);
        auto& serial = serialSeconds[inMemory ? 1 : 0];
        if (jobs == 1)
            serial = seconds;
        if (serial > 0.0)
            state.counters["speedup"] = serial / seconds;
        state.counters["clips_per_s"] = variations / seconds;
    }
}

void jobCounts(benchmark::internal::Benchmark* bench)
{
    bench->ArgNames({"jobs", "memory"});
    const int cores = std::max(1, (int)std::thread::hardware_concurrency());
    for (const int inMemory : {0, 1})
    {
        for (int jobs = 1; jobs < cores; jobs *= 2)
            bench->Args({jobs, inMemory});
        bench->Args({cores, inMemory});
    }
}

BENCHMARK(batchOf32Variations)
    ->Apply(jobCounts)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
