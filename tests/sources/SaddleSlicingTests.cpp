#include "tests/sources/SourcesTestSupport.h"

#include "audio/sources/SaddleSlicing.h"

#include <gtest/gtest.h>

using namespace clop;
using namespace clop::sourcetest;

namespace
{
constexpr double rate = 48000.0;

// Quiet noise with 40 ms louder bursts at the given times (multiples of 20 ms) and levels. Only the envelope
// frame starting with a burst holds all of it, so each burst peaks in exactly one frame.
juce::AudioBuffer<float> movements(double seconds, const std::vector<std::pair<double, float>>& bursts)
{
    Noise noise(11);
    auto audio = makeAudio(1, static_cast<int>(seconds * rate), [&](int, int) { return 0.01f * noise(); });
    for (const auto& [time, level] : bursts)
    {
        const int at = static_cast<int>(time * rate);
        for (int i = 0; i < 1920 && at + i < audio.getNumSamples(); ++i)
            audio.setSample(0, at + i, level * noise());
    }
    return audio;
}

void expectStartsNear(const std::vector<double>& actual, const std::vector<double>& expected,
                      double tolerance)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "slice " << i;
}
} // namespace

TEST(SaddleSlicing, PeaksBecomeSliceStartsAfterThePreRoll)
{
    std::vector<std::pair<double, float>> bursts;
    std::vector<double> general, walk;
    for (int k = 0; k < 10; ++k)
    {
        const double t = 0.5 + k * 0.6;
        bursts.push_back({t, 0.5f});
        general.push_back(t - 0.075);
        walk.push_back(t - 0.3);
    }
    const auto audio = movements(7.0, bursts);

    expectStartsNear(findSaddleSlices(audio, rate, generalSaddleRule), general, 1e-9);
    expectStartsNear(findSaddleSlices(audio, rate, walkSaddleRule), walk, 1e-9);
}

TEST(SaddleSlicing, PeaksCloserThanTwoHundredMillisecondsCountOnceAndTheLouderSurvives)
{
    struct Case
    {
        double gap;
        float first, second;
        int slicesPerPair;
        double offsetOfSurvivor; // from the first burst, when one survives
    };
    const Case cases[] = {
        {0.18, 0.3f, 0.6f, 1, 0.18}, // nine frames apart: the louder second replaces the first
        {0.18, 0.6f, 0.3f, 1, 0.0},  // the quieter second is dropped
        {0.20, 0.6f, 0.3f, 2, 0.0},  // ten frames apart: both count
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.gap);
        std::vector<std::pair<double, float>> bursts;
        std::vector<double> expected;
        for (int k = 0; k < 10; ++k)
        {
            const double t = 0.5 + k;
            bursts.push_back({t, c.first});
            bursts.push_back({t + c.gap, c.second});
            if (c.slicesPerPair == 1)
                expected.push_back(t + c.offsetOfSurvivor - 0.075);
            else
            {
                expected.push_back(t - 0.075);
                expected.push_back(t + c.gap - 0.075);
            }
        }
        expectStartsNear(findSaddleSlices(movements(11.0, bursts), rate, generalSaddleRule), expected, 1e-9);
    }
}

TEST(SaddleSlicing, StartsClampAtZeroAndNeedEnoughRecordingAfterThem)
{
    std::vector<std::pair<double, float>> bursts{{0.04, 0.5f}};
    for (int k = 0; k < 9; ++k)
        bursts.push_back({1.0 + 0.5 * k, 0.5f});
    bursts.push_back({5.9, 0.5f}); // 0.1 s before the end

    const auto audio = movements(6.0, bursts);
    const auto general = findSaddleSlices(audio, rate, generalSaddleRule);
    const auto walk = findSaddleSlices(audio, rate, walkSaddleRule);

    // The first start is clamped to 0; the last one survives only the general recording's 0.16 s rule.
    ASSERT_EQ(general.size(), 11u);
    EXPECT_EQ(general.front(), 0.0);
    EXPECT_NEAR(general.back(), 5.9 - 0.075, 1e-9);
    ASSERT_EQ(walk.size(), 10u);
    EXPECT_EQ(walk.front(), 0.0);
    EXPECT_NEAR(walk.back(), 5.0 - 0.3, 1e-9);
}

TEST(SaddleSlicing, TooFewPeaksFallBackToTheGrid)
{
    // Seven bursts are not enough.
    std::vector<std::pair<double, float>> bursts;
    for (int k = 0; k < 7; ++k)
        bursts.push_back({0.5 + 0.3 * k, 0.5f});
    expectStartsNear(findSaddleSlices(movements(3.0, bursts), rate, generalSaddleRule),
                     {0.1, 0.75, 1.4, 2.05}, 1e-9);

    // Steady noise has no peaks above 1.65 x the median; t + 0.7 must stay below the duration.
    expectStartsNear(findSaddleSlices(movements(2.2, {}), rate, walkSaddleRule), {0.1, 0.75, 1.4}, 1e-9);
    expectStartsNear(findSaddleSlices(movements(0.81, {}), rate, walkSaddleRule), {0.1}, 1e-9);
}

TEST(SaddleSlicing, ShortRecordingsFailWithSaddle)
{
    // Below 0.8 s no grid start fits; 0.1 s has only three envelope frames.
    for (const double seconds : {0.79, 0.5, 0.1, 0.0})
    {
        SCOPED_TRACE(seconds);
        try
        {
            findSaddleSlices(movements(seconds, {}), rate, generalSaddleRule);
            ADD_FAILURE() << "no error";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ(e.what(), "saddle");
        }
    }
}
