/*
 * Runs the built renderer as a separate process and judges it from outside, by its exit code, its
 * printed text and the files it leaves behind. The tests that look at written files give the
 * program a RunFolder of their own, then read the results back with JUCE or with the program's
 * preset reader. The fixture holds no data and only decides whether a test runs, so no test relies
 * on another.
 */
#include "tests/cli/CliRunSupport.h"

#include "presets/PresetFile.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <memory>

namespace clop
{
namespace
{
using namespace test;

// GTEST_SKIP in SetUp also keeps the test body from running, so a build without the renderer
// reports these tests as skipped instead of failed.
class Cli : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!rendererProgram().existsAsFile())
            GTEST_SKIP() << "clopwright-render was not built";
    }
};

TEST_F(Cli, RendersWithTheExportButtonsNamesAndReproducesFromTheSavedPreset)
{
    RunFolder dir;
    // The uneven 2.004 comes back as 2.0 in the preset read below, and no tempo is given, so the
    // 76 found there comes from the gait. The preset is saved under a .json name but read back as
    // used.clopwright, because its extension is replaced.
    const auto first =
        runRenderer({"--gait", "trot", "--surface", "stone", "--seed", "7", "--set", "duration=2.004",
                     "--format", "wav-48k-16", "--saddle", "--out", dir.folder.getFullPathName(),
                     "--save-preset", dir.path("used.json"), "--plan-json", dir.path("plan.json")});

    ASSERT_EQ(first.exitCode, 0) << first.output;
    const auto wav = dir.folder.getChildFile("Clopwright-trot-7.wav");
    EXPECT_TRUE(first.output.contains(wav.getFullPathName())) << first.output;

    juce::WavAudioFormat format;
    // createReaderFor takes ownership of the released stream, and the true makes it delete the
    // stream as well when no reader can be made.
    std::unique_ptr<juce::AudioFormatReader> reader(
        format.createReaderFor(wav.createInputStream().release(), true));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->sampleRate, 48000.0);
    EXPECT_EQ(reader->bitsPerSample, 16u);
    EXPECT_EQ(reader->numChannels, 2u);
    const auto frames = reader->lengthInSamples;

    // The preset holds the settings actually used: the snapped duration, the gait's tempo, the stone samples.
    const auto preset = readPreset(dir.folder.getChildFile("used.clopwright").loadFileAsString(), {},
                                   [](int, bool) { return SampleList{}; });
    ASSERT_TRUE(preset.loaded());
    EXPECT_DOUBLE_EQ(preset.settings.values.at("duration"), 2.0);
    EXPECT_EQ(preset.settings.values.at("tempo"), 76.0);
    EXPECT_EQ(preset.settings.terrain, 6);
    EXPECT_EQ(preset.settings.seed, 7);
    EXPECT_TRUE(preset.settings.saddle);

    const auto plan = juce::JSON::parse(dir.folder.getChildFile("plan.json"));
    const auto& clip = plan["clips"][0];
    ASSERT_TRUE(clip["hits"].size() > 0);
    EXPECT_EQ((juce::int64)clip["frames"], frames);
    EXPECT_TRUE(clip["hits"][0]["sample"].toString().containsIgnoreCase("stone"))
        << clip["hits"][0]["sample"].toString();
    for (const auto& hit : *clip["hits"].getArray())
    {
        EXPECT_GE((double)hit["time"], 0.0);
        // Strictly less, because the last frame has index frames - 1: in a clip of 96000 frames a
        // hit at 2.0 s would fall on frame 96000, just past the end.
        EXPECT_LT((double)hit["time"] * 48000.0, (double)frames);
    }
    EXPECT_TRUE(clip["saddle"].size() > 0);

    // Rendering the saved preset again, to a file name with the wrong extension, gives the same bytes.
    const auto again = runRenderer({dir.path("used.clopwright"), "--out", dir.path("again.txt")});
    ASSERT_EQ(again.exitCode, 0) << again.output;
    juce::MemoryBlock a, b;
    ASSERT_TRUE(wav.loadFileAsData(a));
    ASSERT_TRUE(dir.folder.getChildFile("again.wav").loadFileAsData(b));
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(dir.folder.getChildFile("again.txt").exists());
}

// The second seed, 2147483647, is the largest 32-bit signed integer, and the third wraps to 0
// instead of overflowing. The .wav in the output name yields to the chosen MP3 format.
TEST_F(Cli, VariationsUseConsecutiveSeedsAndSeparateSaddleFiles)
{
    RunFolder dir;
    const auto run =
        runRenderer({"--seed", "2147483646", "--variations", "3", "--set", "duration=2", "--saddle",
                     "--separate", "--format", "mp3-128", "--out", dir.path("take.wav")});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    auto names = juce::StringArray();
    for (const auto& f : dir.folder.findChildFiles(juce::File::findFiles, false))
        names.add(f.getFileName());
    // The sort compares character codes, and '-' comes before '.', which puts each saddle file
    // ahead of its hoof file in the expected list.
    names.sort(false);
    EXPECT_EQ(names, juce::StringArray({"take-0-saddle.mp3", "take-0.mp3", "take-2147483646-saddle.mp3",
                                        "take-2147483646.mp3", "take-2147483647-saddle.mp3",
                                        "take-2147483647.mp3"}));
}

TEST_F(Cli, ReportsErrorsWithTheirTextsAndANonZeroExit)
{
    RunFolder dir;
    const auto notAPreset = dir.folder.getChildFile("list.clopwright");
    notAPreset.replaceWithText("[{\"tempo\": 60}]");

    struct Case
    {
        juce::StringArray args;
        int exitCode;
        const char* text;
    };
    // Exit code 2 goes with a bad option or value, 1 with a preset file that is missing or holds
    // the wrong thing; list.clopwright is well-formed JSON, but its top level is an array.
    for (const auto& c : {Case{{"--set", "nope=1"}, 2, "Unknown setting: nope"},
                          Case{{"--surface", "lava"}, 2, "Unknown surface: lava"},
                          Case{{"--character", "custom"}, 2, "Unknown character: custom"},
                          Case{{"--seed", "-4"}, 2, "--seed needs"},
                          Case{{notAPreset.getFullPathName()}, 1, "Preset file error."},
                          Case{{"--preset", dir.path("missing.clopwright")}, 1, "Preset file error."}})
    {
        SCOPED_TRACE(c.args.joinIntoString(" "));
        const auto run = runRenderer(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_TRUE(run.output.contains(c.text)) << run.output;
    }
    EXPECT_TRUE(dir.folder.findChildFiles(juce::File::findFiles, false).size() == 1); // nothing was written
}

TEST_F(Cli, ListsEverySettingWithItsRange)
{
    const auto run = runRenderer({"--list"});
    ASSERT_EQ(run.exitCode, 0);
    // Sample words only, so the layout and wording around them can change freely.
    for (const auto* text :
         {"gallop", "gravel", "Heavy horse", "walk-trot-canter", "mp3-192", "tempoChangeTime"})
        EXPECT_TRUE(run.output.contains(text)) << text;
    EXPECT_TRUE(runRenderer({"--help"}).output.contains("--plan-json"));
}

} // namespace
} // namespace clop
