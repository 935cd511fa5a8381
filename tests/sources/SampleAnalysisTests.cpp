#include "tests/sources/SourcesTestSupport.h"

#include "audio/sources/SampleAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace clop;
using namespace clop::sourcetest;

namespace
{
constexpr double rate = 48000.0;

SampleFeatures analyseMono(int frames, const std::function<float(int)>& fn, double sampleRate = rate)
{
    return analyseAudio(makeAudio(1, frames, [&](int, int i) { return fn(i); }), sampleRate);
}
} // namespace

TEST(SampleAnalysis, SilenceGivesZeroOnsetAndMinimalFeatures)
{
    const auto f = analyseMono(48000, [](int) { return 0.0f; });
    EXPECT_EQ(f.onset, 0.0);
    EXPECT_EQ(f.strength, 1e-9);
    EXPECT_EQ(f.bright, 0.0);
    EXPECT_EQ(f.low, 0.0);
    EXPECT_EQ(f.attack, 0.0);
    EXPECT_EQ(f.tail, 0.0);
    EXPECT_EQ(f.rustle, 0.0);
}

TEST(SampleAnalysis, ClickAtHundredMillisecondsIsTheOnsetWithFullAttack)
{
    const auto f = analyseMono(48000, [](int i) { return i == 4800 ? 1.0f : 0.0f; });
    EXPECT_DOUBLE_EQ(f.onset, 0.1);
    EXPECT_EQ(f.attack, 1.0);
    // Impact window of 3840 frames holding one full-scale frame.
    EXPECT_NEAR(f.strength, 0.35 + 0.65 * std::sqrt(1.0 / 3840.0), 1e-12);
    EXPECT_EQ(f.rustle, 0.0);
    EXPECT_EQ(f.tail, 0.0);
}

TEST(SampleAnalysis, OnsetIsAMultipleOfTheTwoMillisecondWindow)
{
    // A click inside block 50 (frames 4800 ... 4895) still reports the block's start.
    const auto f = analyseMono(48000, [](int i) { return i == 4850 ? 1.0f : 0.0f; });
    EXPECT_DOUBLE_EQ(f.onset, 0.1);

    // 44.1 kHz: a = round(88.2) = 88 frames; a click at frame 1000 lies in block 11.
    const auto g = analyseMono(
        44100, [](int i) { return i == 1000 ? 1.0f : 0.0f; }, 44100.0);
    EXPECT_DOUBLE_EQ(g.onset, 11 * 88 / 44100.0);

    // 1250 Hz: 2.5 frames rounds half to even, a = 2.
    const auto h = analyseMono(
        1250, [](int i) { return i == 501 ? 1.0f : 0.0f; }, 1250.0);
    EXPECT_DOUBLE_EQ(h.onset, 500 / 1250.0);
}

TEST(SampleAnalysis, LoudnessOnlyInTheLastBlockMakesItTheOnset)
{
    // 4850 frames: 50 full blocks of 96 frames and a last, shorter one starting at frame 4800. Everything
    // before it sits at a steady level that never reaches the threshold (4 x the 10 % value).
    const auto f = analyseMono(4850, [](int i) { return i >= 4800 ? 1.0f : 0.1f; });
    EXPECT_DOUBLE_EQ(f.onset, 0.1);

    // Silence up to the last block.
    const auto g = analyseMono(4850, [](int i) { return i >= 4800 ? 0.5f : 0.0f; });
    EXPECT_DOUBLE_EQ(g.onset, 0.1);
    EXPECT_TRUE(std::isfinite(g.tail) && std::isfinite(g.attack));
}

TEST(SampleAnalysis, ImpactWithoutNoiseShorterThanTheWindowHasNoRustle)
{
    // 50 ms of decaying tone from the first frame.
    const auto f =
        analyseMono(2400, [](int i) { return static_cast<float>(std::exp(-i / 400.0) * std::sin(i * 0.3)); });
    EXPECT_EQ(f.onset, 0.0);
    EXPECT_EQ(f.rustle, 0.0);
}

TEST(SampleAnalysis, EnergyOutsideTheImpactWindowIsRustle)
{
    // Steady level everywhere: the onset is block 0 and the 80 ms window holds 3840 of 48000 frames.
    const auto f = analyseMono(48000, [](int) { return 0.5f; });
    EXPECT_EQ(f.onset, 0.0);
    EXPECT_NEAR(f.rustle, (48000.0 - 3840.0) / 48000.0, 1e-12);
    EXPECT_EQ(f.attack, 0.0); // a flat signal has crest factor 1
}

TEST(SampleAnalysis, TailCountsTenMillisecondBucketsUntilNinetyPercentOfTheEnergy)
{
    // A steady level for 1.005 s after the onset: 100.5 buckets, 90 % is reached in bucket 90.
    const auto f = analyseMono(48240 + 48000, [](int i) { return i < 48240 ? 0.5f : 0.0f; });
    EXPECT_NEAR(f.tail, std::log(1.0 + 0.08 * 90) / std::log(17.0), 1e-12);

    // Ringing for longer than 2 s saturates.
    const auto g = analyseMono(48000 * 3, [](int) { return 0.5f; });
    EXPECT_EQ(g.tail, 1.0);
}

TEST(SampleAnalysis, LowAndBrightSeparateLowFromHighFrequencies)
{
    const auto dc = analyseMono(9600, [](int) { return 0.5f; });
    const auto nyquist = analyseMono(9600, [](int i) { return i % 2 == 0 ? 0.5f : -0.5f; });

    EXPECT_GT(dc.low, 0.9);
    EXPECT_LT(dc.bright, 0.05);
    EXPECT_LT(nyquist.low, 0.01);
    EXPECT_EQ(nyquist.bright, 1.0);
}

TEST(SampleAnalysis, ChannelsArePooledSoIdenticalStereoMatchesMono)
{
    Noise noise(7);
    auto mono = makeAudio(1, 24000, [](int, int) { return 0.0f; });
    addImpact(mono, 3000, 0.8f, rate, 0.05);
    for (int i = 0; i < mono.getNumSamples(); ++i)
        mono.addSample(0, i, 0.01f * noise());

    juce::AudioBuffer<float> stereo(2, mono.getNumSamples());
    stereo.copyFrom(0, 0, mono, 0, 0, mono.getNumSamples());
    stereo.copyFrom(1, 0, mono, 0, 0, mono.getNumSamples());

    const auto a = analyseAudio(mono, rate);
    const auto b = analyseAudio(stereo, rate);
    EXPECT_EQ(a.onset, b.onset);
    EXPECT_NEAR(a.strength, b.strength, 1e-12);
    EXPECT_NEAR(a.bright, b.bright, 1e-12);
    EXPECT_NEAR(a.low, b.low, 1e-12);
    EXPECT_NEAR(a.attack, b.attack, 1e-12);
    EXPECT_EQ(a.tail, b.tail);
    EXPECT_NEAR(a.rustle, b.rustle, 1e-12);
    EXPECT_NEAR(a.onset, 3000.0 / rate, 0.002);

    // A level from the very first frame, inside the impact window: each channel's low-pass and first
    // difference start from rest, so the second channel inherits nothing from the first.
    const auto m = analyseAudio(makeAudio(1, 9600, [](int, int) { return 0.5f; }), rate);
    const auto s = analyseAudio(makeAudio(2, 9600, [](int, int) { return 0.5f; }), rate);
    EXPECT_NEAR(m.bright, s.bright, 1e-12);
    EXPECT_NEAR(m.low, s.low, 1e-12);
}

TEST(SampleAnalysis, AnalyseStoresTheSixFeaturesInOrder)
{
    Sample sample;
    sample.audio = makeAudio(1, 4800, [](int i, int) { return 0.0f; });
    sample.audio.setSample(0, 960, 1.0f);
    sample.sampleRate = rate;
    sample.features = juce::var("stale");
    analyse(sample);

    EXPECT_DOUBLE_EQ(sample.onset, 0.02);
    auto* object = sample.features.getDynamicObject();
    ASSERT_NE(object, nullptr);
    const auto& props = object->getProperties();
    const char* expected[] = {"strength", "bright", "low", "attack", "tail", "rustle"};
    ASSERT_EQ(props.size(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(props.getName(i).toString(), expected[i]);
    EXPECT_EQ(static_cast<double>(sample.features["attack"]), 1.0);
}

TEST(SampleAnalysis, SingleFrameAtTheLowestRateIsFinite)
{
    for (const float value : {0.0f, 1.0f, -0.25f})
    {
        const auto f = analyseMono(
            1, [&](int) { return value; }, 1000.0);
        EXPECT_EQ(f.onset, 0.0);
        for (const double v : {f.strength, f.bright, f.low, f.attack, f.tail, f.rustle})
            EXPECT_TRUE(std::isfinite(v));
    }
}
