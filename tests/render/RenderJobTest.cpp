/*
 * Checks the path from a render job to the state behind the view. runRenderJob turns settings,
 * samples and a bank into an outcome, deliverRender installs that outcome if its generation is
 * still the current one, and computeOverview reduces a layer to one peak per column. A failure
 * takes the same route, as text beside a null render. The delivery tests build their renders by
 * hand, so they depend on no real rendering.
 */
#include "audio/render/RenderJob.h"
#include "audio/sources/SampleAnalysis.h"
#include "tests/render/RenderTestSupport.h"

#include <gtest/gtest.h>

namespace clop
{
namespace
{
using namespace clop::test;

// The hoof spike goes to channel 1 and the optional saddle sample to channel 0 at the last frame,
// so code that reads only one channel misses one of them. spikeFrame must lie in [0, frames).
RenderPtr renderWithSpike(int frames, int spikeFrame, float value, bool silentSaddle = true)
{
    auto render = std::make_shared<Render>();
    for (auto* buffer : {&render->hoofLayer, &render->saddleLayer, &render->mix})
    {
        buffer->setSize(2, frames);
        // setSize does not promise zeroed samples; without this the frames around the spike could
        // hold anything.
        buffer->clear();
    }
    render->hoofLayer.setSample(1, spikeFrame, value);
    if (!silentSaddle)
        render->saddleLayer.setSample(0, frames - 1, 0.25f);
    return render;
}

TEST(RenderOverview, ColumnsCoverFloorBoundsOverBothChannels)
{
    // Column k covers the frames from floor(k * N / 1400) up to, but not including, floor((k + 1)
    // * N / 1400). With N = 2800 column 2 holds frames 4 and 5; with 2801 column 1000 starts at
    // floor(2000.71) = 2000. With 700 frames column 0 is empty, so frame 0 lands in column 1.
    struct Case
    {
        int frames, spike, column;
    };
    // 2,000,003 frames: k * N exceeds 32 bits from column 1074 on.
    for (const auto& c : {Case{2800, 5, 2}, Case{2800, 2799, 1399}, Case{2801, 2000, 1000}, Case{700, 0, 1},
                          Case{2000003, 1999999, 1399}, Case{2000003, 1600000, 1119}})
    {
        const auto render = renderWithSpike(c.frames, c.spike, -0.5f, false);
        Overview hoof, saddle;
        // A leftover 9 exposes a column that is never written, including the empty ones at 700
        // frames.
        hoof.fill(9.0f);
        computeOverview(render->hoofLayer, hoof);
        computeOverview(render->saddleLayer, saddle);
        for (int k = 0; k < overviewColumns; ++k)
            ASSERT_EQ(hoof[size_t(k)], k == c.column ? 0.5f : 0.0f) << c.frames << " column " << k;
        EXPECT_EQ(saddle[overviewColumns - 1], 0.25f);
    }

    Overview silent;
    silent.fill(9.0f);
    juce::AudioBuffer<float> layer(2, 5000);
    layer.clear();
    computeOverview(layer, silent);
    EXPECT_EQ(*std::max_element(silent.begin(), silent.end()), 0.0f);
}

TEST(DeliverRender, InstallsOnlyTheCurrentGeneration)
{
    RenderState state;
    state.renderGeneration = 3;
    state.renderInProgress = true;
    state.status = "before";
    state.hoofOverview.fill(0.75f);

    // Stale: dropped, but the worker is free again.
    EXPECT_FALSE(deliverRender(state, {2, renderWithSpike(2800, 5, 0.5f), {}}, false));
    EXPECT_FALSE(state.renderInProgress);
    EXPECT_EQ(state.currentRender, nullptr);
    EXPECT_EQ(state.status, "before");
    EXPECT_EQ(state.hoofOverview[0], 0.75f);

    // Failed: no render, the error on the status line, the overviews as they were.
    state.renderInProgress = true;
    EXPECT_TRUE(deliverRender(state, {3, nullptr, "Duration"}, false));
    EXPECT_FALSE(state.renderInProgress);
    EXPECT_EQ(state.currentRender, nullptr);
    EXPECT_EQ(state.status, "Render error: Duration");
    EXPECT_EQ(state.hoofOverview[0], 0.75f);
    EXPECT_TRUE(deliverRender(state, {3, nullptr, "Empty schedule"}, true));
    EXPECT_EQ(state.status, juce::String::fromUTF8("Błąd renderu: Empty schedule"));

    // Current: installed with fresh overviews; the status line is left alone.
    const auto render = renderWithSpike(2800, 5, 0.5f);
    EXPECT_TRUE(deliverRender(state, {3, render, {}}, false));
    EXPECT_EQ(state.currentRender, render);
    // Frame 5 of 2800 falls in column 2; column 0 must lose the 0.75 filled in at the start.
    EXPECT_EQ(state.hoofOverview[2], 0.5f);
    EXPECT_EQ(state.hoofOverview[0], 0.0f);
    EXPECT_EQ(state.saddleOverview[2], 0.0f);
    EXPECT_EQ(state.status, juce::String::fromUTF8("Błąd renderu: Empty schedule"));

    // A later failure empties the current render.
    EXPECT_TRUE(deliverRender(state, {3, nullptr, "saddle"}, false));
    EXPECT_EQ(state.currentRender, nullptr);
}

TEST(RenderJob, ReportsFailuresAsTextWithTheGeneration)
{
    // No bank file: the saddle recordings cannot be loaded.
    SoundBank bank(juce::File("/nonexistent/sounds.bin"), builtInBankDirectory());
    auto settings = defaultSettings();
    settings.terrain = 0;
    settings.saddle = true;
    const auto failed = runRenderJob(settings, {}, bank, 17);
    EXPECT_EQ(failed.generation, 17);
    EXPECT_EQ(failed.render, nullptr);
    EXPECT_EQ(failed.error, "sounds.bin");

    // With the saddle off the missing bank no longer matters, so this failure comes from the
    // erased key alone. The wording is left open: the text just has to be non-empty.
    settings.saddle = false;
    settings.values.erase("masterVolume");
    const auto missingKey = runRenderJob(settings, {}, bank, 18);
    EXPECT_EQ(missingKey.render, nullptr);
    EXPECT_FALSE(missingKey.error.isEmpty());
}

TEST(RenderJob, RendersWithoutTheSaddleLayer)
{
    // The bank is missing here as well, so a successful render shows that it is not needed while
    // the saddle is off.
    SoundBank bank(juce::File("/nonexistent/sounds.bin"), builtInBankDirectory());
    SampleList samples;
    for (int s = 0; s < 4; ++s)
    {
        // Each sample is 0.2 s of noise that decays faster or slower: the time constant runs from
        // 400 frames for s = 0 to 550 for s = 3.
        auto sample = makeSample(2, 9600, 48000.0, 0.0,
                                 [s](int c, int i)
                                 { return float(std::exp(-i / (400.0 + 50 * s))) * noiseValue(c, i); });
        sample->name = "impact" + juce::String(s);
        analyse(*sample);
        samples.push_back(sample);
    }
    auto settings = defaultSettings();
    settings.terrain = 0;
    const auto outcome = runRenderJob(settings, samples, bank, 5);
    EXPECT_EQ(outcome.error, "");
    ASSERT_NE(outcome.render, nullptr);
    EXPECT_EQ(outcome.generation, 5);
    // JUCE drops this flag as soon as a buffer is opened for writing, so it proves the layer was
    // not touched after its clear.
    EXPECT_TRUE(outcome.render->saddleLayer.hasBeenCleared());
}

} // namespace
} // namespace clop
