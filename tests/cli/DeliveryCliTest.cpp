/*
 * Checks markers, loudness, plan files and parallel jobs by running the renderer as a separate
 * process and examining what it wrote with other readers: JUCE, ffprobe, libebur128 and plain byte
 * comparison. The plan JSON links the two sides, since marker positions and even a whole clip are
 * worked out again from it and compared with the written file. The file-reading helpers return
 * empty or NaN results when a file cannot be opened, so a test asserts the exit code first and
 * reads the output afterwards. Tests share no data; each keeps its output in RunFolder objects of
 * its own.
 */
#include "tests/cli/CliRunSupport.h"

#include "audio/output/AudioFileWriter.h"
#include "audio/render/HitSynthesis.h"
#include "audio/render/RenderClip.h"
#include "audio/sources/SoundBank.h"
#include "planner/PlanResult.h"
#include "presets/PresetFile.h"

#include <ebur128.h>
#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <regex>

namespace clop
{
namespace
{
using namespace test;

juce::MemoryBlock bytesOf(const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData(block);
    return block;
}

// JUCE turns the WAV's cue and label chunks into flat text pairs such as Cue0Offset and
// CueLabel0Text, which cuePoints puts together again.
juce::StringPairArray wavMetadata(const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader(
        wav.createReaderFor(file.createInputStream().release(), true));
    return reader != nullptr ? reader->metadataValues : juce::StringPairArray();
}

// Cue offsets by label text, as JUCE's reader sees them.
std::vector<std::pair<juce::String, std::int64_t>> cuePoints(const juce::File& file)
{
    const auto meta = wavMetadata(file);
    std::vector<std::pair<juce::String, std::int64_t>> points;
    const int count = meta.getValue("NumCuePoints", "0").getIntValue();
    for (int i = 0; i < count; ++i)
    {
        const auto id = meta.getValue("Cue" + juce::String(i) + "Identifier", "");
        juce::String label;
        // Cues and labels are numbered separately and joined by identifier, so each cue searches
        // the whole label list. With several matches the last one wins, and a cue without a label
        // keeps an empty text.
        for (int l = 0; l < meta.getValue("NumCueLabels", "0").getIntValue(); ++l)
            if (meta.getValue("CueLabel" + juce::String(l) + "Identifier", "") == id)
                label = meta.getValue("CueLabel" + juce::String(l) + "Text", "");
        points.emplace_back(label, meta.getValue("Cue" + juce::String(i) + "Offset", "").getLargeIntValue());
    }
    return points;
}

class DeliveryCli : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!rendererProgram().existsAsFile())
            GTEST_SKIP() << "clopwright-render was not built";
    }
};

// The frame where a planned hit's onset sounds, from the plan file alone.
std::int64_t onsetFrame(const juce::var& clip, const juce::var& hit)
{
    const double rate = clip["sampleRate"];
    const auto& sample = clip["samples"][(int)hit["sampleIndex"]];
    // The onset is measured in the sample at its normal speed, so playback at a higher rate brings
    // it nearer: 0.010 s at rate 1.25 is reached after 0.008 s.
    const double delay = (double)sample["onset"] / (double)hit["rate"];
    // The start frame and the distance to the onset are rounded apart, since a sample begins on a
    // whole frame. With a start of 10.4 and a distance of 5.4 frames the result is 10 + 5 = 15,
    // while rounding the sum 15.8 would give 16.
    return roundFramesHalfEven(((double)hit["time"] - delay) * rate) + roundFramesHalfEven(delay * rate);
}

// The two runs share every sound setting and differ only in the marker, plan and output options,
// so their audio bytes can be compared. The cue points read by JUCE then serve as the reference
// for the plan, ffprobe and label file checks.
TEST_F(DeliveryCli, MarkersSitAtEveryOnsetAndReadBackInJuceFfprobeAndTheLabelFile)
{
    RunFolder dir;
    const juce::StringArray common{"--gait", "canter", "--surface",  "stone",   "--seed",
                                   "11",     "--set",  "duration=2", "--saddle"};
    auto withMarkers = common;
    withMarkers.addArray({"--markers", "--plan-json", dir.path("plan.json"), "-o", dir.path("marked.wav")});
    auto without = common;
    without.addArray({"-o", dir.path("plain.wav")});
    const auto marked = runRenderer(withMarkers);
    ASSERT_EQ(marked.exitCode, 0) << marked.output;
    ASSERT_EQ(runRenderer(without).exitCode, 0);
    EXPECT_TRUE(marked.output.contains(dir.path("marked.txt"))) << marked.output;
    EXPECT_FALSE((dir / "plain.txt").exists());

    // Without markers the file is what it always was; with them, the same bytes followed by the chunks.
    const auto plain = bytesOf((dir / "plain.wav"));
    const auto withChunks = bytesOf((dir / "marked.wav"));
    ASSERT_GT(withChunks.getSize(), plain.getSize());
    // The first 8 bytes are left out: they hold the RIFF tag and the size of the rest, and that
    // size grows with the added chunks.
    EXPECT_EQ(std::memcmp((const char*)withChunks.getData() + 8, (const char*)plain.getData() + 8,
                          plain.getSize() - 8),
              0);

    // Held by value because the parsed document is a temporary; the copy keeps the clip's data
    // alive for the hits reference below.
    const auto clip = juce::JSON::parse((dir / "plan.json"))["clips"][0];
    const auto& hits = *clip["hits"].getArray();
    const int saddleEvents = clip["saddle"].size();
    ASSERT_GT(saddleEvents, 0);

    const auto points = cuePoints((dir / "marked.wav"));
    ASSERT_EQ((int)points.size(), hits.size() + saddleEvents);
    std::vector<std::int64_t> hoofFrames, expected;
    int saddlePoints = 0;
    const std::regex hoofLabel("(LF|RF|LH|RH) canter");
    for (const auto& [label, frame] : points)
    {
        if (label.startsWith("saddle "))
            ++saddlePoints;
        else
        {
            EXPECT_TRUE(std::regex_match(label.toStdString(), hoofLabel)) << label;
            hoofFrames.push_back(frame);
        }
    }
    for (const auto& hit : hits)
        expected.push_back(onsetFrame(clip, hit));
    // Only the expected frames are sorted. The cue points are compared in file order, so this also
    // checks that the hoof markers were written in time order.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(hoofFrames, expected);
    EXPECT_EQ(saddlePoints, saddleEvents);

    // ffmpeg reads the cue points as chapters titled by their labels.
    juce::ChildProcess probe;
    ASSERT_TRUE(probe.start(juce::StringArray{"ffprobe", "-v", "error", "-show_chapters", "-of", "json",
                                              dir.path("marked.wav")}));
    const auto chapters = juce::JSON::parse(probe.readAllProcessOutput())["chapters"];
    ASSERT_EQ(chapters.size(), (int)points.size());
    for (int i = 0; i < chapters.size(); ++i)
    {
        EXPECT_EQ((juce::int64)chapters[i]["start"], points[(size_t)i].second);
        EXPECT_EQ(chapters[i]["tags"]["title"].toString(), points[(size_t)i].first);
    }

    // The label file: one line per marker, three tab-separated fields, six decimals, points for hooves.
    juce::StringArray lines;
    lines.addLines((dir / "marked.txt").loadFileAsString());
    lines.removeEmptyStrings();
    ASSERT_EQ(lines.size(), (int)points.size());
    const std::regex line(R"((\d+\.\d{6})\t(\d+\.\d{6})\t(.+))");
    for (int i = 0; i < lines.size(); ++i)
    {
        std::smatch m;
        // The text needs a name of its own: the matches in m point into it and are read further
        // down.
        const auto text = lines[i].toStdString();
        ASSERT_TRUE(std::regex_match(text, m, line)) << text;
        EXPECT_EQ(m[3].str(), points[(size_t)i].first.toStdString());
        // Six decimals can be off by up to half a microsecond: frame 12345 is 0.2571875 s, which
        // has to become 0.257188 or 0.257187. The tolerance of 1e-6 lets that pass yet is far
        // below one frame, about 0.0000208 s.
        EXPECT_NEAR(std::stod(m[1].str()), static_cast<double>(points[(size_t)i].second) / 48000.0, 1e-6);
        // Equal start and end make a point label and different ones a span, so the two fields must
        // match for hooves and must differ for saddle events.
        EXPECT_EQ(m[1] == m[2], !points[(size_t)i].first.startsWith("saddle ")) << text;
    }
}

// With --separate the two WAVs must split the markers between them: no saddle label in the hoof
// file and nothing else in the saddle file.
TEST_F(DeliveryCli, SeparateSaddleFilesCarryTheirOwnMarkersAndMp3OnlyGetsALabelFile)
{
    RunFolder dir;
    const auto run = runRenderer({"--seed", "5", "--set", "duration=1", "--saddle", "--separate", "--markers",
                                  "-o", dir.path("take.wav")});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const auto hoof = cuePoints((dir / "take.wav"));
    const auto saddle = cuePoints((dir / "take-saddle.wav"));
    ASSERT_FALSE(hoof.empty());
    ASSERT_FALSE(saddle.empty());
    for (const auto& point : hoof)
        EXPECT_FALSE(point.first.startsWith("saddle")) << point.first;
    for (const auto& point : saddle)
        EXPECT_EQ(point.first, "saddle walk");
    EXPECT_TRUE((dir / "take-saddle.txt").existsAsFile());

    // MP3 files have no chunks to carry markers: the audio is as without --markers, the labels beside it.
    ASSERT_EQ(runRenderer({"--seed", "5", "--set", "duration=1", "--format", "mp3-128", "--markers", "-o",
                           dir.path("m.mp3")})
                  .exitCode,
              0);
    ASSERT_EQ(
        runRenderer({"--seed", "5", "--set", "duration=1", "--format", "mp3-128", "-o", dir.path("n.mp3")})
            .exitCode,
        0);
    EXPECT_TRUE(bytesOf((dir / "m.mp3")) == bytesOf((dir / "n.mp3")));
    juce::StringArray lines;
    lines.addLines((dir / "m.txt").loadFileAsString());
    lines.removeEmptyStrings();
    EXPECT_GT(lines.size(), 0);
}

// Rebuilds the plan of one clip from its JSON and renders it through the render code.
RenderPtr renderFromPlanJson(const juce::var& clip, SoundBank& bank, ParameterSet& settings)
{
    // Returns null when the settings cannot be read or the samples do not match up, and fills
    // settings, which the caller needs for the output format.
    const auto loaded = presetSettingsFromJson(clip["settings"]);
    if (!loaded)
        return nullptr;
    settings = *loaded;

    // The samples by name, in the file's order, from the bank's built-in samples.
    const auto available = bank.loadSurfaceSamples(settings.terrain, settings.normalize);
    SampleList samples;
    // The hits refer to samples by index, so the outer loop follows the file's order rather than
    // the bank's.
    for (const auto& entry : *clip["samples"].getArray())
        for (const auto& sample : available)
            if (sample->name == entry["name"].toString())
                samples.push_back(sample);
    // A name that is not in the bank makes the list shorter and one found twice makes it longer;
    // either would shift the indexes the hits use.
    if (samples.size() != (size_t)clip["samples"].size())
        return nullptr;
    // Has to come before the mixPlan call below, which is handed the bank's saddle recording and
    // slices.
    if (settings.saddle)
        bank.ensureSaddleBank();

    // The planner's own times; every other member as written.
    const auto planned = [](const juce::var& events)
    {
        juce::Array<juce::var> list;
        for (const auto& event : *events.getArray())
        {
            // A juce::var shares its object by reference, so the time is changed in a clone and
            // the caller's clip stays as it was parsed.
            const auto copy = event.getDynamicObject()->clone();
            copy->setProperty("time", event["planTime"]);
            list.add(juce::var(copy.get()));
        }
        return list;
    };
    auto* plan = new juce::DynamicObject();
    // The var owns the plan object from here on, and the raw pointer is good only as long as
    // something still holds that object.
    const juce::var json(plan);
    plan->setProperty("duration", clip["duration"]);
    plan->setProperty("hits", planned(clip["hits"]));
    plan->setProperty("saddle", planned(clip["saddle"]));
    return mixPlan(planResultFromJson(json), settings, samples, bank.saddleRecording, bank.saddleSlices);
}

// One case has a saddle, a start and a stop, the other a loop without a saddle in a named format.
// Identical bytes mean that the JSON holds everything these renders depend on besides the built-in
// samples.
TEST_F(DeliveryCli, TheClipRendersAgainFromItsPlanJsonAlone)
{
    struct Case
    {
        const char* name;
        juce::StringArray args;
    };
    for (const auto& c : {Case{"saddle",
                               {"--gait", "gallop", "--surface", "gravel", "--seed", "77", "--set",
                                "duration=1.5", "--saddle", "--start", "--stop"}},
                          Case{"loop",
                               {"--gait", "trot", "--surface", "mud", "--seed", "3", "--loop", "--format",
                                "wav-44k-16", "--character", "clean"}}})
    {
        SCOPED_TRACE(c.name);
        RunFolder dir;
        auto args = c.args;
        args.addArray({"--plan-json", dir.path("plan.json"), "-o", dir.path("clip.wav")});
        const auto run = runRenderer(args);
        ASSERT_EQ(run.exitCode, 0) << run.output;

        const auto clip = juce::JSON::parse((dir / "plan.json"))["clips"][0];
        // The written length is whole frames: within a frame of lead-in + planned length + tails.
        EXPECT_NEAR((double)clip["writtenDuration"],
                    (double)clip["leadIn"] + (double)clip["duration"] + (double)clip["tail"],
                    1.0 / (double)clip["sampleRate"]);
        EXPECT_GT(clip["samples"][0]["features"]["strength"].toString().length(), 0);
        EXPECT_TRUE(clip["hits"][0].hasProperty("foot")); // the planner's working members travel along

        SoundBank bank;
        ParameterSet settings;
        const auto render = renderFromPlanJson(clip, bank, settings);
        ASSERT_NE(render, nullptr);
        const auto again = (dir / "again.wav");
        ASSERT_TRUE(writeAudioFile(again, render->mix, settings.format));
        EXPECT_TRUE(bytesOf(again) == bytesOf((dir / "clip.wav")));
    }
}

// Eight clips on four jobs can finish in any order, so equal text shows that the output still
// comes in seed order, and equal files show that running side by side leaves the audio unchanged.
TEST_F(DeliveryCli, ParallelVariationsWriteTheSerialBytesAndPrintInSeedOrder)
{
    RunFolder serial, parallel;
    const juce::StringArray common{"--seed", "2147483643", "--variations", "8",
                                   "--set",  "duration=1", "--saddle",     "--markers"};
    auto one = common;
    one.addArray({"--jobs", "1", "-o", serial.folder.getFullPathName()});
    auto four = common;
    four.addArray({"--jobs", "4", "-o", parallel.folder.getFullPathName()});
    const auto first = runRenderer(one, false);
    const auto second = runRenderer(four, false);
    ASSERT_EQ(first.exitCode, 0) << first.output;
    ASSERT_EQ(second.exitCode, 0) << second.output;

    // The folders are the only expected difference in the text, so both are replaced by the same
    // letter.
    EXPECT_EQ(second.output.replace(parallel.folder.getFullPathName(), "X"),
              first.output.replace(serial.folder.getFullPathName(), "X"));
    juce::StringArray printed;
    printed.addLines(second.output);
    printed.removeEmptyStrings();
    ASSERT_EQ(printed.size(), 16); // a clip and its label file each
    // Counting up from 2147483643 reaches the 32-bit signed maximum at the fifth clip; the sixth
    // continues at 0.
    const juce::StringArray seeds{"2147483643", "2147483644", "2147483645", "2147483646",
                                  "2147483647", "0",          "1",          "2"};
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(printed[2 * i].endsWith("Clopwright-walk-" + seeds[i] + ".wav")) << printed[2 * i];

    const auto files = serial.folder.findChildFiles(juce::File::findFiles, false);
    EXPECT_EQ(files.size(), 16);
    for (const auto& file : files)
    {
        SCOPED_TRACE(file.getFileName());
        EXPECT_TRUE(bytesOf(file) == bytesOf(parallel / file.getFileName()));
    }
}

// Integrated loudness and true peak of a written file, measured here with libebur128 itself.
std::pair<double, double> measureFile(const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    if (reader == nullptr)
        return {NAN, NAN};
    const int frames = (int)reader->lengthInSamples;
    juce::AudioBuffer<float> audio(2, frames);
    reader->read(&audio, 0, frames, 0, true, true);
    // Both modes are needed: the library gives the integrated loudness and the true peak only when
    // their modes were asked for at the start.
    auto* state = ebur128_init(2, (unsigned long)reader->sampleRate, EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
    // The library takes the channels interleaved, with frame i of channel c at 2i + c, so the
    // right sample of frame 3 is at index 7.
    std::vector<float> interleaved((size_t)frames * 2);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c)
            interleaved[(size_t)(2 * i + c)] = audio.getSample(c, i);
    ebur128_add_frames_float(state, interleaved.data(), (size_t)frames);
    double loudness = NAN, left = 0, right = 0;
    ebur128_loudness_global(state, &loudness);
    ebur128_true_peak(state, 0, &left);
    ebur128_true_peak(state, 1, &right);
    ebur128_destroy(&state);
    // The louder channel decides, turned from a linear peak into decibels: 0.5 gives about -6.0
    // dBTP and full scale gives 0.
    return {loudness, 20.0 * std::log10(std::max(left, right))};
}

TEST_F(DeliveryCli, LoudnessReachesItsTargetUnderTheCeilingOrSaysTheCeilingLimitedIt)
{
    RunFolder dir;
    // A loud gallop on gravel comes down to the target with headroom to spare.
    const auto run = runRenderer({"--gait", "gallop", "--surface", "gravel", "--set", "energy=100", "--seed",
                                  "9", "--set", "duration=3", "--saddle", "--loudness", "-23", "--plan-json",
                                  dir.path("plan.json"), "-o", dir.path("quiet.wav")});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const auto [loudness, peak] = measureFile((dir / "quiet.wav"));
    EXPECT_NEAR(loudness, -23.0, 0.1);
    EXPECT_LE(peak, -1.0);
    EXPECT_TRUE(run.output.contains("Loudness of quiet.wav: ")) << run.output;
    EXPECT_FALSE(run.output.contains("limited")) << run.output;
    const auto report = juce::JSON::parse((dir / "plan.json"))["clips"][0]["loudness"];
    EXPECT_NEAR((double)report["after"]["integrated"], -23.0, 0.05);
    EXPECT_TRUE(report["before"]["integrated"].isDouble());

    // Hoof hits are peaky: -6 LUFS under a -3 dBTP ceiling cannot be reached.
    const auto loud = runRenderer({"--seed", "9", "--set", "duration=3", "--loudness", "-6", "--true-peak",
                                   "-3", "--format", "wav-48k-16", "-o", dir.path("loud.wav")});
    ASSERT_EQ(loud.exitCode, 0) << loud.output;
    EXPECT_TRUE(loud.output.contains("limited by the true-peak ceiling of -3.0 dBTP")) << loud.output;
    const auto [loudLoudness, loudPeak] = measureFile((dir / "loud.wav"));
    // Together these show that the gain went right up to the ceiling and stopped there: the peak
    // lies between -3.2 and -3.0 dBTP, while the loudness is more than 0.5 LU short of -6.
    EXPECT_LE(loudPeak, -3.0);
    EXPECT_GT(loudPeak, -3.2);
    EXPECT_LT(loudLoudness, -6.5);
}

// Peaky clips the gain alone left 5 to 10 LU short (a walk on grass needs 20 dB of limiting), and one it
// reached: with the limiter each comes within 0.3 LU of the target, its true peak under the ceiling by an
// independent meter, and the line on standard error says how much it cut.
TEST_F(DeliveryCli, TheLimiterReachesTheTargetUnderTheCeiling)
{
    RunFolder dir;
    for (const auto& [gait, surface] : std::initializer_list<std::pair<const char*, const char*>>{
             {"walk", "grass"}, {"trot", "stone"}, {"gallop", "sand"}})
    {
        SCOPED_TRACE(juce::String(gait) + " on " + surface);
        // Named by gait alone, which is enough while each row of the list has a different gait; a
        // repeated gait would reuse the earlier file's name.
        const auto file = dir / (juce::String(gait) + ".wav");
        const auto run =
            runRenderer({"--gait", gait, "--surface", surface, "--character", "Realistic", "--seed", "1", "--set",
                         "duration=8", "--loudness", "-23", "--limit", "-o", file.getFullPathName()});
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const auto [loudness, peak] = measureFile(file);
        EXPECT_NEAR(loudness, -23.0, 0.3);
        EXPECT_LE(peak, -1.0);
        EXPECT_TRUE(run.output.contains("largest limiter reduction")) << run.output;
        EXPECT_FALSE(run.output.contains("short of the target")) << run.output;
    }
    // Without --loudness there is no target to limit towards.
    EXPECT_EQ(runRenderer({"--limit", "-o", dir.path("x.wav")}).exitCode, 2);
}

TEST_F(DeliveryCli, RefusesBadDeliveryOptionsAndKeepsAPipedBatchFreeOfProgress)
{
    // Bad values, a label file that would overwrite another output, and markers for a stream that cannot be
    // read back: usage errors, before anything is written.
    RunFolder dir;
    // The label file takes the audio file's name with .txt, so x.wav with markers claims x.txt,
    // the same path given for the plan. The bare --true-peak tests a missing value, while 5 for
    // the loudness and 2 for the peak test numbers that are refused.
    for (const auto& args :
         {juce::StringArray{"--jobs", "0"}, juce::StringArray{"--jobs", "x"},
          juce::StringArray{"--loudness", "loud"}, juce::StringArray{"--loudness", "5"},
          juce::StringArray{"--true-peak", "2"}, juce::StringArray{"--true-peak"},
          juce::StringArray{"--markers", "-o", dir.path("x.wav"), "--plan-json", dir.path("x.txt")},
          juce::StringArray{"--markers", "-o", "-"}})
    {
        SCOPED_TRACE(args.joinIntoString(" "));
        EXPECT_EQ(runRenderer(args).exitCode, 2);
    }
    // Has to stand before the batch, which writes into the same folder. Folders are counted too,
    // so even an empty one left behind fails.
    EXPECT_EQ(dir.folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0);

    // On a pipe the batch prints its paths only; on a terminal (a pseudo-terminal made by script) it also
    // counts the clips on standard error.
    const juce::StringArray batch{"--variations", "2",  "--set",
                                  "duration=1",   "-o", dir.folder.getFullPathName()};
    const auto run = runRenderer(batch);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_FALSE(run.output.contains("Rendered")) << run.output;
    const juce::File script("/usr/bin/script");
    if (script.existsAsFile())
    {
        juce::StringArray command{rendererProgram().getFullPathName()};
        command.addArray(batch);
        juce::ChildProcess terminal;
        // The order of the redirections matters: standard error is first pointed at the terminal,
        // then standard output is thrown away, so only the progress text is left to read. The last
        // /dev/null is where script puts its log.
        ASSERT_TRUE(
            terminal.start(juce::StringArray{script.getFullPathName(), "-qec",
                                             command.joinIntoString(" ") + " 2>&1 >/dev/null", "/dev/null"}));
        const auto shown = terminal.readAllProcessOutput();
        EXPECT_TRUE(shown.contains("Rendered 2 of 2")) << shown;
    }

    const auto help = runRenderer({"--help"}).output;
    for (const auto* option : {"--markers", "--jobs", "--loudness", "--true-peak"})
        EXPECT_TRUE(help.contains(option)) << option;
}

} // namespace
} // namespace clop
