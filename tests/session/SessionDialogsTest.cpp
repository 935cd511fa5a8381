/*
 * Tests the answers a Session gives around its dialogs and file drops: which drags it wants, what
 * a question's buttons mean, which file names it proposes and when it asks before replacing a
 * file. SessionExport first brings the session to a delivered render, because exporting and
 * dragging work on the current one. The tests then act through the session and check its status
 * text and the files on disk. Preset names follow the same replace rule as export names, with
 * another extension.
 */
#include "tests/session/SessionTestSupport.h"

#include "audio/output/Export.h"

namespace clop::sessiontest
{
namespace
{

TEST(SessionDrop, TheWindowWantsADragWhenOneFileHasAnAudioExtension)
{
    // The paths need not exist, since the answer rests on the names alone. The last extension
    // counts, so take.wav.txt is refused, and a bare "wav" has no extension at all.
    const struct
    {
        juce::StringArray paths;
        bool wanted;
    } cases[] = {
        {{"/in/take.wav"}, true},
        {{"/in/notes.txt", "/in/TAKE.FLAC"}, true}, // one is enough, in any case
        {{"/in/a.aif", "/in/b.aiff", "/in/c.mp3"}, true},
        {{"/in/notes.txt", "/in/folder"}, false},
        {{"/in/take.wav.txt", "/in/wav", "/in/take.ogg"}, false},
        {{}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Session::wantsFileDrag(c.paths), c.wanted) << c.paths.joinIntoString(" ");
}

TEST(SessionDrop, TheQuestionsButtonsGiveItsThreeAnswers)
{
    EXPECT_EQ(Session::splitAnswerFor(1), SplitAnswer::split);
    EXPECT_EQ(Session::splitAnswerFor(2), SplitAnswer::oneHitPerFile);
    EXPECT_EQ(Session::splitAnswerFor(0), SplitAnswer::cancel); // "Cancel", Escape or closing the box
}

TEST_F(SessionTest, ADropOfMixedFilesImportsTheAudioAndCountsTheRestAsSkipped)
{
    const auto take = writeTake("take.wav", 2);
    const auto loud = writeTake("LOUD.WAV", 1);
    const auto notes = temp.write("notes.txt", juce::MemoryBlock("hello", 5));
    // The extension passes wantsFileDrag but the content cannot be decoded, so this file is
    // refused at import, not at the drag.
    const auto fake = temp.write("fake.mp3", juce::MemoryBlock("not an mp3 at all", 17));
    const auto folder = temp.folder.getChildFile("sub");
    ASSERT_TRUE(folder.createDirectory());
    // Good and bad entries alternate to show that a bad one does not end the import and that the
    // list keeps the order of the drop.
    const juce::StringArray dropped{notes.getFullPathName(), take.getFullPathName(), folder.getFullPathName(),
                                    fake.getFullPathName(), loud.getFullPathName()};
    ASSERT_TRUE(Session::wantsFileDrag(dropped));

    EXPECT_EQ(session.addRecordings(dropped, SplitAnswer::split), ViewUpdate::refresh);
    juce::StringArray names;
    for (const auto& sample : session.samples())
        names.add(sample->name);
    // Numbers are added where a file is split into several hits; the take with a single hit keeps
    // its plain name, in its own letter case.
    EXPECT_EQ(names, (juce::StringArray{"take.wav #1", "take.wav #2", "LOUD.WAV"}));
    EXPECT_TRUE(session.renderPending());
    // The three are the text file, the folder and the undecodable mp3.
    EXPECT_EQ(session.statusMessage(), "Skipped files: 3");
}

// Starts each test with a surface, a gait, an export format and a finished render, so that a test
// can export or drag at once.
class SessionExport : public SessionTest
{
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        chooseDirt();
        // Gait 2 is the "canter" that baseName() spells out; change both together.
        session.selectGait(2);
        session.selectExportFormat(1);
        session.toggleFlag(ParameterFlag::saddle);
        // The render is requested once 90 has passed on the test clock since the last change, so
        // all the settings above must come before this tick.
        tickAt(now + 90);
        finishFake();
        // A missing render stops the set-up here instead of surfacing later as a puzzling export
        // failure.
        ASSERT_NE(session.currentRender(), nullptr);
    }

    // Reads the seed at the time of the call, so the expected name follows the session's present
    // settings.
    juce::String baseName() const { return "Clopwright-canter-" + juce::String(session.params().seed); }
};

TEST_F(SessionExport, TheDialogProposesGaitAndSeedInTheMusicFolder)
{
    const auto proposed = session.proposedExportFile();
    EXPECT_EQ(proposed.getFileName(), baseName() + ".wav");
    EXPECT_EQ(proposed.getParentDirectory(), juce::File::getSpecialLocation(juce::File::userMusicDirectory));

    // The proposal is worked out anew from the selected format: the same gait and seed now end in
    // .mp3.
    session.selectExportFormat(4);
    EXPECT_EQ(session.proposedExportFile().getFileName(), baseName() + ".mp3");
}

TEST_F(SessionExport, TheChosenNameTakesTheFormatsExtensionAndTheSaddleFileSitsBesideIt)
{
    // With saddle on from the set-up, separate makes the export write two files instead of one
    // mix.
    session.toggleFlag(ParameterFlag::separate);
    session.applyLanguage(true);
    // The typed .txt is replaced, not extended: take.txt becomes take.wav, and the saddle file
    // puts its suffix before the extension.
    const auto chosen = temp.folder.getChildFile("out").getChildFile("take.txt");
    ASSERT_TRUE(chosen.getParentDirectory().createDirectory());

    EXPECT_EQ(session.exportToFile(chosen), ViewUpdate::repaint);
    EXPECT_EQ(session.statusMessage(), "Zapisano: take.wav");
    EXPECT_FALSE(chosen.exists());
    const auto folder = chosen.getParentDirectory();
    EXPECT_TRUE(folder.getChildFile("take.wav").existsAsFile());
    EXPECT_TRUE(folder.getChildFile("take-saddle.wav").existsAsFile());
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFiles), 2); // no temporary file is left
}

TEST_F(SessionExport, ANameThatGainsItsExtensionOverAnExistingFileIsAskedAbout)
{
    const auto folder = temp.folder.getChildFile("out");
    ASSERT_TRUE(folder.createDirectory());
    const auto existing = folder.getChildFile("clip.wav");
    ASSERT_TRUE(existing.replaceWithText("keep me"));
    ASSERT_TRUE(folder.getChildFile("other.txt").replaceWithText("not audio"));

    // A question is due when the final name exists and differs from the typed one. "clip.txt"
    // turns into the existing clip.wav and asks; "clip.wav" stays as typed, so the file chooser
    // has already dealt with it.
    const struct
    {
        const char* typed;
        bool asks; // the chooser itself asked about a name it sees existing
    } cases[] = {
        {"clip", true},       // extension added
        {"clip.txt", true},   // extension replaced
        {"clip.wav", false},  // the name the chooser warned about
        {"other.txt", false}, // other.wav does not exist
        {"new", false},
    };
    for (const auto& c : cases)
    {
        const auto question = session.exportReplaceQuestion(folder.getChildFile(c.typed));
        EXPECT_EQ(question.isNotEmpty(), c.asks) << c.typed;
        if (c.asks)
        {
            // The question names the file that would be replaced, not the name that was typed.
            EXPECT_EQ(question, juce::String::fromUTF8("\u201c") + "clip.wav" +
                                    juce::String::fromUTF8("\u201d already exists. Replace it?"));
        }
    }

    session.applyLanguage(true);
    EXPECT_EQ(session.exportReplaceQuestion(folder.getChildFile("clip")),
              juce::String::fromUTF8("Plik \u201eclip.wav\u201d ju\u017c istnieje. Zast\u0105pi\u0107 go?"));
    // The MP3 formats ask about the .mp3 name.
    session.selectExportFormat(4);
    // The same typed name now leads to clip.mp3, which does not exist, so clip.wav no longer
    // matters.
    EXPECT_TRUE(session.exportReplaceQuestion(folder.getChildFile("clip")).isEmpty());
    EXPECT_EQ(existing.loadFileAsString(), "keep me"); // asking writes nothing
}

TEST_F(SessionTest, APresetNameThatGainsItsExtensionOverAnExistingPresetIsAskedAbout)
{
    // The rule is the one for exports: a missing or foreign extension becomes .clopwright, and the
    // question comes when that changed name is taken.
    const auto existing = temp.folder.getChildFile("slow walk.clopwright");
    ASSERT_TRUE(existing.replaceWithText("{}"));
    EXPECT_EQ(session.presetReplaceQuestion(temp.folder.getChildFile("slow walk")),
              juce::String::fromUTF8("\u201cslow walk.clopwright\u201d already exists. Replace it?"));
    EXPECT_TRUE(session.presetReplaceQuestion(temp.folder.getChildFile("slow walk.json")).isNotEmpty());
    // Typed in full, the name was visible to the chooser, so there is no second question.
    EXPECT_TRUE(session.presetReplaceQuestion(existing).isEmpty());
    EXPECT_TRUE(session.presetReplaceQuestion(temp.folder.getChildFile("fast")).isEmpty());
    // A folder of that name is no file to replace: the save reports its own failure.
    ASSERT_TRUE(temp.folder.getChildFile("dir.clopwright").createDirectory());
    EXPECT_TRUE(session.presetReplaceQuestion(temp.folder.getChildFile("dir")).isEmpty());
}

TEST_F(SessionExport, AChangeMakesTheNextDragWriteANewFolderForTheNewRender)
{
    // Separate files make each drag offer two paths, the main file first and the saddle file
    // second.
    session.toggleFlag(ParameterFlag::separate);
    const auto first = session.prepareDrag();
    ASSERT_EQ(first.size(), 2);
    const juce::File main(first[0]), saddle(first[1]);
    EXPECT_EQ(main.getFileName(), baseName() + ".wav");
    EXPECT_EQ(saddle.getFileName(), baseName() + "-saddle.wav");
    EXPECT_EQ(saddle.getParentDirectory(), main.getParentDirectory());
    // The folder name differs from drag to drag, so its form is checked: 32 lower-case hexadecimal
    // digits.
    EXPECT_TRUE(main.getParentDirectory().getFileName().containsOnly("0123456789abcdef"));
    EXPECT_EQ(main.getParentDirectory().getFileName().length(), 32);

    // Any changed value will do; it makes the current render outdated, and the tick and finishFake
    // bring in the next one.
    session.setValue("tempo", session.params().values.at("tempo") + 1.0);
    tickAt(now + 90);
    finishFake();
    const auto second = session.prepareDrag();
    ASSERT_EQ(second.size(), 2);
    // File names depend on gait and seed, which stay the same here, so the new folder is what
    // keeps the second drag from overwriting the first.
    EXPECT_NE(juce::File(second[0]).getParentDirectory(), main.getParentDirectory());
    EXPECT_TRUE(main.existsAsFile()); // the old folder is kept
    // One folder per written drag, counted from an empty renders folder.
    EXPECT_EQ(session.rendersFolder().getNumberOfChildFiles(juce::File::findDirectories), 2);
}

} // namespace
} // namespace clop::sessiontest
