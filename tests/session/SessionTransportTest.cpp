/*
 * Plays, pauses, previews, removes and pages through samples in a hand-driven session, then reads
 * the outcome from the session and its player. Each test starts with a finished render already
 * delivered. Pulling frames moves the audio on, while a tick lets the session notice that a
 * preview has ended. Previews and the main render share one player, so the checks watch the
 * preview index, the play clock and the button text together.
 */
#include "tests/session/SessionTestSupport.h"

namespace clop::sessiontest
{
namespace
{

class SessionTransport : public SessionTest
{
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        chooseDirt();
        // The tick has to launch the job first, because finishFake takes the oldest one from the
        // queue. Its 48000 frames at 48000 Hz make one second.
        tickAt(now + 90);
        finishFake(fakeRender(48000));
        ASSERT_NE(session.currentRender(), nullptr);
    }
};

TEST_F(SessionTransport, PlayTextFollowsTheMainRenderOnlyInBothLanguages)
{
    EXPECT_EQ(session.playButtonText(), "Play");
    session.togglePlay();
    EXPECT_EQ(session.playButtonText(), "Pause");
    session.applyLanguage(true);
    EXPECT_EQ(session.playButtonText(), "Pauza");
    session.togglePlay(); // pauses
    EXPECT_EQ(session.playButtonText(), "Start");

    session.previewSample(0);
    EXPECT_TRUE(player.isPlaying());
    EXPECT_EQ(session.playButtonText(), "Start"); // a preview is not the main render
    session.applyLanguage(false);
    EXPECT_EQ(session.playButtonText(), "Play");
}

TEST_F(SessionTransport, PlayDuringAPreviewStartsTheRenderFromItsBeginning)
{
    session.togglePlay();
    // 12000 frames at 48000 Hz are 0.25 s, so the clock is well past zero when the preview
    // interrupts.
    pull(player, 12000);
    ASSERT_GT(session.playClock(), 0.2);

    session.previewSample(1);
    EXPECT_EQ(session.previewIndex(), 1);
    pull(player, 1000);
    EXPECT_EQ(session.playClock(), 0.0);

    // Play drops the preview and starts at 0 instead of resuming at 0.25 s.
    session.togglePlay();
    EXPECT_EQ(session.previewIndex(), -1);
    EXPECT_TRUE(player.isPlaying());
    EXPECT_EQ(session.playClock(), 0.0);
    EXPECT_EQ(session.playButtonText(), "Pause");
}

TEST_F(SessionTransport, ARowClickTogglesItsPreviewAndAFinishedPreviewClearsAtTheNextTick)
{
    EXPECT_EQ(session.previewSample(3), ViewUpdate::repaint);
    EXPECT_EQ(session.previewIndex(), 3);
    session.previewSample(3); // the same row while it plays
    EXPECT_EQ(session.previewIndex(), -1);
    EXPECT_FALSE(player.isPlaying());

    session.previewSample(3);
    session.previewSample(4); // another row switches
    EXPECT_EQ(session.previewIndex(), 4);
    EXPECT_TRUE(player.isPlaying());
    // An index equal to the list's size is one past the last row: it is ignored and row 4 keeps
    // playing.
    EXPECT_EQ(session.previewSample((int)session.samples().size()), ViewUpdate::none);
    EXPECT_EQ(session.previewIndex(), 4);

    EXPECT_EQ(session.tick(), ViewUpdate::none);
    // Twice the length leaves room for a sample whose rate is below the output's and which
    // therefore lasts for more output frames than it holds.
    pull(player, session.samples()[4]->audio.getNumSamples() * 2 + 10);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(session.tick(), ViewUpdate::repaint);
    EXPECT_EQ(session.previewIndex(), -1);
    EXPECT_NE(session.currentRender(), nullptr); // a preview never touches the render
}

TEST_F(SessionTransport, AMonoSampleIsPreviewedAsACopyOnBothOutputs)
{
    session.addRecordings({writeTake("mono.wav", 1).getFullPathName()}, SplitAnswer::oneHitPerFile);
    const int last = (int)session.samples().size() - 1;
    const auto& sample = *session.samples().back();
    ASSERT_EQ(sample.audio.getNumChannels(), 1);

    session.previewSample(last);
    // The impact starts at 0.1 s, frame 4800, so 8000 frames include it. The peak check at the end
    // keeps two silent outputs from passing as equal.
    const auto out = pull(player, 8000);
    float peak = 0.0f;
    for (size_t i = 0; i < out[0].size(); ++i)
    {
        EXPECT_EQ(out[0][i], out[1][i]);
        EXPECT_EQ(out[0][i], sample.audio.getSample(0, (int)i)); // same rate: no interpolation
        peak = std::max(peak, std::abs(out[0][i]));
    }
    EXPECT_GT(peak, 0.5f);
}

TEST_F(SessionTransport, RemovingARowStopsPlaybackAndReRenders)
{
    session.togglePlay();
    // Holding the pointer keeps the removed sample alive, so its address cannot be reused before
    // the comparison below.
    const auto removed = session.samples()[2];
    const int generation = session.renderGeneration();
    const auto count = session.samples().size();

    EXPECT_EQ(session.removeSample(2), ViewUpdate::refresh);
    EXPECT_EQ(session.samples().size(), count - 1);
    EXPECT_NE(session.samples()[2], removed);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(session.renderGeneration(), generation + 1);
    EXPECT_TRUE(session.renderPending());
    EXPECT_EQ(session.removeSample((int)count), ViewUpdate::none);
}

TEST_F(SessionTransport, PagingStaysWithinTheListAndRemoveAllForgetsTheSurface)
{
    const int count = (int)session.samples().size(); // 15 or 16
    session.setSamplesPerPage(4);
    for (int i = 0; i < 10; ++i)
        session.nextPage();
    // Ten steps overshoot: 15 or 16 rows end on page 3 at 4 per page, and on page 1 at 8 per page.
    EXPECT_EQ(session.samplePage(), (count - 1) / 4);
    session.setSamplesPerPage(8); // a taller list pulls the page back
    EXPECT_EQ(session.samplePage(), (count - 1) / 8);
    session.previousPage();
    EXPECT_EQ(session.samplePage(), 0);

    session.setSamplesPerPage(2);
    for (int i = 0; i < 10; ++i)
        session.nextPage();
    session.previewSample(0);
    session.removeAll();
    EXPECT_EQ(session.samplePage(), 0);
    EXPECT_EQ(session.params().terrain, -1);
    EXPECT_EQ(session.previewIndex(), -1);
    EXPECT_FALSE(session.renderPending());
    session.nextPage();
    EXPECT_EQ(session.samplePage(), 0);
}

} // namespace
} // namespace clop::sessiontest
