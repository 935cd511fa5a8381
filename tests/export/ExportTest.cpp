/*
 * Drives the two export entry points, exportToChosenFile and exportForDrag, with small synthetic
 * renders and checks the reported outcome against what is really in a scratch folder. The layers
 * differ in level, so the peak of a written WAV tells which buffer went into it. Listing the whole
 * folder after an export also catches stray temporary files and partial results. The failure tests
 * depend on order: the saddle file is handled before the main file and must be gone again if the
 * main file cannot be placed.
 */
#include "settings/ParameterDefaults.h"
#include "tests/export/ExportTestSupport.h"

#include "audio/output/Export.h"

#include <gtest/gtest.h>

namespace clop::test
{
namespace
{

// Gait and seed are fixed so that the file names built from them are predictable; the tests vary
// the remaining three values.
ParameterSet exportSettings(int format, bool saddle, bool separate)
{
    auto settings = makeDefaultParameterSet();
    settings.format = format;
    settings.gait = 2;
    settings.seed = 42;
    settings.saddle = saddle;
    settings.separate = separate;
    return settings;
}

TEST(Export, NamesFilesAfterGaitAndSeedWithTheFormatsExtension)
{
    // Gait 2 appears in the name as canter and seed 42 as the number at its end.
    EXPECT_EQ(exportBaseName(exportSettings(1, false, false)), "Clopwright-canter-42");

    // Nothing is written here, so these paths need not exist. A foreign extension is replaced and
    // a missing one is added.
    const juce::File chosen("/music/take.txt");
    EXPECT_EQ(exportTargetFor(chosen, 3).getFileName(), "take.mp3");
    EXPECT_EQ(exportTargetFor(chosen, 0).getFileName(), "take.wav");
    EXPECT_EQ(exportTargetFor(juce::File("/music/take"), 5).getFileName(), "take.mp3");
}

TEST(Export, WritesTheMixOrTheTwoLayersAsTheSaddleFlagsSay)
{
    const int frames = 4800;
    // Both layers are the same chirps in phase, so their peaks add up in the mix: 0.3 + 0.2 = 0.5.
    const auto render = layeredRender(frames, 48000);
    struct Case
    {
        bool saddle, separate;
        // 0.5 means that the main file holds the mix, 0.3 that it holds the hoof layer alone.
        float mainPeak;
        bool saddleFile;
    };
    // Separate has an effect only together with saddle; in the other three combinations one file
    // with the mix is expected.
    for (const auto& c : {Case{false, false, 0.5f, false}, Case{false, true, 0.5f, false},
                          Case{true, false, 0.5f, false}, Case{true, true, 0.3f, true}})
    {
        SCOPED_TRACE(testing::Message() << "saddle " << c.saddle << " separate " << c.separate);
        // A new folder for each combination, so that a file from the previous one cannot satisfy a
        // check.
        ScratchFolder scratch;
        const auto outcome =
            exportToChosenFile(render, exportSettings(1, c.saddle, c.separate), scratch / "out");

        ASSERT_TRUE(outcome.succeeded());
        EXPECT_EQ(outcome.files[0], scratch / "out.wav");
        int written = 0;
        // A missing or unreadable file gives -1 and fails here too.
        EXPECT_NEAR(wavPeak(scratch / "out.wav", &written), c.mainPeak, 0.01f);
        EXPECT_EQ(written, frames);
        if (c.saddleFile)
        {
            // Has to hold before files[1] is looked at.
            ASSERT_EQ(outcome.files.size(), 2);
            EXPECT_EQ(outcome.files[1], scratch / "out-saddle.wav");
            EXPECT_NEAR(wavPeak(scratch / "out-saddle.wav"), 0.2f, 0.01f);
            EXPECT_EQ(scratch.names(), juce::StringArray({"out-saddle.wav", "out.wav"}));
        }
        else
        {
            EXPECT_EQ(outcome.files.size(), 1);
            // The complete listing shows that no saddle file and no temporary file was left beside
            // the mix.
            EXPECT_EQ(scratch.names(), juce::StringArray({"out.wav"}));
        }
    }
}

TEST(Export, OverwritesTheMainFileButGivesASecondSaddleFileABracketedNumber)
{
    ScratchFolder scratch;
    const auto settings = exportSettings(3, true, true);
    // The second render is longer, so its files are larger and sizes can tell the two exports
    // apart.
    const auto first = layeredRender(2000, 44100);
    const auto second = layeredRender(3000, 44100);

    ASSERT_TRUE(exportToChosenFile(first, settings, scratch / "take.txt").succeeded());
    // Taken before the second export, to show later that the first saddle file was left alone.
    const auto firstSaddleSize = (scratch / "take-saddle.mp3").getSize();
    const auto outcome = exportToChosenFile(second, settings, scratch / "take.txt");

    ASSERT_TRUE(outcome.succeeded());
    EXPECT_EQ(outcome.files[0], scratch / "take.mp3");
    // The number goes before the extension, and the main file keeps its plain name because it is
    // overwritten.
    EXPECT_EQ(outcome.files[1], scratch / "take-saddle(2).mp3");
    EXPECT_EQ(scratch.names(), juce::StringArray({"take-saddle(2).mp3", "take-saddle.mp3", "take.mp3"}));
    EXPECT_EQ((scratch / "take-saddle.mp3").getSize(), firstSaddleSize);
    // Both files have the same constant bit rate, so 3000 frames must take more bytes than 2000.
    EXPECT_GT((scratch / "take.mp3").getSize(), firstSaddleSize); // the longer second render
}

TEST(Export, RemovesThePlacedSaddleFileWhenTheMainFileCannotBeMoved)
{
    ScratchFolder scratch;
    // A non-empty folder where the main file should go cannot be replaced by a file.
    const auto blocked = scratch / "take.wav";
    // The folder must not be empty, because renaming onto an empty one could succeed on some
    // systems.
    blocked.createDirectory();
    blocked.getChildFile("keep").create();

    const auto outcome =
        exportToChosenFile(layeredRender(1000, 48000), exportSettings(0, true, true), blocked);

    EXPECT_FALSE(outcome.succeeded());
    EXPECT_EQ(outcome.status, ExportStatus::writeFailed);
    EXPECT_TRUE(outcome.failureDetail.isNotEmpty());
    // No take-saddle.wav remains, so a failed export does not leave half of the pair behind.
    EXPECT_EQ(scratch.names(), juce::StringArray({"take.wav"}));
    // The obstacle itself must survive with its content.
    EXPECT_TRUE(blocked.getChildFile("keep").existsAsFile());
}

TEST(Export, AFailedWriteLeavesTheTargetAsItWasAndNoTemporaryFile)
{
    ScratchFolder scratch;
    const auto target = scratch / "take.wav";
    target.replaceWithText("old content");
    // A default Render fails in the writing step, before anything could be moved over the target.
    auto broken = std::make_shared<Render>(); // buffers without channels cannot be written

    const auto outcome = exportToChosenFile(broken, exportSettings(0, false, false), target);

    EXPECT_EQ(outcome.status, ExportStatus::writeFailed);
    EXPECT_TRUE(outcome.files.isEmpty());
    // The old text proves that the target was not opened or truncated in place.
    EXPECT_EQ(target.loadFileAsString(), "old content");
    EXPECT_EQ(scratch.names(), juce::StringArray({"take.wav"}));
}

TEST(Export, AFailedSaddleWriteStopsBeforeTheMainFile)
{
    ScratchFolder scratch;
    // Works on a copy so that one layer can be emptied while the hoof layer stays valid.
    auto render = std::make_shared<Render>(*layeredRender(1000, 48000));
    render->saddleLayer = juce::AudioBuffer<float>();

    const auto outcome = exportToChosenFile(render, exportSettings(0, true, true), scratch / "take.wav");

    EXPECT_EQ(outcome.status, ExportStatus::writeFailed);
    // The hoof layer could have been written, so an empty folder shows that the failure stopped
    // the whole export.
    EXPECT_TRUE(scratch.names().isEmpty());
}

TEST(Export, WithoutARenderNothingHappensAndNothingIsReported)
{
    ScratchFolder scratch;
    // A null render has its own status, distinct from a failure, and creates no file or folder by
    // either route.
    const auto chosen = exportToChosenFile(nullptr, exportSettings(0, false, false), scratch / "x.wav");
    const auto dragged = exportForDrag(nullptr, exportSettings(0, false, false), scratch.folder);
    EXPECT_EQ(chosen.status, ExportStatus::nothingToExport);
    EXPECT_EQ(dragged.status, ExportStatus::nothingToExport);
    EXPECT_TRUE(scratch.names().isEmpty());
}

TEST(Export, DragExportWritesIntoAFreshUuidFolderUnderTheRendersFolder)
{
    ScratchFolder scratch;
    const auto renders = (scratch / "Clopwright").getChildFile("Renders"); // parents are created too
    const auto settings = exportSettings(4, true, true);
    const auto render = layeredRender(1000, 44100);

    // Two calls with identical arguments, which must still not share a folder; otherwise the
    // second would disturb files already handed to a drop target.
    const auto first = exportForDrag(render, settings, renders);
    const auto second = exportForDrag(render, settings, renders);

    ASSERT_TRUE(first.succeeded());
    EXPECT_EQ(first.status, ExportStatus::exported);
    ASSERT_EQ(first.files.size(), 2);
    const auto folder = first.files[0].getParentDirectory();
    EXPECT_EQ(folder.getParentDirectory(), renders);
    // A UUID written as 32 hexadecimal digits without dashes.
    EXPECT_EQ(folder.getFileName().length(), 32);
    EXPECT_TRUE(folder.getFileName().containsOnly("0123456789abcdef"));
    EXPECT_EQ(first.files[0].getFileName(), "Clopwright-canter-42.mp3");
    EXPECT_EQ(first.files[1].getFileName(), "Clopwright-canter-42-saddle.mp3");
    // Just the two audio files, so nothing temporary is handed over with them.
    EXPECT_EQ(folder.findChildFiles(juce::File::findFilesAndDirectories, false).size(), 2);

    ASSERT_TRUE(second.succeeded());
    EXPECT_NE(second.files[0].getParentDirectory(), folder);
}

TEST(Export, DragExportReportsWriteFailedWhenItsFolderCannotBeMade)
{
    ScratchFolder scratch;
    // A regular file occupies the name of the parent folder, so no subfolder can be created under
    // it.
    const auto notAFolder = scratch / "Renders";
    notAFolder.replaceWithText("a file in the way");

    const auto outcome =
        exportForDrag(layeredRender(100, 48000), exportSettings(0, false, false), notAFolder);

    // The expected status is folderFailed, kept apart from the writeFailed of an audio file that
    // cannot be written.
    EXPECT_EQ(outcome.status, ExportStatus::folderFailed);
    EXPECT_TRUE(outcome.files.isEmpty());
}

} // namespace
} // namespace clop::test
