/*
 * Checks the job that wraps a render and the peak overview drawn from its layers. runRenderJob
 * hands back an outcome carrying the caller's generation number together with a render, an error
 * text or the cancelled mark, and does not let the tested failures escape as exceptions. The bank
 * points at a file that does not exist, so any attempt to load saddle recordings shows up as an
 * error. The overview test needs no job: it places single spikes in empty buffers and looks for
 * the column each one lands in.
 */
#include "audio/render/RenderJob.h"
#include "audio/render/RenderClip.h"
#include "audio/render/RenderOverview.h"
#include "audio/sources/SampleAnalysis.h"
#include "tests/render/RenderTestSupport.h"

#include <gtest/gtest.h>

namespace clop
{
namespace
{
using namespace clop::test;

// Builds a silent render with one spike in channel 1 of the hoof layer and, if asked, 0.25 in
// channel 0 at the saddle layer's last frame. Using a different channel for each shows that both
// are scanned.
RenderPtr renderWithSpike(int frames, int spikeFrame, float value, bool silentSaddle = true)
{
    auto render = std::make_shared<Render>();
    for (auto* buffer : {&render->hoofLayer, &render->saddleLayer, &render->mix})
    {
        buffer->setSize(2, frames);
        buffer->clear();
    }
    render->hoofLayer.setSample(1, spikeFrame, value);
    if (!silentSaddle)
        render->saddleLayer.setSample(0, frames - 1, 0.25f);
    return render;
}

// Column k runs from frame floor(k * N / 1400) up to, but not including, floor((k + 1) * N /
// 1400). For N = 2801, column 1000 starts at floor(2000.71) = 2000, so that spike belongs to it
// and not to column 999. With N = 700, column 0 is empty and frame 0 falls in column 1.
TEST(RenderOverview, ColumnsCoverFloorBoundsOverBothChannels)
{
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
        // The 9s stand for leftovers of an earlier use: empty columns too must be overwritten with
        // 0.
        hoof.fill(9.0f);
        computeOverview(render->hoofLayer, hoof);
        computeOverview(render->saddleLayer, saddle);
        // The spike is -0.5 and the column 0.5, since columns hold magnitudes.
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
    // The text is the bare file name, without its folder.
    EXPECT_EQ(failed.error, "sounds.bin");

    // With the saddle off the recordings are not needed, so the job gets past the bank and fails
    // for another reason. Only the presence of a text is checked, not its wording.
    settings.saddle = false;
    settings.values.erase("masterVolume");
    const auto missingKey = runRenderJob(settings, {}, bank, 18);
    EXPECT_EQ(missingKey.render, nullptr);
    EXPECT_FALSE(missingKey.error.isEmpty());
}

// A job asked to stop comes back cancelled, with neither a render nor an error: set before it starts, it
// does not even load the saddle recordings (whose failure here would otherwise be the outcome). The mix
// checks the flag too.
TEST(RenderJob, ACancelledJobStopsAtItsNextCheck)
{
    SoundBank bank(juce::File("/nonexistent/sounds.bin"), builtInBankDirectory());
    auto settings = defaultSettings();
    settings.terrain = 0;
    settings.saddle = true;
    const std::atomic<bool> cancel{true};
    const auto outcome = runRenderJob(settings, {}, bank, 21, &cancel);
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_EQ(outcome.generation, 21);
    EXPECT_EQ(outcome.render, nullptr);
    EXPECT_EQ(outcome.error, "");

    // A plan without hits leaves nothing to mix, yet both voice modes must notice the flag.
    PlanResult plan;
    plan.duration = 0.5;
    for (auto voices : {VoiceRendering::serial, VoiceRendering::parallel})
        EXPECT_THROW(mixPlan(plan, defaultSettings(), {}, {}, {}, voices, &cancel), RenderCancelled);
    const std::atomic<bool> go{false};
    // The same call with the flag down succeeds, so the exceptions above came from the flag and
    // not from the empty lists.
    EXPECT_NE(mixPlan(plan, defaultSettings(), {}, {}, {}, VoiceRendering::serial, &go), nullptr);
}

// The bank's file does not exist here either, so an empty error shows that it is not needed while
// the saddle is off.
TEST(RenderJob, RendersWithoutTheSaddleLayer)
{
    SoundBank bank(juce::File("/nonexistent/sounds.bin"), builtInBankDirectory());
    SampleList samples;
    for (int s = 0; s < 4; ++s)
    {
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
    // Compared before the render is asserted, so that a failing job prints its reason.
    EXPECT_EQ(outcome.error, "");
    ASSERT_NE(outcome.render, nullptr);
    EXPECT_EQ(outcome.generation, 5);
    EXPECT_TRUE(outcome.render->saddleLayer.hasBeenCleared());
}

} // namespace
} // namespace clop
