/*
 * Pins down when a change becomes a render job and what the session shows meanwhile. A change
 * drops the current render and sets a due time 90 ms later, a tick at or after that time starts a
 * job, and the job's result is handed back later. Only one job runs at a time. The clock is a
 * plain number set by the tests, so nothing here waits for real time.
 */
#include "tests/session/SessionTestSupport.h"

namespace clop::sessiontest
{
namespace
{

TEST_F(SessionTest, ChangesInABurstStartOneJobAtTheFirstTickNinetyMillisecondsAfterTheLast)
{
    chooseDirt(); // at 1000
    now = 1050;
    session.setValue("energy", 0.4);
    // Counted from the latest change: 1050 + 90 = 1140. The ticks below show that 1139 is too
    // early and 1140 is enough.
    EXPECT_EQ(session.renderDueMs(), 1140);

    EXPECT_EQ(tickAt(1100), 0u); // 90 ms after the first change, but only 50 after the second
    EXPECT_EQ(tickAt(1139), 0u);
    EXPECT_EQ(tickAt(1140), 1u);
    EXPECT_TRUE(session.renderBusy());
    EXPECT_FALSE(session.renderPending());
    // The burst is used up by the one job.
    EXPECT_EQ(tickAt(1300), 0u);
}

TEST_F(SessionTest, AChangeDuringAJobDropsItsResultAndTheNextJobStartsOnlyAfterTheHandBack)
{
    chooseDirt();
    ASSERT_EQ(tickAt(1090), 1u);
    now = 1100;
    // The running job now has an old generation, and a new one falls due at 1100 + 90 = 1190.
    session.selectGait(2);
    EXPECT_EQ(session.statusLine(), "Rendering…");

    EXPECT_EQ(tickAt(1500), 0u); // due, but the first job still runs
    // The late result is thrown away, but handing it back frees the session for the waiting job.
    finishFake();
    EXPECT_EQ(session.currentRender(), nullptr); // stale: Play stays disabled
    EXPECT_TRUE(session.hoofPeaks().empty());
    EXPECT_FALSE(session.renderBusy());
    EXPECT_TRUE(session.renderPending());

    EXPECT_EQ(tickAt(1541), 1u);
    EXPECT_EQ(finishFake(), ViewUpdate::refresh);
    ASSERT_NE(session.currentRender(), nullptr);
    EXPECT_EQ(session.hoofPeaks().size(), (size_t)overviewColumns);
    EXPECT_EQ(session.saddlePeaks().size(), (size_t)overviewColumns);
    EXPECT_EQ(session.statusLine(), "");
}

TEST_F(SessionTest, AChangeStopsPlaybackAndTheNewRenderDoesNotStartByItself)
{
    chooseDirt();
    tickAt(1100);
    finishFake();
    session.togglePlay();
    ASSERT_TRUE(player.isPlaying());

    // The flag changes the settings, so the render being played is outdated and playback has to
    // end with it.
    session.toggleFlag(ParameterFlag::loop);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(session.currentRender(), nullptr);
    EXPECT_TRUE(session.hoofPeaks().empty());
    tickAt(1300);
    finishFake();
    EXPECT_NE(session.currentRender(), nullptr);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(session.playButtonText(), "Play");
}

TEST_F(SessionTest, StatusLineFollowsTheRenderState)
{
    session.removeAll();
    // With no samples there is nothing to render, however much time passes.
    EXPECT_EQ(tickAt(100000), 0u);
    EXPECT_EQ(session.statusLine(), "Choose a surface or add samples.");
    session.applyLanguage(true);
    EXPECT_EQ(session.statusLine(), "Wybierz podłoże lub dodaj próbki.");

    chooseDirt();
    EXPECT_EQ(session.statusLine(), "Renderowanie…"); // pending
    tickAt(now + 90);
    EXPECT_EQ(session.statusLine(), "Renderowanie…"); // busy
    // The job is taken from the queue without running, so the test can answer with a failure. It
    // must carry the job's own generation, or the result would count as stale.
    auto job = popJob();
    EXPECT_EQ(session.deliverRender({job.generation, nullptr, "Empty schedule"}), ViewUpdate::refresh);
    EXPECT_EQ(session.statusLine(), "Błąd renderu: Empty schedule");
    // A failed job leaves no render, so there is nothing to play.
    EXPECT_EQ(session.togglePlay(), ViewUpdate::none);
    EXPECT_FALSE(player.isPlaying());

    session.setValue("energy", 0.3); // the next schedule clears the error
    EXPECT_EQ(session.statusMessage(), "");
}

TEST_F(SessionTest, TheRealJobRendersTheCopiesItWasGiven)
{
    chooseDirt();
    session.setValue("duration", 2.0);
    tickAt(now + 90);
    EXPECT_EQ(finishReal(), ViewUpdate::refresh);
    const auto render = session.currentRender();
    ASSERT_NE(render, nullptr) << session.statusMessage();
    EXPECT_EQ(render->sampleRate, 48000);
    // More than 48000 frames at a rate of 48000 means more than one second of sound.
    EXPECT_GT(render->mix.getNumSamples(), 48000);
    // Peaks are magnitudes, so one above zero shows that the hoof layer is not silent.
    EXPECT_GT(*std::max_element(session.hoofPeaks().begin(), session.hoofPeaks().end()), 0.0f);
}

} // namespace
} // namespace clop::sessiontest
