/*
 * Runs the built clopwright-render program with real command lines and checks its exit codes, its
 * messages and the files it leaves behind. The fixture skips its tests when the program is absent,
 * and each test works in a RunFolder of its own. Expected values come from the options or the
 * manifest: where a transition lies, which names a template gives, what the loop and broadcast
 * chunks hold. Refused runs are checked by comparing the folder before and after, or by looking
 * for an output folder that must not exist. SourceDateEpoch changes the environment of the whole
 * test process, so it has to be in scope before the renderer is started.
 */
#include "tests/cli/CliRunSupport.h"
#include "tests/delivery/Libsndfile.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstdlib>

namespace clop
{
namespace
{
using namespace test;

class DeliveryRun : public testing::Test
{
protected:
    // A skip raised in SetUp also keeps the test body from running, so the tests need no check of
    // their own.
    void SetUp() override
    {
        if (!rendererProgram().existsAsFile())
            GTEST_SKIP() << "clopwright-render was not built";
    }
};

// SOURCE_DATE_EPOCH for the renderers this test starts, and unset again afterwards.
struct SourceDateEpoch
{
    // The final 1 overwrites a value that is already set, so a second object made while the first
    // is alive takes effect at once.
    explicit SourceDateEpoch(const char* value) { setenv("SOURCE_DATE_EPOCH", value, 1); }
    // The variable is removed, not put back to what it was before.
    ~SourceDateEpoch() { unsetenv("SOURCE_DATE_EPOCH"); }
};

struct Label
{
    double start = 0.0;
    juce::String text;
};

std::vector<Label> labelsOf(const juce::File& labelFile)
{
    // A line holds start, end and text, and the end is dropped. Splitting at tabs alone keeps a
    // text such as "LF canter" whole. Lines without exactly three fields are skipped, and an
    // unreadable file gives an empty list.
    std::vector<Label> labels;
    juce::StringArray lines;
    lines.addLines(labelFile.loadFileAsString());
    for (const auto& line : lines)
    {
        juce::StringArray fields;
        fields.addTokens(line, "\t", {});
        if (fields.size() == 3)
            labels.push_back({fields[0].getDoubleValue(), fields[2]});
    }
    return labels;
}

// A canter-to-gallop clip: its hoof labels name canter until the transition's midpoint and gallop from
// one canter cycle after it (the hit belongs to its cycle, and a cycle keeps the gait it began in), and
// they switch once. The bounds come from the settings, not from the plan.
TEST_F(DeliveryRun, TransitionLabelsSwitchGaitWhereTheSettingsPutTheTransition)
{
    struct Case
    {
        double at, duration;
    };
    // The midpoints are 3.0 + 0.5 = 3.5 s and 1.5 + 1.5 = 3.0 s, so both the position and the
    // length of the transition have to be honoured.
    for (const auto& c : {Case{3.0, 1.0}, Case{1.5, 3.0}})
    {
        SCOPED_TRACE("transitionAt " + juce::String(c.at) + ", transitionDur " + juce::String(c.duration));
        RunFolder dir;
        const auto run = runRenderer({"--mode", "canter-gallop", "--no-start", "--no-stop", "--seed", "1",
                                      "--set", "duration=8", "--set", "transitionAt=" + juce::String(c.at),
                                      "--set", "transitionDur=" + juce::String(c.duration), "--markers",
                                      "--plan-json", dir.path("plan.json"), "-o", dir.path("clip.wav")});
        ASSERT_EQ(run.exitCode, 0) << run.output;
        // Label times count from the start of the file while the settings count from the start of
        // the plan. The lead-in is the difference and is subtracted from each label below.
        const double leadIn = juce::JSON::parse(dir / "plan.json")["clips"][0]["leadIn"];
        const double midpoint = c.at + c.duration / 2.0;
        // One cycle is about 0.638 s, so in the first case labels must read gallop after about
        // 4.138 s. Between the midpoint and that time either gait is accepted, and only the count
        // of switches constrains them.
        const double canterCycle = 60.0 / 94.0; // the canter's default tempo, in cycles per minute

        int switches = 0, canters = 0, gallops = 0;
        juce::String previous;
        for (const auto& label : labelsOf(dir / "clip.txt"))
        {
            // The gait is the last word of a label, after the foot.
            const auto gait = label.text.fromLastOccurrenceOf(" ", false, false);
            const double planTime = label.start - leadIn;
            if (planTime < midpoint)
            {
                EXPECT_EQ(gait, "canter") << label.text << " at " << planTime;
            }
            if (planTime > midpoint + canterCycle)
            {
                EXPECT_EQ(gait, "gallop") << label.text << " at " << planTime;
            }
            // The first label has no predecessor and must not count as a switch.
            switches += previous.isNotEmpty() && gait != previous ? 1 : 0;
            (gait == "canter" ? canters : gallops) += 1;
            previous = gait;
        }
        EXPECT_EQ(switches, 1);
        // Without these minimums a missing or nearly empty label file could pass the checks inside
        // the loop.
        EXPECT_GT(canters, 4);
        EXPECT_GT(gallops, 4);
    }
}

TEST_F(DeliveryRun, NamesFollowTheTemplateAndNoFileIsReplacedOrWrittenTwice)
{
    RunFolder dir;
    const auto before = [&dir] { return contentsOf(dir.folder); };

    // Every field, widths and the default character's spelling.
    const auto named = runRenderer({"--surface", "gravel", "--character", "Light horse", "--seed", "998",
                                    "--variations", "2", "--set", "duration=8", "--name",
                                    "{gait}_{surface}_{character}_{mode}_{seed:06}_{variation:03}_{duration}",
                                    "-o", dir.folder.getFullPathName()});
    ASSERT_EQ(named.exitCode, 0) << named.output;
    // The width pads with zeros, so seed 998 becomes 000998 and variation 1 becomes 001. The
    // second variation takes the next seed, 999, and the character's space turns into a hyphen.
    EXPECT_TRUE((dir / "walk_gravel_light-horse_none_000998_001_8.0.wav").existsAsFile()) << named.output;
    EXPECT_TRUE((dir / "walk_gravel_light-horse_none_000999_002_8.0.wav").existsAsFile()) << named.output;

    // The same run again with --no-clobber, and a run whose label file alone exists: refused before
    // anything is written. Without --no-clobber the files are replaced.
    const auto first = before();
    const auto again = runRenderer({"--surface", "gravel", "--character", "Light horse", "--seed", "998",
                                    "--variations", "2", "--set", "duration=8", "--name",
                                    "{gait}_{surface}_{character}_{mode}_{seed:06}_{variation:03}_{duration}",
                                    "--no-clobber", "-o", dir.folder.getFullPathName()});
    EXPECT_EQ(again.exitCode, 2);
    EXPECT_TRUE(again.output.contains("--no-clobber: ")) << again.output;
    (dir / "Clopwright-walk-5.txt").replaceWithText("labels");
    const auto labelled = before();
    // No audio file for seed 5 exists yet, so the refusal can only come from the label file that
    // --markers would write.
    const auto withLabels =
        runRenderer({"--seed", "5", "--markers", "--no-clobber", "-o", dir.folder.getFullPathName() + "/"});
    EXPECT_EQ(withLabels.exitCode, 2) << withLabels.output;
    EXPECT_EQ(before(), labelled);
    (dir / "Clopwright-walk-5.txt").deleteFile();
    // With the hand-made label file gone the folder must equal the first snapshot, which shows
    // that neither refused run changed or added a file.
    EXPECT_EQ(before(), first);

    // Two clips of one run that would get one name, by variations or by manifest lines: a usage error
    // before anything is written, naming the file and both clips.
    const auto manifest = dir / "clips.jsonl";
    // The lines differ only in their surface, which the default name does not contain, so both
    // would become Clopwright-walk-3.wav.
    manifest.replaceWithText("{\"seed\": 3}\n{\"seed\": 3, \"surface\": \"stone\"}\n");
    const auto withManifest = before();
    struct Case
    {
        juce::StringArray args;
        const char* text;
    };
    // Variations differ in seed and number, and the first template uses neither, so its two clips
    // collide. The last three templates are refused for themselves: an unclosed brace, an unknown
    // field and a folder separator.
    for (const auto& c : {Case{{"--variations", "2", "--name", "{gait}-{surface}"},
                               "(variation 1 and variation 2)"},
                          Case{{"--batch", manifest.getFullPathName()}, "Clopwright-walk-3.wav (line 1 and line 2)"},
                          Case{{"--name", "{gait"}, "--name {gait: "},
                          Case{{"--name", "{colour}"}, "--name {colour}: "},
                          Case{{"--name", "a/{seed}"}, "--name a/{seed}: "}})
    {
        SCOPED_TRACE(c.args.joinIntoString(" "));
        auto args = c.args;
        args.addArray({"-o", dir.folder.getFullPathName()});
        const auto run = runRenderer(args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.output.contains(c.text)) << run.output;
        // The snapshot was taken after the manifest was written, so the manifest is part of what
        // has to stay the same.
        EXPECT_EQ(before(), withManifest);
    }
}

TEST_F(DeliveryRun, LoopPointsAndTheBroadcastChunkReadBackByLibsndfile)
{
    Libsndfile sf;
    if (!sf.available())
        GTEST_SKIP() << "libsndfile.so.1 not installed";
    RunFolder dir;
    const SourceDateEpoch epoch("1700000000");
    const juce::StringArray clip{"--gait", "trot", "--surface", "gravel", "--character", "Heavy",
                                 "--seed", "40",   "--set",     "duration=4", "--loop"};
    // The lambda returns the file, so it uses EXPECT: the ASSERT macros return without a value and
    // would not compile here.
    const auto render = [&](const juce::String& name, const juce::StringArray& extra)
    {
        auto args = clip;
        args.addArray(extra);
        args.addArray({"-o", dir.path(name)});
        const auto run = runRenderer(args);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        return dir / name;
    };
    const auto plain = render("plain.wav", {});
    const auto tagged = render("tagged.wav", {"--loop-points", "--bext"});
    // The shared arguments already hold --loop. The later --no-loop has to win for this clip to be
    // a one-shot.
    const auto oneShot = render("oneshot.wav", {"--no-loop", "--loop-points"});

    const auto plainRead = sf.read(plain);
    const auto read = sf.read(tagged);
    ASSERT_TRUE(plainRead.opened && read.opened);
    EXPECT_FALSE(plainRead.instrument || plainRead.broadcast);
    EXPECT_EQ(read.samples, plainRead.samples) << "the chunks change nothing of the audio";

    // These are assertions because the lines after them look inside the chunk, which would be
    // invalid if it were absent.
    ASSERT_TRUE(read.instrument);
    ASSERT_EQ(read.instrument->loopCount, 1);
    EXPECT_EQ(read.instrument->loops[0].mode, sfLoopForward);
    EXPECT_EQ(read.instrument->loops[0].start, 0u);
    EXPECT_EQ(read.instrument->loops[0].end, (std::uint32_t)read.info.frames); // one past the last frame
    ASSERT_TRUE(read.broadcast);
    EXPECT_EQ(field(read.broadcast->description, 256), "trot, gravel, Heavy horse, seed 40");
    EXPECT_EQ(field(read.broadcast->originator, 32), "Clopwright 2.1.0");
    // The epoch value 1700000000 is 2023-11-14 22:13:20 in UTC, so these fields do not depend on
    // the machine's clock or time zone.
    EXPECT_EQ(field(read.broadcast->originationDate, 10), "2023-11-14");
    EXPECT_EQ(field(read.broadcast->originationTime, 8), "22:13:20");
    EXPECT_EQ(read.broadcast->timeReferenceLow, 0u);

    // Loop points belong to loops only: a one-shot clip is written as without the option.
    const auto oneShotRead = sf.read(oneShot);
    EXPECT_FALSE(oneShotRead.instrument);
    // The reference has the same arguments except --loop-points, so equal bytes mean the option
    // had no effect at all on a one-shot.
    const auto reference = render("reference.wav", {"--no-loop"});
    juce::MemoryBlock a, b;
    oneShot.loadFileAsData(a);
    reference.loadFileAsData(b);
    EXPECT_TRUE(a == b);

    // This replaces the valid value while the first object is still alive. Both destructors then
    // unset the variable, which does no harm when it is already gone.
    const SourceDateEpoch bad("yesterday");
    const auto refused = runRenderer({"--bext", "-o", dir.path("x.wav")});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(refused.output.contains("SOURCE_DATE_EPOCH")) << refused.output;
}

// Every gait on every surface, short clips with markers and broadcast chunks.
juce::String gaitSurfaceManifest()
{
    // Four gaits by nine surfaces give 36 lines, from walk on dirt to gallop on wood. The test
    // relies on this order for its first and last file names. The braces in the name are left for
    // the renderer to fill in.
    juce::String text;
    for (const auto* gait : {"walk", "trot", "canter", "gallop"})
        for (const auto* surface : {"dirt", "grass", "gravel", "mud", "sand", "snow", "stone", "water", "wood"})
            text << "{\"gait\": \"" << gait << "\", \"surface\": \"" << surface
                 << "\", \"set\": {\"duration\": 1.5}, \"name\": \"{gait}-{surface}-{seed}\"}\n";
    return text;
}

TEST_F(DeliveryRun, AManifestRenderedWholeOrInShardsWritesTheSameBytes)
{
    RunFolder dir;
    const SourceDateEpoch epoch("1700000000");
    const auto manifest = dir / "clips.jsonl";
    manifest.replaceWithText(gaitSurfaceManifest());
    const auto batch = [&](const juce::String& folder, const juce::StringArray& extra)
    {
        juce::StringArray args{"--batch", manifest.getFullPathName(), "--seed", "100", "--markers", "--bext",
                               "-o",      dir.path(folder)};
        args.addArray(extra);
        const auto run = runRenderer(args, false);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        return run.output;
    };
    // The whole batch runs on three jobs and the shards on one each, so the comparison covers the
    // number of jobs as well as the split.
    const auto printed = batch("whole", {"--jobs", "3"});
    juce::String shardsPrinted;
    for (const auto* shard : {"0/3", "1/3", "2/3"})
        shardsPrinted << batch("shards", {"--shard", shard, "--jobs", "1"});

    const auto whole = contentsOf(dir / "whole");
    EXPECT_EQ(whole.size(), 72u); // a WAV and a label file per line
    // Equal names need the default seeds to follow a line's place in the whole manifest. Counted
    // within a shard, they would start at 100 again in each of the three.
    EXPECT_EQ(contentsOf(dir / "shards"), whole);
    // Lines without a seed take the run's plus their index: the last line is seed 135.
    EXPECT_EQ(whole.count("gallop-wood-135.wav"), 1u);
    // With three jobs a later clip may finish first, yet the first path printed has to be that of
    // the first manifest line.
    EXPECT_EQ(printed.upToFirstOccurrenceOf("\n", false, false), dir.path("whole") + "/walk-dirt-100.wav");
    EXPECT_TRUE(shardsPrinted.startsWith(dir.path("shards") + "/walk-dirt-100.wav\n"));
    // A job array with more tasks than lines: the spare ones have nothing to do, and that is no failure.
    const auto spare = runRenderer({"--batch", manifest.getFullPathName(), "--shard", "40/50", "-o",
                                    dir.path("spare")});
    EXPECT_EQ(spare.exitCode, 0) << spare.output;
    EXPECT_FALSE((dir / "spare").exists());

    // On a terminal (a pseudo-terminal made by script) the progress counts the manifest's clips.
    const juce::File script("/usr/bin/script");
    if (script.existsAsFile())
    {
        juce::StringArray command{rendererProgram().getFullPathName(), "--batch", manifest.getFullPathName(),
                                  "--shard", "0/12", "-o", dir.path("progress")};
        juce::ChildProcess terminal;
        // The order of the redirections matters: stderr is first pointed at the terminal, and only
        // then is stdout discarded. Reversed, both would be discarded and no progress would be
        // seen.
        ASSERT_TRUE(terminal.start(juce::StringArray{script.getFullPathName(), "-qec",
                                                     command.joinIntoString(" ") + " 2>&1 >/dev/null",
                                                     "/dev/null"}));
        const auto shown = terminal.readAllProcessOutput();
        // The 36 lines over 12 shards give 3 clips each, so the total shown is the shard's share.
        EXPECT_TRUE(shown.contains("Rendered 3 of 3")) << shown;
    }
}

TEST_F(DeliveryRun, ABadManifestLineRefusesTheWholeBatchBeforeAnythingIsWritten)
{
    RunFolder dir;
    const auto manifest = dir / "clips.jsonl";
    const auto out = dir / "out";
    struct Case
    {
        const char* line;
        const char* reason;
    };
    for (const auto& c : {Case{R"({"gait": "pace"})", "line 3: \"gait\": "},
                          Case{R"({"seed": 1,})", "line 3: not JSON: column 12: expected a member name"},
                          Case{R"({"set": {"tempo": "fast"}})", "line 3: \"set\": "},
                          Case{R"({"jobs": 4})", "line 3: \"jobs\": unknown member"}})
    {
        SCOPED_TRACE(c.line);
        // The bad line stands third, after a good line and an empty one, so the expected number
        // shows that empty lines are counted. Good lines on both sides of it must not be rendered
        // either.
        manifest.replaceWithText(juce::String("{\"gait\": \"walk\"}\n\n") + c.line + "\n{\"gait\": \"trot\"}\n");
        const auto run = runRenderer({"--batch", manifest.getFullPathName(), "-o", out.getFullPathName()});
        // Faulty manifest content gives exit code 1, while a wrong command line gives 2. In the
        // second case the column counts from 1: the closing brace after the trailing comma is the
        // 12th character.
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.output.contains(manifest.getFullPathName() + ": " + c.reason)) << run.output;
        EXPECT_FALSE(out.exists());
    }
    // A shard that is not I/N with I < N is a usage error.
    for (const auto* shard : {"3/3", "1", "-1/2", "a/b"})
        EXPECT_EQ(runRenderer({"--batch", manifest.getFullPathName(), "--shard", shard}).exitCode, 2) << shard;
    // The manifest still holds the last bad line, which by itself gives exit code 1. The code 2
    // expected above therefore means that the shard argument is judged first.
    EXPECT_FALSE(out.exists());
}

} // namespace
} // namespace clop
