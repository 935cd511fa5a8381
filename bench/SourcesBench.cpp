// Surface switching (decode and analyse one surface's samples from the memory image, on the message
// thread in the application) and the first use of the saddle layer (decode and slice both recordings).
// Uses the built sounds.bin beside the executable and skips when it is not there.

#include "audio/sources/SoundBank.h"
#include "audio/sources/SurfaceSelection.h"

#include <benchmark/benchmark.h>

namespace clop
{
namespace
{
SoundBank& builtBank()
{
    static SoundBank bank;
    return bank;
}

bool bankUsable(benchmark::State& state)
{
    if (builtBank().bankData.getSize() == 0 || builtBank().directory().size() < 144)
    {
        state.SkipWithError("sounds.bin is not beside the benchmark executable");
        return false;
    }
    return true;
}

void BM_SelectSurface(benchmark::State& state)
{
    if (!bankUsable(state))
        return;

    const auto surface = static_cast<int>(state.range(0));
    const SampleList current;
    size_t frames = 0;
    for (auto _ : state)
    {
        auto samples = selectSurfaceSamples(builtBank(), surface, true, current);
        if (!samples)
        {
            state.SkipWithError("surface failed to load");
            return;
        }
        frames = 0;
        for (const auto& s : *samples)
            frames += static_cast<size_t>(s->audio.getNumSamples());
        benchmark::DoNotOptimize(samples);
    }
    state.counters["frames"] = static_cast<double>(frames);
}
BENCHMARK(BM_SelectSurface)->DenseRange(0, 8)->Unit(benchmark::kMillisecond);

void BM_LoadSaddleBank(benchmark::State& state)
{
    if (!bankUsable(state))
        return;

    auto& bank = builtBank();
    size_t slices = 0;
    for (auto _ : state)
    {
        // Empty slots, as on the first render with the saddle layer.
        bank.saddleRecording = {};
        bank.saddleSlices = {};
        bank.ensureSaddleBank();
        slices = bank.saddleSlices[0].size() + bank.saddleSlices[1].size();
        benchmark::DoNotOptimize(bank.saddleRecording);
    }
    state.counters["slices"] = static_cast<double>(slices);
}
BENCHMARK(BM_LoadSaddleBank)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace clop
