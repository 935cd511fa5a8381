#include "session/RenderState.h"
#include "tests/session/SessionTestSupport.h"

#include <gtest/gtest.h>

namespace clop
{
namespace
{

RenderPtr renderWithSpike(int frames, int spikeFrame, float value)
{
    auto render = std::make_shared<Render>();
    for (auto* buffer : {&render->hoofLayer, &render->saddleLayer, &render->mix})
    {
        buffer->setSize(2, frames);
        buffer->clear();
    }
    render->hoofLayer.setSample(1, spikeFrame, value);
    return render;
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
    EXPECT_EQ(state.hoofOverview[2], 0.5f);
    EXPECT_EQ(state.hoofOverview[0], 0.0f);
    EXPECT_EQ(state.saddleOverview[2], 0.0f);
    EXPECT_EQ(state.status, juce::String::fromUTF8("Błąd renderu: Empty schedule"));

    // A cancelled job of the current generation is dropped like a stale one.
    state.renderInProgress = true;
    RenderOutcome cancelled{3, nullptr, {}};
    cancelled.cancelled = true;
    EXPECT_FALSE(deliverRender(state, cancelled, false));
    EXPECT_FALSE(state.renderInProgress);
    EXPECT_EQ(state.currentRender, render);

    // A later failure empties the current render.
    EXPECT_TRUE(deliverRender(state, {3, nullptr, "saddle"}, false));
    EXPECT_EQ(state.currentRender, nullptr);
}

} // namespace

namespace sessiontest
{
namespace
{

// Closing the window cancels the running job: it comes back cancelled, frees the worker and installs
// nothing, and a later job has a flag of its own.
TEST_F(SessionTest, ACancelledJobComesBackEmptyAndTheNextOneRuns)
{
    chooseDirt();
    session.setValue("duration", 2.0);
    ASSERT_EQ(tickAt(now + 90), 1u);
    session.cancelRender();
    auto job = popJob();
    const auto outcome = job.work();
    EXPECT_TRUE(outcome.cancelled);
    session.deliverRender(outcome);
    EXPECT_FALSE(session.renderBusy());
    EXPECT_EQ(session.currentRender(), nullptr);
    EXPECT_TRUE(session.statusMessage().isEmpty());

    session.setValue("duration", 2.5);
    ASSERT_EQ(tickAt(now + 90), 1u);
    EXPECT_EQ(finishReal(), ViewUpdate::refresh);
    EXPECT_NE(session.currentRender(), nullptr) << session.statusMessage();
}

} // namespace
} // namespace sessiontest
} // namespace clop
