#include "audio/render/HitSynthesis.h"
#include "audio/render/ParallelVoices.h"
#include "audio/render/RenderClip.h"
#include "audio/sources/SoundBank.h"
#include "audio/sources/WorkerPool.h"
#include "settings/ParameterOps.h"
#include "tests/render/RenderCases.h"
#include "tests/render/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <thread>

namespace clop
{
namespace
{
using namespace clop::test;

void expectSameRender(const Render& serial, const Render& parallel)
{
    EXPECT_EQ(serial.sampleRate, parallel.sampleRate);
    EXPECT_TRUE(identicalAudio(serial.hoofLayer, parallel.hoofLayer));
    EXPECT_TRUE(identicalAudio(serial.saddleLayer, parallel.saddleLayer));
    EXPECT_TRUE(identicalAudio(serial.mix, parallel.mix));
}

// The built bank beside the test program, loaded once for every case.
struct BuiltBank
{
    SoundBank bank;
    SampleList dirt;

    BuiltBank()
    {
        dirt = bank.loadSurfaceSamples(0, false);
        bank.ensureSaddleBank();
    }

    static BuiltBank& get()
    {
        static BuiltBank built;
        return built;
    }
};

using namespace clop::cases;

TEST(ParallelRender, GivesTheSerialRendersBytes)
{
    auto& built = BuiltBank::get();
    if (built.dirt.empty())
        GTEST_SKIP() << "sounds.bin was not built";

    struct Case
    {
        const char* name;
        std::function<ParameterSet()> settings;
    };
    const Case cases[] = {
        {"default clip", defaultClip},
        {"gallop with saddle", gallopWithSaddle},
        {"loop",
         []
         {
             auto s = gallopWithSaddle();
             s.values["duration"] = 4.0;
             s.start = s.stop = false;
             s.loop = true;
             return s;
         }},
        {"clean",
         []
         {
             auto s = defaultClip();
             applyCharacter(s, 0);
             s.format = 3;
             return s;
         }},
        {"separate saddle file",
         []
         {
             auto s = gallopWithSaddle();
             s.values["duration"] = 8.0;
             s.separate = true;
             s.ss = true;
             return s;
         }},
        {"dearest dials", dearestDials},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto settings = c.settings();
        const auto serial = renderClip(settings, built.dirt, built.bank, VoiceRendering::serial);
        const auto parallel = renderClip(settings, built.dirt, built.bank, VoiceRendering::parallel);
        expectSameRender(*serial, *parallel);
    }
}

// Several renders at once share the pool (the command line renders variations side by side).
TEST(ParallelRender, RendersFromSeveralThreadsAtOnceStayExact)
{
    auto& built = BuiltBank::get();
    if (built.dirt.empty())
        GTEST_SKIP() << "sounds.bin was not built";
    auto settings = gallopWithSaddle();
    settings.values["duration"] = 10.0;
    const auto serial = renderClip(settings, built.dirt, built.bank, VoiceRendering::serial);

    std::vector<RenderPtr> renders(4);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < renders.size(); ++t)
        threads.emplace_back([&, t] { renders[t] = renderClip(settings, built.dirt, built.bank); });
    for (auto& thread : threads)
        thread.join();
    for (const auto& render : renders)
        expectSameRender(*serial, *render);
}

// In loop mode voices come round to the start once, or (longer than the clip) onto their own frames again;
// bands of frames must still take every voice's additions in frame order, with packs of voices of one or
// two lanes broken where the kind of voice changes.
TEST(ParallelRender, LoopVoicesThatWrapAddInFrameOrder)
{
    auto settings = defaultSettings();
    settings.loop = true;
    const SampleList samples{makeSample(2, 4000, 48000.0, 0.0, noiseValue),
                             makeSample(1, 40000, 48000.0, 0.002, noiseValue)};
    const SaddleRecordings recordings{};
    const SaddleSlices slices{};
    for (const double duration : {0.01, 0.4, 0.9}) // one band; a short last band; voices inside the clip
    {
        SCOPED_TRACE(duration);
        PlanResult plan;
        plan.duration = duration;
        for (int h = 0; h < 24; ++h)
        {
            Hit hit;
            hit.time = duration * (h % 12) / 12.0 + 0.0003 * h;
            hit.sampleIndex = h % 2;
            hit.gain = 0.3 + 0.02 * h;
            hit.rate = 0.9 + 0.01 * h;
            hit.pan = h % 3 == 1 ? 0.0 : 0.08 * h - 0.9; // centred mono voices take one lane
            hit.filterFreq = 3000.0 + 500.0 * h;
            hit.clean = h % 7 == 0;
            plan.hits.push_back(hit);
        }
        expectSameRender(*mixPlan(plan, settings, samples, recordings, slices, VoiceRendering::serial),
                         *mixPlan(plan, settings, samples, recordings, slices, VoiceRendering::parallel));
    }
}

// A long plan is resolved in stretches side by side, but fails as the serial render does: with the first
// faulty event's error, here a saddle event whose recording is missing, though a later one, in another
// stretch, has a slice outside its list.
TEST(ParallelRender, LongPlansFailWithTheFirstFaultyEventsError)
{
    auto settings = defaultSettings();
    settings.saddle = true;
    const SampleList samples{makeSample(1, 2000, 48000.0, 0.0, noiseValue)};
    const auto recording = makeSample(1, 48000, 48000.0, 0.0, noiseValue);
    const SaddleRecordings recordings{recording, nullptr}; // no walk recording
    const SaddleSlices slices{{{0.0, 0.1}, {0.0, 0.1}}};
    PlanResult plan;
    plan.duration = 2.0;
    for (int h = 0; h < 3000; ++h)
    {
        Hit hit;
        hit.time = 0.0005 * h;
        hit.gain = 0.1;
        hit.rate = 1.0;
        hit.clean = true;
        plan.hits.push_back(hit);
    }
    for (int e = 0; e < 3000; ++e)
    {
        SaddleEvent event;
        event.time = 0.0005 * e;
        event.gait = e == 200 ? "walk" : "gallop";
        event.sliceIndex = e == 2500 ? 99 : 1;
        event.rate = 1.0;
        event.gain = 0.1;
        event.duration = 0.01;
        plan.saddle.push_back(event);
    }
    for (const auto rendering : {VoiceRendering::serial, VoiceRendering::parallel})
    {
        try
        {
            mixPlan(plan, settings, samples, recordings, slices, rendering);
            ADD_FAILURE() << "no error";
        }
        catch (const std::out_of_range&)
        {
            ADD_FAILURE() << "the later event's error";
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_STREQ(error.what(), "saddle");
        }
    }
}

// The same voices played on pools of no, one and several workers, straight from the voice list, in tiles and
// in packs: packs of one and two-lane voices, hoof and saddle layers (one of them with equal channels), strip
// memory reused many times over, and in loop mode voices longer than the layer that come round to the start
// more than once.
TEST(ParallelRender, AnyNumberOfWorkersGivesTheBytesOfOneVoiceAfterAnother)
{
    for (const bool loop : {false, true})
    {
        SCOPED_TRACE(loop);
        auto settings = defaultSettings();
        settings.loop = loop;
        const auto mono = makeSample(1, 9000, 48000.0, 0.003, noiseValue);
        const auto stereo = makeSample(2, 5000, 44100.0, 0.001, noiseValue);
        const auto recording = makeSample(1, 60000, 48000.0, 0.0, noiseValue);
        std::vector<LayerVoice> voices;
        for (int h = 0; h < 300; ++h)
        {
            Hit hit;
            hit.time = 0.004 * h;
            hit.gain = 0.2 + 0.001 * h;
            hit.rate = 0.8 + 0.002 * (h % 100);
            hit.pan = h % 5 == 0 ? 0.3 : 0.0;
            hit.filterFreq = 5000.0 + 20.0 * h;
            hit.clean = h % 50 == 7;
            voices.push_back({hitVoice(h % 4 == 3 ? *stereo : *mono, hit, settings, 0.01), 0});
        }
        for (int e = 0; e < 40; ++e)
        {
            SaddleEvent event;
            event.time = 0.03 * e;
            event.gait = e % 2 == 0 ? "walk" : "gallop";
            event.rate = 1.0;
            event.gain = 0.4;
            // Outside loop mode every saddle voice is centred: a layer whose two channels come out equal.
            event.pan = loop && e % 3 == 0 ? -0.2 : 0.0;
            event.duration = 0.3;
            voices.push_back({saddleVoice(*recording, event, settings, 0.1 + 0.01 * e, 0.01), 1});
        }

        const int frames = loop ? 9000 : 70000;
        juce::AudioBuffer<float> serial[2] = {makeLayer(frames), makeLayer(frames)};
        for (const auto& v : voices)
            playVoice(serial[v.layer], v.voice);
        std::vector<float> scratch(300000);
        for (const auto spread : {VoiceSpread::tiles, VoiceSpread::oneTile, VoiceSpread::packs})
            for (const int workers : {0, 1, 3})
            {
                SCOPED_TRACE(workers);
                SCOPED_TRACE(spread == VoiceSpread::tiles     ? "tiles"
                             : spread == VoiceSpread::oneTile ? "one tile"
                                                              : "packs");
                WorkerPool pool(workers);
                juce::AudioBuffer<float> parallel[2] = {makeLayer(frames), makeLayer(frames)};
                // Stale values that the clearing must remove before anything is added.
                for (auto& layer : parallel)
                    for (int c = 0; c < 2; ++c)
                        juce::FloatVectorOperations::fill(layer.getWritePointer(c), 0.25f, frames);
                // Scratch too small for a pack when several threads share it, large enough for one.
                playVoicesInParallel(voices, {&parallel[0], &parallel[1]}, pool, nullptr, scratch.data(),
                                     scratch.size(), true, spread);
                EXPECT_TRUE(identicalAudio(serial[0], parallel[0]));
                EXPECT_TRUE(identicalAudio(serial[1], parallel[1]));
            }
    }
}

// Items start in ascending order and each runs to its end on one thread, so an item may wait for the one
// before it; lanes are never shared by two running items.
TEST(WorkerPool, RunsItemsInOrderOnLanesOfTheirOwnAndPassesErrorsOn)
{
    WorkerPool pool(3);
    std::atomic<int> next{0};
    std::vector<std::atomic<int>> busy(4);
    std::atomic<bool> sharedLane{false};
    pool.run(300,
             [&](size_t item, size_t lane)
             {
                 if (busy[lane]++ != 0)
                     sharedLane = true;
                 while (next.load() != static_cast<int>(item))
                     std::this_thread::yield();
                 ++next;
                 --busy[lane];
             });
    EXPECT_EQ(next.load(), 300);
    EXPECT_FALSE(sharedLane.load());

    // A failing item ends the work with its error; the pool stays usable, also without workers.
    EXPECT_THROW(pool.run(50,
                          [](size_t item, size_t)
                          {
                              if (item == 17)
                                  throw std::runtime_error("voice");
                          }),
                 std::runtime_error);
    std::atomic<int> count{0};
    WorkerPool(0).run(5, [&](size_t, size_t lane) { count += lane == 0 ? 1 : 100; });
    pool.run(5, [&](size_t, size_t) { ++count; });
    EXPECT_EQ(count.load(), 10);
}

} // namespace
} // namespace clop
