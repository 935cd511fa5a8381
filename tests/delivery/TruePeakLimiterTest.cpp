/*
 * Builds synthetic hoof renders and runs them through loudness normalisation with and without the
 * limiter. The results are measured again with measureLoudness instead of being taken from the
 * reported outcome alone. One test looks at the limiter's gain curve directly, around a single
 * click. A render holds two layers and a mix that must equal their sum, so code that changes a
 * layer here rebuilds the mix before normalising.
 */
#include "audio/output/TruePeakLimiter.h"
#include "audio/output/LimitedLoudness.h"
#include "audio/output/Loudness.h"

#include <gtest/gtest.h>

#include <cmath>

namespace clop::test
{
namespace
{

constexpr int rate = 48000;

// Hoof-like hits: a sharp, bright knock every `spacing` seconds (each a little different), decaying within
// a few tens of ms, over a quiet, steady saddle rustle. Peaky as real hooves are: the crest factor is high.
Render hoofRender(double seconds, double spacing, float knock = 0.9f)
{
    Render render;
    render.sampleRate = rate;
    const int frames = (int)(seconds * rate);
    render.hoofLayer.setSize(2, frames);
    render.saddleLayer.setSize(2, frames);
    render.hoofLayer.clear();
    // A fixed seed makes the noise, and so the measured loudness, the same on each run.
    juce::Random random(7);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
            render.saddleLayer.setSample(c, i, 0.01f * (random.nextFloat() * 2.0f - 1.0f));
    int hit = 0;
    // The last hit starts more than 0.1 s before the end, which leaves room for its full decay.
    for (double t = 0.05; t < seconds - 0.1; t += spacing, ++hit)
    {
        const int start = (int)(t * rate);
        // Multiplying by 37 modulo 10 steps through all ten levels in a mixed order: 0, 7, 4, 1
        // and so on. With a knock of 0.9 the first hit gets 0.63, the second 0.819, and the
        // loudest 0.873.
        const float level = knock * (0.7f + 0.3f * (float)((hit * 37) % 10) / 10.0f);
        // A hit fills 100 ms and overwrites samples instead of adding to them, so a spacing below
        // 0.1 s would cut off the previous hit's tail.
        for (int i = 0; i < rate / 10 && start + i < frames; ++i)
        {
            const double time = (double)i / rate;
            const double body =
                std::exp(-time / 0.02) * std::sin(juce::MathConstants<double>::twoPi * 180.0 * time);
            // Drawn once per frame, outside the channel loop, so both channels carry the same
            // click.
            const double click = std::exp(-time / 0.0015) * (random.nextFloat() * 2.0f - 1.0f);
            for (int c = 0; c < 2; ++c)
                render.hoofLayer.setSample(c, start + i, level * (float)(0.2 * body + 0.8 * click));
        }
    }
    render.mix.makeCopyOf(render.hoofLayer);
    for (int c = 0; c < 2; ++c)
        render.mix.addFrom(c, 0, render.saddleLayer, c, 0, frames);
    return render;
}

// Walks the size of the first buffer, so the second must have at least as many channels and
// samples.
float largestDifference(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float largest = 0.0f;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            largest = std::max(largest, std::abs(a.getSample(c, i) - b.getSample(c, i)));
    return largest;
}

TEST(TruePeakLimiter, ReachesTheTargetUnderTheCeilingWithLayersStillSummingToTheMix)
{
    // Walk-like and gallop-like spacing: both far too peaky for -23 LUFS under -1 dBTP by gain alone.
    for (const double spacing : {0.33, 0.15})
    {
        SCOPED_TRACE(spacing);
        auto render = hoofRender(8.0, spacing);
        // Runs on a copy, because normalising changes the render in place and the limiter must
        // start from the untouched one.
        const auto plain = [&]
        {
            Render copy = render;
            return normaliseLoudness(copy, -23.0, -1.0);
        }();
        ASSERT_TRUE(plain.limited); // the fixture must need the limiter

        const auto outcome = normaliseLoudnessWithLimit(render, -23.0, -1.0, false);
        ASSERT_TRUE(outcome.measurable);
        EXPECT_TRUE(outcome.reached);
        EXPECT_GT(outcome.largestReductionDb, 1.0);
        const auto after = measureLoudness(render.mix, rate);
        EXPECT_NEAR(after.integrated, -23.0, 0.1);
        EXPECT_LE(after.truePeak, -1.0);
        EXPECT_NEAR(outcome.afterLufs, after.integrated, 0.01);

        juce::AudioBuffer<float> sum;
        sum.makeCopyOf(render.hoofLayer);
        for (int c = 0; c < 2; ++c)
            sum.addFrom(c, 0, render.saddleLayer, c, 0, sum.getNumSamples());
        // One gain applied to both layers keeps the sum: g times hoof plus g times saddle equals g
        // times the mix. The tolerance covers float rounding only.
        EXPECT_LT(largestDifference(sum, render.mix), 1e-6f);
    }
}

TEST(TruePeakLimiter, LeavesAClipAloneThatTheGainAloneBringsUnderTheCeiling)
{
    // The knock of 0.02 brings the hits close to the level of the rustle, so the crest factor is
    // low.
    auto render = hoofRender(8.0, 0.33, 0.02f);
    Render plain = render;
    const auto reference = normaliseLoudness(plain, -23.0, -1.0);
    ASSERT_FALSE(reference.limited);

    const auto outcome = normaliseLoudnessWithLimit(render, -23.0, -1.0, false);
    EXPECT_TRUE(outcome.reached);
    // Exactly zero, not merely small: the limiter must not touch the clip, and the result must
    // match plain normalising.
    EXPECT_EQ(outcome.largestReductionDb, 0.0);
    EXPECT_NEAR(outcome.gainDecibels, reference.gainDecibels, 1e-9);
    EXPECT_LT(largestDifference(render.mix, plain.mix), 1e-6f);
}

TEST(TruePeakLimiter, TheGainFallsBeforeAPeakAndIsBackAtRestBeforeTheNextHit)
{
    // One isolated full-scale click at 0.5 s in silence.
    juce::AudioBuffer<float> click(2, rate);
    click.clear();
    const int at = rate / 2;
    for (int c = 0; c < 2; ++c)
        click.setSample(c, at, 1.0f);
    const LimiterTiming timing; // 3 ms ahead, 25 ms release
    const TruePeakLimiter limiter({&click}, rate, timing);
    // -6 dB as a linear factor, about 0.501.
    const double ceiling = std::pow(10.0, -6.0 / 20.0);
    const auto curve = limiter.curveFor(1.0, ceiling);

    // Checked against the peak the limiter itself measured, which need not be exactly the sample
    // value of 1.
    EXPECT_LE(curve.gain[(size_t)at] * limiter.largestPeak(), ceiling * 1.0001);
    EXPECT_NEAR(curve.largestReductionDb, 6.0, 0.5);
    // 3 ms is 144 samples at 48 kHz; the extra 20 samples keep the check clear of the edge of the
    // look-ahead.
    EXPECT_EQ(curve.gain[(size_t)(at - 3 * rate / 1000 - 20)], 1.0f)
        << "falls no earlier than the look-ahead";
    EXPECT_LT(curve.gain[(size_t)(at - rate / 1000)], 1.0f) << "already falling a millisecond before";
    EXPECT_GT(curve.gain[(size_t)(at + rate / 10)], 0.98f)
        << "back at rest 100 ms later, before a gallop's next hit";
    // Starts at 1 because each sample is compared with the one before. A larger jump in gain would
    // itself be heard as a click.
    for (size_t n = 1; n < curve.gain.size(); ++n) // smooth: no step anywhere, up or down
        ASSERT_LT(std::abs(curve.gain[n] - curve.gain[n - 1]), 0.01f) << n;
}

TEST(TruePeakLimiter, SeparateLayersAreEachKeptUnderTheCeiling)
{
    auto render = hoofRender(8.0, 0.2);
    // A saddle layer that peaks on its own where the hooves are quiet.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 200; ++i)
            render.saddleLayer.setSample(c, 3 * rate + 12000 + i,
                                         0.7f * std::sin(0.3f * static_cast<float>(i)));
    render.mix.makeCopyOf(render.hoofLayer);
    for (int c = 0; c < 2; ++c)
        render.mix.addFrom(c, 0, render.saddleLayer, c, 0, render.mix.getNumSamples());

    // The last argument asks for each layer to be held under the ceiling on its own. A mix under
    // the ceiling does not ensure that, since layers of opposite sign can partly cancel.
    const auto outcome = normaliseLoudnessWithLimit(render, -23.0, -1.0, true);
    EXPECT_TRUE(outcome.reached);
    EXPECT_LE(measureLoudness(render.hoofLayer, rate).truePeak, -1.0);
    EXPECT_LE(measureLoudness(render.saddleLayer, rate).truePeak, -1.0);
}

TEST(TruePeakLimiter, SilenceAndAnUnreachableTargetAreReportedNotForced)
{
    Render silent;
    silent.hoofLayer.setSize(2, rate);
    silent.saddleLayer.setSize(2, rate);
    silent.mix.setSize(2, rate);
    for (auto* buffer : {&silent.hoofLayer, &silent.saddleLayer, &silent.mix})
        buffer->clear();
    EXPECT_FALSE(normaliseLoudnessWithLimit(silent, -23.0, -1.0, false).measurable);
    // JUCE drops the cleared mark once a write pointer is taken, so this also shows that the
    // silent mix was not written to.
    EXPECT_TRUE(silent.mix.hasBeenCleared());

    // -5 LUFS under a -20 dBTP ceiling: no amount of limiting gets there.
    auto render = hoofRender(4.0, 0.33);
    const auto outcome = normaliseLoudnessWithLimit(render, -5.0, -20.0, false);
    ASSERT_TRUE(outcome.measurable);
    EXPECT_FALSE(outcome.reached);
    // When target and ceiling conflict, the ceiling wins: the clip stays quieter than asked and
    // reached is false.
    EXPECT_LE(measureLoudness(render.mix, rate).truePeak, -20.0);
    EXPECT_LT(outcome.afterLufs, -5.0);
}

} // namespace
} // namespace clop::test
