#pragma once

// A session driven by hand: a clock the test sets, a job queue the test runs or answers itself, a player
// without a device, and temporary data and renders folders.

#include "session/Session.h"
#include "tests/sources/SourcesTestSupport.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <vector>

namespace clop::sessiontest
{

// A finished render of `frames` frames with a different level in each layer, so exported files differ.
inline RenderPtr fakeRender(int frames = 4800)
{
    auto render = std::make_shared<Render>();
    for (auto* layer : {&render->hoofLayer, &render->saddleLayer, &render->mix})
    {
        layer->setSize(2, frames);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < frames; ++i)
                layer->setSample(c, i, 0.2f * std::sin(0.01f * (float)i));
    }
    render->sampleRate = 48000;
    return render;
}

// Pulls `frames` output frames through the player, as the audio device would.
inline std::vector<std::vector<float>> pull(Player& player, int frames)
{
    std::vector<std::vector<float>> out(2, std::vector<float>((size_t)frames, 0.0f));
    float* channels[] = {out[0].data(), out[1].data()};
    player.audioDeviceIOCallbackWithContext(nullptr, 0, channels, 2, frames, {});
    return out;
}

class SessionTest : public testing::Test
{
protected:
    struct Job
    {
        Session::RenderWork work;
        int generation; // the generation the job was launched for
    };

    void SetUp() override { session.applyLanguage(false); }

    // The built-in dirt samples; every scheduling test needs a non-empty list.
    void chooseDirt()
    {
        ASSERT_EQ(session.chooseSurface(0), ViewUpdate::refresh);
        ASSERT_FALSE(session.samples().empty());
    }

    // Advances the clock and ticks; returns how many jobs the tick launched.
    size_t tickAt(juce::int64 ms)
    {
        now = ms;
        const auto before = launched;
        session.tick();
        return launched - before;
    }

    // Answers the oldest job with a made-up render instead of running it.
    ViewUpdate finishFake(RenderPtr render = fakeRender())
    {
        auto job = popJob();
        return session.deliverRender({job.generation, std::move(render), {}});
    }

    // Runs the oldest job for real and hands its outcome back.
    ViewUpdate finishReal()
    {
        auto job = popJob();
        return session.deliverRender(job.work());
    }

    Job popJob()
    {
        EXPECT_FALSE(jobs.empty());
        auto job = std::move(jobs.front());
        jobs.pop_front();
        return job;
    }

    // A take of `impacts` separated footfalls written as a WAV file in the temporary folder.
    juce::File writeTake(const juce::String& name, int impacts, int channels = 1)
    {
        const double rate = 48000.0;
        auto audio = sourcetest::makeAudio(channels, (int)(rate * 0.5 * impacts + rate * 0.2),
                                           [](int, int) { return 0.0f; });
        for (int k = 0; k < impacts; ++k)
            sourcetest::addImpact(audio, (int)(rate * (0.1 + 0.5 * k)), 0.8f, rate, 0.015,
                                  (std::uint32_t)k + 1);
        return temp.write(name, sourcetest::wavBytes(audio, rate));
    }

    juce::int64 now = 1000;
    std::deque<Job> jobs;
    size_t launched = 0;
    sourcetest::TempFolder temp;
    SoundBank bank;
    Player player;
    Session session{bank,
                    player,
                    [this] { return now; },
                    [this](Session::RenderWork work)
                    {
                        jobs.push_back({std::move(work), session.renderGeneration()});
                        ++launched;
                    },
                    temp.folder.getChildFile("data"),
                    temp.folder.getChildFile("renders")};
};

} // namespace clop::sessiontest
