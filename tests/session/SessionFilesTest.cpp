/*
 * Tests how a Session takes in recordings, saves and loads presets, and writes the files for a
 * drag. A common thread is that a failed or cancelled action leaves samples, settings and render
 * as they were and at most changes the status text. SessionDrag starts from a finished render and
 * counts the folders on disk to tell a fresh write from a reuse. Time moves by hand: a change is
 * followed by a tick 90 later and then by a delivered render.
 */
#include "tests/session/SessionTestSupport.h"

namespace clop::sessiontest
{
namespace
{

// Reduces a list to its names in order, so one comparison checks content, count and order
// together.
juce::StringArray names(const SampleList& samples)
{
    juce::StringArray result;
    for (const auto& sample : samples)
        result.add(sample->name);
    return result;
}

TEST_F(SessionTest, TheSplitAnswerDecidesHowRecordingsJoinTheList)
{
    const auto take = writeTake("take.wav", 3).getFullPathName();

    // The generation is compared as well as the list, because a cancelled import must not make the
    // current render outdated.
    const int generation = session.renderGeneration();
    EXPECT_EQ(session.addRecordings({take}, SplitAnswer::cancel), ViewUpdate::none);
    EXPECT_TRUE(session.samples().empty());
    EXPECT_EQ(session.renderGeneration(), generation);

    EXPECT_EQ(session.addRecordings({take}, SplitAnswer::oneHitPerFile), ViewUpdate::refresh);
    EXPECT_EQ(names(session.samples()), juce::StringArray{"take.wav"});
    EXPECT_TRUE(session.renderPending());

    // The same file may be added again: split hits are appended behind the whole take and replace
    // nothing.
    session.addRecordings({take}, SplitAnswer::split);
    EXPECT_EQ(names(session.samples()),
              (juce::StringArray{"take.wav", "take.wav #1", "take.wav #2", "take.wav #3"}));
}

TEST_F(SessionTest, SkippedRecordingsAreCountedAfterTheSchedule)
{
    const auto junk = temp.write("notes.txt", juce::MemoryBlock("not audio", 9)).getFullPathName();
    session.applyLanguage(true);

    // With no sample gained there is nothing to render, so the view is merely repainted and no
    // render is scheduled.
    EXPECT_EQ(session.addRecordings({junk}, SplitAnswer::split), ViewUpdate::repaint);
    EXPECT_TRUE(session.samples().empty());
    EXPECT_FALSE(session.renderPending());
    EXPECT_EQ(session.statusLine(), "Pominięte pliki: 1");

    // The junk path is given twice and counted twice; skipped entries are not merged by name.
    session.addRecordings({junk, writeTake("a.wav", 1).getFullPathName(), junk}, SplitAnswer::oneHitPerFile);
    EXPECT_EQ(session.samples().size(), 1u);
    EXPECT_TRUE(session.renderPending());
    // The count must be set after the render is scheduled, or scheduling would wipe it from the
    // status.
    EXPECT_EQ(session.statusMessage(), "Pominięte pliki: 2");
}

TEST_F(SessionTest, AnUnreadableBankChangesNothingButTheStatus)
{
    // The bank's sound file does not exist, so reading any surface from it fails.
    SoundBank broken(temp.folder.getChildFile("missing.bin"), builtInBankDirectory());
    // This session shares the test clock but discards its render work, as the test needs no
    // render.
    Session fresh(
        broken, player, [this] { return now; }, [](Session::RenderWork) {}, {}, {});
    fresh.applyLanguage(false);
    // Gives the list something to lose: a surface change that cleared it before reading the bank
    // would show up below.
    fresh.addRecordings({writeTake("own.wav", 1).getFullPathName()}, SplitAnswer::oneHitPerFile);
    const int generation = fresh.renderGeneration();

    EXPECT_EQ(fresh.chooseSurface(3), ViewUpdate::repaint);
    EXPECT_EQ(fresh.statusMessage(), "Unable to read sounds.bin");
    // -1 is the value from before the failed choice; the surface must not be recorded until its
    // samples are read.
    EXPECT_EQ(fresh.params().terrain, -1);
    EXPECT_EQ(names(fresh.samples()), juce::StringArray{"own.wav"});
    EXPECT_EQ(fresh.renderGeneration(), generation);
}

TEST_F(SessionTest, APresetComesBackAllAtOnceAndABrokenOneChangesNothing)
{
    chooseDirt();
    // A recording of the user's own joins the built-in samples, since a preset treats the two
    // kinds differently on loading.
    session.addRecordings({writeTake("kopyto.wav", 1).getFullPathName()}, SplitAnswer::oneHitPerFile);
    session.selectGait(3);
    const auto savedNames = names(session.samples());
    // Saving swaps the .txt for the preset extension, which is why the file is looked up under
    // another name below.
    const auto preset = temp.folder.getChildFile("walk.txt");
    session.savePreset(preset);
    EXPECT_EQ(session.statusMessage(), "Settings and sample list saved.");
    const auto file = preset.withFileExtension(".clopwright");

    // Broken files leave settings, samples and the current render alone.
    tickAt(now + 90);
    // A finished render must be in place here, or the loop could not tell whether a failed load
    // drops it.
    finishFake();
    const auto render = session.currentRender();
    // Well-formed JSON of the wrong shape, an array instead of an object; the absent file covers
    // the case where nothing can be read.
    const auto broken = temp.write("broken.clopwright", juce::MemoryBlock("[1, 2]", 6));
    for (const auto& bad : {broken, temp.folder.getChildFile("absent.clopwright")})
    {
        EXPECT_EQ(session.loadPreset(bad), ViewUpdate::repaint);
        EXPECT_EQ(session.statusMessage(), "Preset file error.");
        EXPECT_EQ(session.currentRender(), render);
        EXPECT_EQ(names(session.samples()), savedNames);
    }

    // Moves page, list and gait away from the saved state, so that the checks after the load
    // cannot pass on leftovers.
    session.setSamplesPerPage(3);
    session.nextPage();
    session.removeAll();
    session.selectGait(0);
    EXPECT_EQ(session.loadPreset(file), ViewUpdate::refresh);
    EXPECT_EQ(session.params().gait, 3);
    EXPECT_EQ(session.params().terrain, 0);
    auto expected = savedNames;
    // The list was emptied before loading, so the session no longer holds this recording. The
    // built-in samples return without it, and the status asks for it.
    expected.removeString("kopyto.wav");
    EXPECT_EQ(names(session.samples()), expected);
    EXPECT_EQ(session.samplePage(), 0);
    EXPECT_TRUE(session.renderPending());
    EXPECT_EQ(session.statusMessage(), "Add missing custom samples and reload the preset.");
}

// Starts each test with a chosen surface and a finished render, ready for prepareDrag.
class SessionDrag : public SessionTest
{
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        chooseDirt();
        tickAt(now + 90);
        finishFake();
    }

    // Each write goes into a folder of its own, so this number tells how many times files were
    // written.
    int dragFolders() const
    {
        return session.rendersFolder().getNumberOfChildFiles(juce::File::findDirectories);
    }
};

TEST_F(SessionDrag, TwoDragsOfOneRenderWriteOnce)
{
    const auto first = session.prepareDrag();
    ASSERT_EQ(first.size(), 1);
    EXPECT_TRUE(juce::File(first[0]).existsAsFile());
    // The second call finds the files still there and returns the same paths without writing.
    EXPECT_EQ(session.prepareDrag(), first);
    EXPECT_EQ(dragFolders(), 1);
    EXPECT_EQ(session.dragFiles(), first);
}

TEST_F(SessionDrag, FilesMovedAwayByTheLastDropAreWrittenAgainIntoANewFolder)
{
    // Both flags are needed for two files: saddle adds the layer and separate splits it from the
    // hooves.
    session.toggleFlag(ParameterFlag::saddle);
    session.toggleFlag(ParameterFlag::separate);
    tickAt(now + 90);
    finishFake();
    const auto first = session.prepareDrag();
    ASSERT_EQ(first.size(), 2);

    // The target moved only the saddle file away: both are written again, beside each other.
    ASSERT_TRUE(juce::File(first[1]).deleteFile());
    const auto second = session.prepareDrag();
    ASSERT_EQ(second.size(), 2);
    // The main file still exists in the old folder, yet it is written again, so that a drag never
    // offers files from two folders.
    EXPECT_NE(juce::File(second[0]).getParentDirectory(), juce::File(first[0]).getParentDirectory());
    EXPECT_EQ(juce::File(second[0]).getFileName(), juce::File(first[0]).getFileName());
    EXPECT_EQ(juce::File(second[0]).getParentDirectory(), juce::File(second[1]).getParentDirectory());
    EXPECT_TRUE(juce::File(second[0]).existsAsFile() && juce::File(second[1]).existsAsFile());
    // dragFiles() must follow to the new paths and not keep the ones that were moved.
    EXPECT_EQ(session.dragFiles(), second);
    EXPECT_EQ(dragFolders(), 2);

    // While they stay, the same paths are offered again.
    EXPECT_EQ(session.prepareDrag(), second);
    EXPECT_EQ(dragFolders(), 2);
}

TEST_F(SessionDrag, AChangeOrTheSeparateToggleForgetsTheDraggedFiles)
{
    session.toggleFlag(ParameterFlag::saddle);
    tickAt(now + 90);
    finishFake();
    // Saddle without separate still gives a single file, with both layers mixed.
    ASSERT_EQ(session.prepareDrag().size(), 1);

    EXPECT_EQ(session.toggleFlag(ParameterFlag::separate), ViewUpdate::refresh);
    // The render stays valid but the written files no longer match the split, so the remembered
    // paths are dropped.
    EXPECT_TRUE(session.dragFiles().isEmpty());
    EXPECT_NE(session.currentRender(), nullptr); // no new render for a split change
    EXPECT_EQ(session.prepareDrag().size(), 2);  // hoof and saddle files now
    EXPECT_EQ(dragFolders(), 2);

    // A new seed, unlike the split, makes the render itself outdated, so there is nothing to write
    // and the folder count stays at 2.
    session.rerollSeed();
    EXPECT_TRUE(session.dragFiles().isEmpty());
    EXPECT_TRUE(session.prepareDrag().isEmpty()); // no render until the new one arrives
    EXPECT_EQ(dragFolders(), 2);
}

TEST_F(SessionDrag, AnUncreatableFolderIsReportedAndDragsNothing)
{
    // An ordinary file stands where the parent folder would have to be, so the renders folder
    // below it cannot be created.
    const auto blocker = temp.write("blocker", juce::MemoryBlock("x", 1));
    Session blocked(
        bank, player, [this] { return now; },
        [this](Session::RenderWork work) {
            // The work is queued and not run; the render is handed over directly below.
            jobs.push_back({std::move(work), 1});
        },
        {}, blocker.getChildFile("renders"));
    blocked.applyLanguage(false);
    blocked.chooseSurface(0);
    // The first tick comes at the time of the change and the second 90 later, when the wait is
    // over.
    blocked.tick();
    now += 90;
    blocked.tick();
    // The 1 has to match the session's generation after its single change, the chosen surface; a
    // result of another generation would be dropped.
    blocked.deliverRender({1, fakeRender(), {}});
    // Rules out the other reason for an empty drag, a missing render.
    ASSERT_NE(blocked.currentRender(), nullptr);
    EXPECT_TRUE(blocked.prepareDrag().isEmpty());
    EXPECT_EQ(blocked.statusMessage(), "Write failed.");
}

} // namespace
} // namespace clop::sessiontest
