// A 30 s scene of four galloping riders with the saddle layer, all on one surface, against the same four
// riders rendered as four separate clips in one run, as `--variations 4` renders them (one clip per worker,
// each playing its own voices). Both load the surface's samples once and plan every rider; the scene also
// places every hit (balance, distance, air) and sums the riders. The scene is timed with no room and with
// a street; the `ratio` counter is the scene's time over the clips'.

#include "audio/render/RenderClip.h"
#include "audio/sources/SoundBank.h"
#include "audio/sources/WorkerPool.h"
#include "scene/SceneRender.h"
#include "settings/ParameterDefaults.h"
#include "settings/ParameterOps.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

namespace
{

using namespace clop;

SoundBank& sceneBank()
{
    static SoundBank bank;
    static const bool loaded = (bank.ensureSaddleBank(), true);
    (void)loaded;
    return bank;
}

ParameterSet galloper(int seed)
{
    auto settings = makeDefaultParameterSet();
    selectGait(settings, 3);
    settings.terrain = 0;
    settings.saddle = true;
    settings.values["duration"] = 30.0;
    settings.seed = seed;
    settings.format = 0;
    return settings;
}

scene::Scene fourRiders(scene::Room room)
{
    scene::Scene s;
    s.room = room;
    const double azimuths[] = {-60.0, -20.0, 20.0, 60.0};
    for (int r = 0; r < 4; ++r)
    {
        scene::Rider rider;
        rider.settings = galloper(1 + r);
        rider.path = {{0.0, 0}};
        rider.position = {{0.0, azimuths[r], 3.0 + 2.0 * r}, {30.0, -azimuths[r], 6.0 + r}};
        s.riders.push_back(rider);
    }
    return s;
}

double clipsSeconds = 0.0;

void fourSeparateClips(benchmark::State& state)
{
    auto& bank = sceneBank();
    for (auto _ : state)
    {
        const auto started = std::chrono::steady_clock::now();
        const auto samples = bank.loadSurfaceSamples(0, false);
        std::vector<RenderPtr> renders(4);
        std::vector<std::thread> workers;
        for (int r = 0; r < 4; ++r)
            workers.emplace_back([&, r] { renders[(size_t)r] = renderClip(galloper(1 + r), samples, bank, VoiceRendering::serial); });
        for (auto& worker : workers)
            worker.join();
        benchmark::DoNotOptimize(renders);
        clipsSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        state.SetIterationTime(clipsSeconds);
    }
}

void fourRiderScene(benchmark::State& state)
{
    auto& bank = sceneBank();
    const auto s = fourRiders((scene::Room)state.range(0));
    double seconds = 0.0;
    for (auto _ : state)
    {
        const auto started = std::chrono::steady_clock::now();
        auto rendered = scene::renderScene(
            s, 0, [&bank](int surface, bool normalise) { return bank.loadSurfaceSamples(surface, normalise); },
            bank.saddleRecording, bank.saddleSlices, WorkerPool::shared());
        benchmark::DoNotOptimize(rendered);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        state.SetIterationTime(seconds);
    }
    if (clipsSeconds > 0.0)
        state.counters["ratio"] = seconds / clipsSeconds;
}

} // namespace

BENCHMARK(fourSeparateClips)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(fourRiderScene)->Arg((int)scene::Room::none)->Arg((int)scene::Room::street)->UseManualTime()
    ->Unit(benchmark::kMillisecond)->MinTime(2.0);
