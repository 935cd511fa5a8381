/*
 * Builds short synthetic renders and checks that loudness normalisation applies one gain to the
 * mix and to both layers, stops at the true-peak ceiling and leaves silence alone. burstRender
 * fills the two layers and sums them into the mix. Each test then normalises that render in place
 * and compares the returned outcome with its targets or with the changed buffers.
 */
#include "audio/output/Loudness.h"
#include "tests/render/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace clop
{
namespace
{

// Two seconds of hoof-like bursts in the hoof layer and a quieter bed in the saddle layer, mixed.
Render burstRender(float hoofLevel, float saddleLevel, int burstEvery = 12000)
{
    Render render;
    render.sampleRate = 48000;
    const int frames = 96000;
    for (auto* layer : {&render.hoofLayer, &render.saddleLayer})
    {
        layer->setSize(2, frames);
        layer->clear();
    }
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
        {
            const int phase = i % burstEvery;
            // The time constant of 600 frames is 12.5 ms at 48 kHz, so at the default spacing of
            // 12000 frames a burst has died away long before the next of the eight begins.
            const float decay = std::exp(static_cast<float>(-phase) / 600.0f);
            render.hoofLayer.setSample(c, i, hoofLevel * decay * test::noiseValue(c, i));
            render.saddleLayer.setSample(c, i, saddleLevel * test::noiseValue(c + 2, i));
        }
    // The mix has to be the sum of the layers here, because the first test checks that they still
    // add up to it after the gain.
    render.mix.makeCopyOf(render.hoofLayer);
    for (int c = 0; c < 2; ++c)
        render.mix.addFrom(c, 0, render.saddleLayer, c, 0, frames);
    return render;
}

TEST(DeliveryLoudness, ReachesTheTargetWithOneGainOnEveryLayer)
{
    auto render = burstRender(0.3f, 0.02f);
    const auto outcome = normaliseLoudness(render, -23.0, -1.0);
    ASSERT_TRUE(outcome.measurable);
    EXPECT_FALSE(outcome.limited);
    EXPECT_NEAR(outcome.after.integrated, -23.0, 0.01);
    EXPECT_NEAR(measureLoudness(render.mix, 48000).integrated, -23.0, 0.01);
    EXPECT_LE(outcome.after.truePeak, -1.0);
    EXPECT_NEAR(outcome.after.integrated - outcome.before.integrated, outcome.gainDecibels, 0.01);

    // The layers still sum to the mix.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < render.mix.getNumSamples(); i += 97)
            EXPECT_NEAR(render.hoofLayer.getSample(c, i) + render.saddleLayer.getSample(c, i),
                        render.mix.getSample(c, i), 1e-6f);
}

TEST(DeliveryLoudness, TheCeilingLimitsTheGainAndSilenceIsLeftAlone)
{
    // Rare loud clicks over near silence: reaching -14 LUFS would push the peaks far past the ceiling.
    auto spiky = burstRender(0.5f, 0.0005f, 48000);
    const auto limited = normaliseLoudness(spiky, -14.0, -3.0);
    ASSERT_TRUE(limited.measurable);
    EXPECT_TRUE(limited.limited);
    EXPECT_LE(limited.after.truePeak, -3.0);
    // Landing within 0.1 dB of the ceiling shows that the gain was cut no further than needed.
    EXPECT_GT(limited.after.truePeak, -3.1);
    EXPECT_LT(limited.after.integrated, -14.5);

    Render silent = burstRender(0.0f, 0.0f);
    silent.mix.clear();
    const auto untouched = normaliseLoudness(silent, -23.0, -1.0);
    EXPECT_FALSE(untouched.measurable);
    EXPECT_EQ(untouched.gainDecibels, 0.0);
}

} // namespace
} // namespace clop
