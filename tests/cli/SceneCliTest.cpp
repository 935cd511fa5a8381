/*
 * Runs the renderer on scene files, where riders move along paths and positions, and checks what
 * it writes and what it refuses. Commands run inside a scratch folder, so relative names land
 * there and the list of names shows whatever was created. Refusals are told apart by exit code: 1
 * for a faulty scene file, 2 for a command line that does not fit. Successful runs are compared
 * byte for byte with a plain clip or with a second run, or checked by name, size and audio format.
 */
#include "tests/cli/CliRunSupport.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <memory>
#include <sys/stat.h>

namespace clop
{
namespace
{
using namespace test;

class SceneCli : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!rendererProgram().existsAsFile())
            GTEST_SKIP() << "clopwright-render was not built";
    }
    // GoogleTest builds a new fixture object for each test, so no test sees the files of another.
    RunFolder folder;
};

juce::MemoryBlock bytesOf(const juce::File& file)
{
    // An unreadable file gives an empty block, and two of those compare equal. Comparisons of two
    // outputs therefore need a check of names or sizes beside them.
    juce::MemoryBlock block;
    file.loadFileAsData(block);
    return block;
}

juce::File readmeScene()
{
    // The path is built from the source folder, so it does not depend on the working directory.
    return juce::File(CLOPWRIGHT_SOURCE_DIR).getChildFile("tests/scene/ReadmeScene.clopscene");
}

constexpr const char* shortScene =
    R"({"seed": 5, "riders": [{"gait": "trot", "saddle": true, "set": {"duration": 2},)"
    R"( "path": [{"at": 0, "surface": "dirt"}, {"at": 1, "surface": "wood"}],)"
    R"( "position": [{"at": 0, "azimuth": -60, "distance": 8}, {"at": 2, "azimuth": 60, "distance": 8}]}]})";

TEST_F(SceneCli, ABadSceneIsRefusedWholeAndNothingIsWritten)
{
    struct Case
    {
        const char* what;
        std::function<void(const juce::File&)> make;
        const char* reason;
    };
    // Each case makes its own file, because a FIFO cannot be written as text. Opening a FIFO for
    // reading normally waits for a writer, so it has to be recognised by its type or the run would
    // hang. The padding of 1100000 spaces exceeds the 1048576 bytes of 1 MiB while the JSON stays
    // well formed.
    const std::vector<Case> cases{
        {"a member out of range",
         [](const juce::File& f)
         { f.replaceWithText(R"({"riders": [{"gait": "walk", "position": [{"at": 0, "distance": 500}]}]})"); },
         "riders[0].position[0].distance: a number from 0.5 to 200 m"},
        {"too large",
         [](const juce::File& f)
         { f.replaceWithText("{\"riders\": [{}], \"room\": \"none\"" + juce::String::repeatedString(" ", 1100000) + "}"); },
         "larger than 1 MiB"},
        {"a FIFO", [](const juce::File& f) { ASSERT_EQ(mkfifo(f.getFullPathName().toRawUTF8(), 0600), 0); },
         "not a regular file"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        RunFolder here;
        const auto scene = here / "bad.clopscene";
        c.make(scene);
        const auto run = runIn(here.folder, {"--scene", "bad.clopscene", "--markers", "--plan-json", "plan.json"});
        EXPECT_EQ(run.exitCode, 1);
        // The scene is given by a relative name, but the message has to carry its full path and
        // the exact place of the fault.
        EXPECT_TRUE(run.err.contains("Scene file error. " + scene.getFullPathName() + ": " + c.reason)) << run.err;
        EXPECT_TRUE(run.out.isEmpty());
        // Markers and a plan were requested too, so finding only the scene shows that none of the
        // outputs was begun.
        EXPECT_EQ(here.names(), juce::StringArray{"bad.clopscene"});
    }
}

TEST_F(SceneCli, ClipOptionsBesideASceneAreAUsageError)
{
    (folder / "s.clopscene").replaceWithText(shortScene);
    (folder / "p.clopwright").replaceWithText("{}");
    // Each entry is one way to describe or choose a clip, including a project file given without
    // an option. A scene already settles these things itself.
    const std::vector<juce::StringArray> lines{{"--gait", "walk"},   {"--set", "tempo=100"}, {"--saddle"},
                                               {"--seed", "3"},      {"--variations", "2"},  {"p.clopwright"},
                                               {"--batch", "x.txt"}, {"--loop-points"}};
    for (const auto& line : lines)
    {
        SCOPED_TRACE(line.joinIntoString(" "));
        juce::StringArray args{"--scene", "s.clopscene"};
        args.addArray(line);
        const auto run = runIn(folder.folder, args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.err.startsWith("--scene cannot be combined with ")) << run.err;
        // The folder is shared by all the cases, so a file left by one of them would also fail
        // those after it.
        EXPECT_EQ(folder.names(), (juce::StringArray{"p.clopwright", "s.clopscene"}));
    }
}

TEST_F(SceneCli, OneRiderInFrontAtOneMetreWithoutARoomWritesThePlainClipsBytes)
{
    (folder / "one.clopscene")
        .replaceWithText(R"({"room": "none", "riders": [{"gait": "gallop", "seed": 21, "saddle": true,)"
                         R"( "set": {"duration": 3}, "path": [{"at": 0, "surface": "gravel"}],)"
                         R"( "position": [{"at": 0, "azimuth": 0, "distance": 1}]}]})");
    // Straight ahead at 1 m without a room, placing the rider must change nothing. Two formats are
    // tried so that equality also holds after conversion to another rate and bit depth.
    for (const juce::String format : {"wav-48k-24", "wav-44k-16"})
    {
        SCOPED_TRACE(format);
        const auto scene = runIn(folder.folder, {"--scene", "one.clopscene", "--format", format, "--out", "scene"});
        const auto clip = runIn(folder.folder, {"--gait", "gallop", "--surface", "gravel", "--seed", "21", "--saddle",
                                                "--set", "duration=3", "--format", format, "--out", "clip"});
        ASSERT_EQ(scene.exitCode, 0) << scene.err;
        ASSERT_EQ(clip.exitCode, 0) << clip.err;
        EXPECT_EQ(bytesOf(folder / "scene.wav"), bytesOf(folder / "clip.wav"));
        // This rules out two missing or nearly empty files, which would also be equal.
        EXPECT_GT((folder / "scene.wav").getSize(), 100000);
    }
}

TEST_F(SceneCli, TheReadmeSceneWritesItsFilesAndTheSameBytesTwiceOnAnyNumberOfThreads)
{
    const juce::StringArray args{"--scene", readmeScene().getFullPathName(), "--separate", "--markers",
                                 "--plan-json", "plan.json", "--loudness", "-23", "--limit"};
    RunFolder again;
    const auto first = runIn(folder.folder, args);
    auto oneThread = args;
    oneThread.addArray({"--jobs", "1"});
    // The first run uses the default number of jobs and this one a single job, in a separate
    // folder so that neither overwrites the other.
    const auto second = runIn(again.folder, oneThread);
    ASSERT_EQ(first.exitCode, 0) << first.err;
    ASSERT_EQ(second.exitCode, 0) << second.err;
    const juce::StringArray files{"Clopwright-scene-7-saddle.txt", "Clopwright-scene-7-saddle.wav",
                                  "Clopwright-scene-7.txt", "Clopwright-scene-7.wav", "plan.json"};
    // The exact list catches both missing and surplus files. It also lets the byte comparison
    // below rely on the first run's files being there.
    EXPECT_EQ(folder.names(), files);
    EXPECT_TRUE(first.err.contains("Loudness of Clopwright-scene-7.wav: ")) << first.err;
    for (const auto& name : files)
    {
        if (name == "plan.json")
            continue; // it names the folder its files went to
        EXPECT_EQ(bytesOf(folder / name), bytesOf(again / name)) << name;
    }

    // The hits' labels name the rider and the surface under it; the plan holds every rider and the loudness.
    const auto labels = (folder / "Clopwright-scene-7.txt").loadFileAsString();
    for (const auto* label : {"R1 LF gallop dirt", "R1 RH gallop wood", "R3 LF canter wood"})
    {
        EXPECT_TRUE(labels.contains(label)) << label;
    }
    EXPECT_TRUE((folder / "Clopwright-scene-7-saddle.txt").loadFileAsString().contains("R1 saddle gallop"));
    const auto plan = juce::JSON::parse(folder / "plan.json");
    const auto& clip = plan["clips"][0];
    // The array pointer is null if the member is missing or of another type, and the next line
    // dereferences it.
    ASSERT_NE(clip["riders"].getArray(), nullptr);
    EXPECT_EQ(clip["riders"].getArray()->size(), 3);
    EXPECT_EQ(clip["files"][0].toString(), (folder / "Clopwright-scene-7.wav").getFullPathName());
    EXPECT_DOUBLE_EQ((double)clip["loudness"]["target"], -23.0);

    // Written again with --no-clobber, the run is refused and the files stay.
    const auto before = bytesOf(folder / "Clopwright-scene-7.wav");
    auto noClobber = args;
    noClobber.add("--no-clobber");
    // This runs in the first run's folder, where all the names are already taken.
    EXPECT_EQ(runIn(folder.folder, noClobber).exitCode, 2);
    EXPECT_EQ(bytesOf(folder / "Clopwright-scene-7.wav"), before);
}

TEST_F(SceneCli, ASceneIsWrittenInEveryFormatUnderItsNameOrTheOnesGiven)
{
    (folder / "s.clopscene").replaceWithText(shortScene);
    struct Case
    {
        const char* format;
        const char* file;
        // Zero marks a format that is not read back as WAV; for those only the name and the size
        // are checked.
        double rate;
    };
    for (const auto& c : {Case{"wav-48k-24", "Clopwright-scene-5.wav", 48000}, Case{"wav-48k-16", "Clopwright-scene-5.wav", 48000},
                          Case{"wav-44k-16", "Clopwright-scene-5.wav", 44100}, Case{"mp3-320", "Clopwright-scene-5.mp3", 0},
                          Case{"mp3-192", "Clopwright-scene-5.mp3", 0}, Case{"mp3-128", "Clopwright-scene-5.mp3", 0}})
    {
        SCOPED_TRACE(c.format);
        RunFolder out;
        // The trailing slash marks the output as a folder, so the file name is left to the scene's
        // default, which carries its seed 5.
        const auto run = runIn(folder.folder, {"--scene", "s.clopscene", "--format", c.format, "--out", out.path("") + "/"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // Standard output holds the path and nothing else, so a script can use it directly.
        EXPECT_EQ(run.out.trim(), out.path(c.file));
        EXPECT_GT((out / c.file).getSize(), 10000);
        if (c.rate > 0)
        {
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatReader> reader(
                wav.createReaderFor((out / c.file).createInputStream().release(), true));
            ASSERT_NE(reader, nullptr);
            EXPECT_EQ(reader->sampleRate, c.rate);
            EXPECT_EQ(reader->numChannels, 2u);
        }
    }

    // Together with --name, the plain output "o" is taken as a folder. The template's fields come
    // from the scene: seed 5 and the rider's gait, trot.
    const auto named = runIn(folder.folder, {"--scene", "s.clopscene", "--name", "take-{seed}-{gait}", "--out", "o"});
    ASSERT_EQ(named.exitCode, 0) << named.err;
    EXPECT_TRUE((folder / "o/take-5-trot.wav").existsAsFile());
    // Here the output names the file itself. Its extension is replaced by that of the format, and
    // the separate saddle layer adds its suffix before it.
    const auto file = runIn(folder.folder, {"--scene", "s.clopscene", "--out", "bridge.take", "--separate"});
    ASSERT_EQ(file.exitCode, 0) << file.err;
    EXPECT_TRUE((folder / "bridge.wav").existsAsFile());
    EXPECT_TRUE((folder / "bridge-saddle.wav").existsAsFile());
}

} // namespace
} // namespace clop
