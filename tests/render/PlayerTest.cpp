#include "audio/output/Player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <thread>
#include <vector>

namespace clop
{
namespace
{

// Only the sample rate matters to the player.
class FakeDevice : public juce::AudioIODevice
{
public:
    explicit FakeDevice(double deviceRate) : juce::AudioIODevice("fake", "fake"), rate(deviceRate) {}
    juce::StringArray getOutputChannelNames() override { return {"L", "R"}; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return {rate}; }
    juce::Array<int> getAvailableBufferSizes() override { return {512}; }
    int getDefaultBufferSize() override { return 512; }
    juce::String open(const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
    void close() override {}
    bool isOpen() override { return true; }
    void start(juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return true; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return 512; }
    double getCurrentSampleRate() override { return rate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return 3; }
    juce::BigInteger getActiveInputChannels() const override { return 0; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    double rate;
};

// A mix whose frame i holds `value(channel, i)`.
RenderPtr makeRender(int channels, int frames, int rate, float (*value)(int, int))
{
    auto render = std::make_shared<Render>();
    render->mix.setSize(channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            render->mix.setSample(c, i, value(c, i));
    render->sampleRate = rate;
    return render;
}

float ramp(int channel, int frame)
{
    return (channel == 0 ? 1.0f : -1.0f) * static_cast<float>(frame + 1) * 1e-4f;
}

// Drives the callback like a device would, one block into `channels` output buffers.
struct Output
{
    explicit Output(int channels, int frames)
        : data(size_t(channels), std::vector<float>(size_t(frames), 7.0f))
    {
        for (auto& channel : data)
            pointers.push_back(channel.data());
    }

    void run(Player& player)
    {
        player.audioDeviceIOCallbackWithContext(nullptr, 0, pointers.data(), int(pointers.size()),
                                                int(data[0].size()), {});
    }

    float at(int channel, int frame) const { return data[size_t(channel)][size_t(frame)]; }

    std::vector<std::vector<float>> data;
    std::vector<float*> pointers;
};

void startDevice(Player& player, double rate)
{
    FakeDevice device(rate);
    player.audioDeviceAboutToStart(&device);
}

TEST(Player, ToggleStartsPausesAndResumes)
{
    Player player;
    startDevice(player, 48000.0);
    const auto render = makeRender(2, 48000, 48000, ramp);

    player.toggle(render, false);
    EXPECT_TRUE(player.isPlaying());
    Output first(2, 512);
    first.run(player);
    EXPECT_EQ(first.at(0, 0), ramp(0, 0));
    EXPECT_EQ(first.at(1, 511), ramp(1, 511));
    EXPECT_DOUBLE_EQ(player.clock(), 512.0 / 48000.0);

    player.toggle(render, false); // pause
    EXPECT_FALSE(player.isPlaying());
    Output paused(2, 512);
    paused.run(player);
    EXPECT_EQ(paused.at(0, 100), 0.0f);
    EXPECT_DOUBLE_EQ(player.clock(), 512.0 / 48000.0);

    player.toggle(render, false); // resume where it paused
    Output resumed(2, 512);
    resumed.run(player);
    EXPECT_EQ(resumed.at(0, 0), ramp(0, 512));

    // Another render starts from its beginning.
    const auto other = makeRender(2, 1000, 48000, ramp);
    player.toggle(other, false);
    EXPECT_TRUE(player.isPlaying());
    EXPECT_EQ(player.clock(), 0.0);

    player.stop();
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(player.clock(), 0.0);
    Output stopped(2, 64);
    stopped.run(player);
    EXPECT_EQ(stopped.at(1, 0), 0.0f);

    // Nothing to play: toggling an empty render changes nothing audible.
    player.toggle(nullptr, false);
    EXPECT_FALSE(player.isPlaying());
}

TEST(Player, StopsInsideTheBlockThatPassesTheEnd)
{
    Player player;
    startDevice(player, 48000.0);
    const auto render = makeRender(2, 1000, 48000, ramp);
    player.toggle(render, false);
    Output first(2, 512);
    first.run(player);
    Output second(2, 512);
    second.run(player);
    EXPECT_EQ(second.at(0, 487), ramp(0, 999));
    for (int i = 488; i < 512; ++i)
        ASSERT_EQ(second.at(0, i), 0.0f) << i;
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(player.clock(), 0.0);

    // The render is still held, so the next toggle plays it again from the start.
    player.toggle(render, false);
    EXPECT_TRUE(player.isPlaying());
    Output again(2, 4);
    again.run(player);
    EXPECT_EQ(again.at(0, 0), ramp(0, 0));
}

TEST(Player, LoopWrapsAndInterpolatesTowardTheFirstFrame)
{
    Player player;
    startDevice(player, 44100.0); // a 48 kHz render steps 48000 / 44100 frames per output frame
    const auto render = makeRender(2, 1000, 48000, ramp);
    player.toggle(render, true);

    const double step = 48000.0 / 44100.0;
    double position = 0.0;
    for (int block = 0; block < 6; ++block)
    {
        Output out(2, 256);
        out.run(player);
        for (int i = 0; i < 256; ++i)
        {
            if (position >= 1000.0)
                position = std::fmod(position, 1000.0);
            const int i0 = static_cast<int>(position);
            const int i1 = i0 + 1 < 1000 ? i0 + 1 : 0;
            const float fraction = static_cast<float>(position - i0);
            const float expected = ramp(0, i0) + (ramp(0, i1) - ramp(0, i0)) * fraction;
            ASSERT_EQ(out.at(0, i), expected) << block << " " << i;
            position += step;
        }
    }
    EXPECT_TRUE(player.isPlaying());
    EXPECT_NEAR(player.clock(), position / 48000.0, 1e-9);
}

TEST(Player, AdvancesAtRenderRateOverDeviceRate)
{
    Player player;
    startDevice(player, 48000.0);
    player.toggle(makeRender(2, 44100, 44100, ramp), false);
    Output out(2, 480);
    out.run(player);
    // On a ramp linear interpolation is exact: frame i reads position i * 44100 / 48000.
    for (const int i : {1, 100, 479})
        EXPECT_NEAR(out.at(0, i), (i * 0.91875 + 1.0) * 1e-4, 1e-7) << i;
    EXPECT_NEAR(player.clock(), 480.0 / 48000.0, 1e-12);
}

TEST(Player, ChannelsMapOntoTheDevice)
{
    // A mono mix is heard on both outputs; outputs beyond the second stay silent, absent ones are skipped.
    Player player;
    startDevice(player, 48000.0);
    player.toggle(makeRender(1, 1000, 48000, ramp), false);
    Output four(4, 16);
    four.pointers[3] = nullptr;
    four.run(player);
    EXPECT_EQ(four.at(0, 5), ramp(0, 5));
    EXPECT_EQ(four.at(1, 5), ramp(0, 5));
    EXPECT_EQ(four.at(2, 5), 0.0f);
    EXPECT_EQ(four.at(3, 5), 7.0f); // untouched

    // A one-channel device hears only the first channel of a stereo mix.
    player.toggle(makeRender(2, 1000, 48000, ramp), false);
    Output one(1, 16);
    one.run(player);
    EXPECT_EQ(one.at(0, 3), ramp(0, 3));
}

TEST(Player, DeviceStopAndBadRatesSilence)
{
    Player player;
    const auto render = makeRender(2, 1000, 48000, ramp);
    player.toggle(render, true);
    player.audioDeviceStopped();
    EXPECT_FALSE(player.isPlaying());

    startDevice(player, 0.0);
    player.toggle(render, true);
    EXPECT_TRUE(player.isPlaying());
    Output out(2, 32);
    out.run(player);
    EXPECT_EQ(out.at(0, 4), 0.0f);
    EXPECT_EQ(player.clock(), 0.0);

    // An empty render never plays a frame, looping or not.
    startDevice(player, 48000.0);
    player.toggle(std::make_shared<Render>(), true);
    Output empty(2, 32);
    empty.run(player);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(empty.at(1, 0), 0.0f);
}

// The callback only tries the lock: a block that finds the message thread inside toggle or stop is silent
// and leaves the position alone, and the next one goes on from there. Were the callback to wait, the block
// would come out only after the holder gave up after five seconds, and not silent.
TEST(Player, ABlockThatFindsTheLockTakenIsSilentAndKeepsItsPlace)
{
    struct Exposed : Player
    {
        using Player::lock;
    };
    Exposed player;
    startDevice(player, 48000.0);
    const auto render = makeRender(2, 48000, 48000, ramp);
    player.toggle(render, false);
    Output first(2, 256);
    first.run(player);

    juce::WaitableEvent locked, blockDone;
    std::thread holder(
        [&]
        {
            const juce::ScopedLock sl(player.lock);
            locked.signal();
            blockDone.wait(5000);
        });
    locked.wait();
    Output during(2, 256);
    during.run(player);
    blockDone.signal();
    holder.join();
    for (int i = 0; i < 256; i += 51)
        EXPECT_EQ(during.at(0, i), 0.0f) << i;
    EXPECT_TRUE(player.isPlaying());
    EXPECT_DOUBLE_EQ(player.clock(), 256.0 / 48000.0);

    Output after(2, 256);
    after.run(player);
    EXPECT_EQ(after.at(0, 0), ramp(0, 256));
}

// The message thread toggles and reads the clock while the device plays: everything they share is either
// under the lock or atomic (ThreadSanitizer checks this run).
TEST(Player, MessageThreadAndCallbackRunSideBySide)
{
    Player player;
    startDevice(player, 44100.0);
    const std::array renders{makeRender(2, 4800, 48000, ramp), makeRender(1, 2400, 44100, ramp)};
    std::atomic<bool> done{false};
    std::thread device(
        [&]
        {
            Output out(2, 64);
            while (!done)
                out.run(player);
        });
    double latest = 0.0;
    for (int i = 0; i < 2000; ++i)
    {
        player.toggle(renders[size_t(i / 3) % 2], i % 2 == 0);
        latest = std::max(latest, player.clock());
        if (i % 7 == 0)
            player.stop();
        EXPECT_GE(player.clock(), 0.0);
        (void)player.isPlaying();
    }
    done = true;
    device.join();
    EXPECT_LE(latest, 0.11);
}

TEST(Player, WorksWithoutASoundCard)
{
    // Whatever the machine has, opening the default output never stops the player from working.
    Player player;
    RecordProperty("deviceError", player.openDefaultDevice().toStdString());
    const auto render = makeRender(2, 48000, 48000, ramp);
    player.toggle(render, false);
    player.toggle(render, false);
    EXPECT_FALSE(player.isPlaying());
    player.toggle(render, true);
    player.stop();
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(player.clock(), 0.0);
}

TEST(Player, AnOpenedOutputPlaysInRealTimeEvenWithoutSound)
{
    // With a sound card the device drives the callback; without one the player drives it silently. Either
    // way a short clip advances and ends by itself.
    Player player;
    if (player.openDefaultDevice().isNotEmpty())
        GTEST_SKIP() << "the default output could not be opened";
    player.toggle(makeRender(2, 9600, 48000, ramp), false); // 0.2 s
    double seen = 0.0;
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;
    while (player.isPlaying() && juce::Time::getMillisecondCounter() < deadline)
    {
        seen = juce::jmax(seen, player.clock());
        juce::Thread::sleep(5);
    }
    EXPECT_FALSE(player.isPlaying());
    EXPECT_GT(seen, 0.0);
    EXPECT_LE(seen, 0.2);
}

} // namespace
} // namespace clop
