#include "tests/sources/SourcesTestSupport.h"

#include "audio/sources/ImpactSplitting.h"

#include <gtest/gtest.h>

using namespace clop;
using namespace clop::sourcetest;

namespace
{
constexpr double rate = 48000.0;

SamplePtr take(const juce::String& name, juce::AudioBuffer<float> audio, double sampleRate = rate)
{
    auto s = std::make_shared<Sample>();
    s->name = name;
    s->audio = std::move(audio);
    s->sampleRate = sampleRate;
    return s;
}

// Silence with impacts at the given seconds.
juce::AudioBuffer<float> impactsAt(double seconds, const std::vector<double>& times, int channels = 1,
                                   double sampleRate = rate, float peak = 0.8f)
{
    auto audio = makeAudio(channels, static_cast<int>(seconds * sampleRate), [](int, int) { return 0.0f; });
    std::uint32_t seed = 1;
    for (const double t : times)
        addImpact(audio, static_cast<int>(std::lround(t * sampleRate)), peak, sampleRate, 0.015, seed++);
    return audio;
}
} // namespace

TEST(ImpactSplitting, EightFootfallsBecomeEightNamedPiecesWithTheirPreRoll)
{
    // Impacts on 2 ms block boundaries: 0.5 s, 1.7 s, ... 8.9 s in a 10 s stereo take.
    std::vector<double> times;
    for (int k = 0; k < 8; ++k)
        times.push_back(0.5 + 1.2 * k);
    const auto recording = take("take.wav", impactsAt(10.0, times, 2));

    const auto pieces = splitImpacts(recording);
    ASSERT_EQ(pieces.size(), 8u);

    const int pre = 1200; // 25 ms
    for (size_t k = 0; k < 8; ++k)
    {
        SCOPED_TRACE(k);
        const auto& piece = *pieces[k];
        EXPECT_EQ(piece.name, "take.wav #" + juce::String(static_cast<int>(k + 1)));
        EXPECT_EQ(piece.sampleRate, rate);
        EXPECT_EQ(piece.audio.getNumChannels(), 2);
        EXPECT_FALSE(piece.builtIn);
        ASSERT_TRUE(piece.features.isObject());

        const int impact = static_cast<int>(std::lround(times[k] * rate));
        const int start = impact - pre;
        const int stop = k + 1 < 8 ? static_cast<int>(std::lround(times[k + 1] * rate)) - pre : 480000;
        ASSERT_EQ(piece.audio.getNumSamples(), stop - start);
        // A copy of the recording's frames, the impact 25 ms in.
        EXPECT_EQ(piece.audio.getSample(1, pre), recording->audio.getSample(1, impact));
        EXPECT_EQ(piece.audio.getSample(0, pre), 0.8f);
        EXPECT_NE(piece.audio.getReadPointer(0), recording->audio.getReadPointer(0) + start);
        EXPECT_NEAR(piece.onset, 0.025, 0.0021);
    }
}

TEST(ImpactSplitting, PiecesAreCappedAtSixSeconds)
{
    const auto pieces = splitImpacts(take("long.wav", impactsAt(20.0, {0.5, 9.0})));
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0]->audio.getNumSamples(), 6 * 48000);
    EXPECT_EQ(pieces[1]->audio.getNumSamples(), 6 * 48000);

    // The last piece runs to the end when that is sooner.
    const auto shortTail = splitImpacts(take("t.wav", impactsAt(3.0, {0.5, 2.0})));
    ASSERT_EQ(shortTail.size(), 2u);
    EXPECT_EQ(shortTail[1]->audio.getNumSamples(), (3 * 48000) - (96000 - 1200));
}

TEST(ImpactSplitting, TakesWithFewerThanTwoImpactsComeBackWhole)
{
    struct Case
    {
        const char* what;
        juce::AudioBuffer<float> audio;
    };

    // Two impacts 60 ms apart: no 80 ms of quiet between them.
    auto close = impactsAt(2.0, {0.5, 0.56});

    // A level that never falls below 4.5 % of the peak after the first impact.
    Noise noise(9);
    auto sustained = impactsAt(3.0, {0.5, 1.5, 2.5});
    for (int i = 24000; i < sustained.getNumSamples(); ++i)
        sustained.addSample(0, i, (i % 2 == 0 ? 0.1f : -0.1f));

    Case cases[] = {
        {"60 ms apart", std::move(close)},
        {"never quiet", std::move(sustained)},
        {"single impact", impactsAt(2.0, {0.3})},
        {"silence", impactsAt(1.0, {})},
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto recording = take("whole.wav", std::move(c.audio));
        const auto result = splitImpacts(recording);
        ASSERT_EQ(result.size(), 1u);
        EXPECT_EQ(result[0], recording);
    }
}

TEST(ImpactSplitting, QuietGapOfEightyMillisecondsSeparatesImpacts)
{
    // Decay below 4.5 % takes about 47 ms (15 ms time constant), so 0.2 s apart leaves enough quiet.
    EXPECT_EQ(findImpacts(impactsAt(2.0, {0.5, 0.7}), rate), (std::vector<int>{24000, 33600}));
    // A mid-level block between the two thresholds restarts the quiet time.
    auto audio = impactsAt(2.0, {0.5, 0.7});
    for (int i = 30720; i < 30820; ++i)
        audio.setSample(0, i, 0.05f); // 6 % of the peak, 60 ms before the second impact
    EXPECT_EQ(findImpacts(audio, rate), (std::vector<int>{24000}));
}

TEST(ImpactSplitting, QuietCounterBoundaries)
{
    // Takes built block by block (96 frames at 48 kHz), peak 1: the levels are those of whole blocks.
    struct Case
    {
        const char* what;
        std::vector<std::pair<int, float>> runs; // (blocks, level)
        std::vector<int> impactBlocks;
    };
    const Case cases[] = {
        {"the first block starts an impact", {{1, 1.0f}, {40, 0.0f}, {1, 1.0f}}, {0, 41}},
        {"39 quiet blocks are not enough", {{1, 1.0f}, {39, 0.0f}, {1, 1.0f}, {5, 0.0f}}, {0}},
        {"12 % of the peak is not loud", {{1, 1.0f}, {40, 0.0f}, {1, 0.12f}, {40, 0.0f}}, {0}},
        {"just above 12 % is", {{1, 1.0f}, {40, 0.0f}, {1, 0.1201f}, {40, 0.0f}}, {0, 41}},
        {"4.5 % of the peak restarts the quiet time",
         {{1, 1.0f}, {20, 0.0f}, {1, 0.045f}, {39, 0.0f}, {1, 1.0f}},
         {0}},
        {"just below 4.5 % counts as quiet",
         {{1, 1.0f}, {20, 0.0f}, {1, 0.0449f}, {19, 0.0f}, {1, 1.0f}},
         {0, 41}},
        {"a loud block inside an impact restarts it",
         {{1, 1.0f}, {30, 0.0f}, {1, 0.5f}, {39, 0.0f}, {1, 1.0f}},
         {0}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<float> levels;
        for (const auto& [blocks, level] : c.runs)
            levels.insert(levels.end(), static_cast<size_t>(blocks) * 96, level);
        auto audio =
            makeAudio(1, static_cast<int>(levels.size()), [&](int, int i) { return levels[(size_t)i]; });

        std::vector<int> expected;
        for (const int b : c.impactBlocks)
            expected.push_back(b * 96);
        EXPECT_EQ(findImpacts(audio, rate), expected);
    }
}

TEST(ImpactSplitting, AtMostThreeHundredPiecesAndTheLastTakesTheRest)
{
    // 330 impacts every 0.2 s at 8 kHz (16-frame blocks).
    const double r = 8000.0;
    std::vector<double> times;
    for (int k = 0; k < 330; ++k)
        times.push_back(0.1 + 0.2 * k);
    const auto pieces = splitImpacts(take("many.wav", impactsAt(67.0, times, 1, r), r));

    ASSERT_EQ(pieces.size(), 300u);
    EXPECT_EQ(pieces.back()->name, "many.wav #300");
    EXPECT_EQ(pieces.back()->audio.getNumSamples(), 6 * 8000);
    EXPECT_EQ(pieces[298]->audio.getNumSamples(), 1600);
}
