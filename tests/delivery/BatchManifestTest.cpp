/*
 * Feeds JSON Lines text to readManifest and checks the clips, or the one error, that come back. It
 * then passes such clips to clipsOfShard to see how a run divides among machines. The text, the
 * name used in messages and the run seed go in. A clip carries its line in the file, counted from
 * 1, and its index among the clips, counted from 0. The index matters beyond reading: it sets the
 * default seed and decides which shard takes the clip.
 */
#include "delivery/BatchManifest.h"
#include "delivery/BatchShard.h"

#include <gtest/gtest.h>

namespace clop::delivery
{
namespace
{

TEST(BatchManifest, ReadsEveryMemberOfALine)
{
    // Only the lone "\n" literal ends a line here; the last three literals join into one object.
    // Choices may be given as a name or a number, so "trot" becomes 1 while 3 stays 3, and names
    // match in either form, "Heavy horse" or "sport-horse".
    const auto manifest = readManifest(
        R"({"gait": "trot", "surface": "gravel", "character": "Heavy horse", "seed": 40, "variations": 4, "name": "trot_{surface}_{variation:02}"})"
        "\n"
        R"({"gait": 3, "surface": "none", "character": "sport-horse", "mode": "canter-gallop", "format": "mp3-192",)"
        R"( "set": {"tempo": 80.5, "duration": 12}, "saddle": true, "separate": false, "start": true, "stop": true,)"
        R"( "loop": false, "markers": true, "loudness": -23, "limit": true, "true-peak": -1.5, "loop-points": true,)"
        R"( "bext": false, "plan-json": "{gait}-{seed}"})",
        "set.jsonl", 1);
    ASSERT_TRUE(manifest.ok()) << manifest.error;
    ASSERT_EQ(manifest.clips.size(), 2u);

    const auto& first = manifest.clips[0];
    EXPECT_EQ(first.line, 1);
    EXPECT_EQ(first.gait, 1);
    EXPECT_EQ(first.surface, 2);
    EXPECT_EQ(first.character, 3);
    EXPECT_EQ(first.seed, 40);
    EXPECT_EQ(first.variations, 4);
    EXPECT_EQ(first.name, juce::String("trot_{surface}_{variation:02}"));
    // These members test false when the line leaves them out, so no default has been filled in by
    // the reader.
    EXPECT_FALSE(first.mode || first.format || first.loudness || first.limit || first.planJson);

    const auto& second = manifest.clips[1];
    EXPECT_EQ(second.gait, 3);
    EXPECT_EQ(second.surface, -1);
    EXPECT_EQ(second.character, 4);
    EXPECT_EQ(second.mode, 3);
    EXPECT_EQ(second.format, 4);
    // Comparing vectors fixes the order as well as the values: tempo comes before duration, as in
    // the line.
    const std::vector<std::pair<juce::String, double>> dials{{"tempo", 80.5}, {"duration", 12.0}};
    EXPECT_EQ(second.settings, dials);
    // A flag given as false is still listed, which keeps it apart from a flag that was left out.
    const std::vector<std::pair<juce::String, bool>> flags{
        {"saddle", true}, {"separate", false}, {"start", true}, {"stop", true}, {"loop", false}};
    EXPECT_EQ(second.flags, flags);
    EXPECT_EQ(second.markers, true);
    EXPECT_EQ(second.loudness, -23.0);
    EXPECT_EQ(second.limit, true);
    EXPECT_EQ(second.truePeak, -1.5);
    EXPECT_EQ(second.loopPoints, true);
    EXPECT_EQ(second.bext, false);
    EXPECT_EQ(second.planJson, juce::String("{gait}-{seed}"));
}

TEST(BatchManifest, ALineWithoutASeedTakesTheRunSeedPlusItsIndex)
{
    // Blank lines and CRLF ends are not clips and do not move the index; the line numbers stay the file's.
    const auto manifest = readManifest(juce::String::fromUTF8("\xef\xbb\xbf") +
                                           "{\"gait\": \"walk\"}\r\n\r\n{\"seed\": 7}\r\n   \n{}\n",
                                       "m.jsonl", 2147483646);
    ASSERT_TRUE(manifest.ok()) << manifest.error;
    ASSERT_EQ(manifest.clips.size(), 3u);
    // Index 0 adds nothing to the run seed. Index 1 would get 2147483647, but the line's own 7
    // wins. Index 2 reaches 2147483648, which is 2 to the power 31, hence the 0.
    EXPECT_EQ(manifest.clips[0].seed, 2147483646);
    EXPECT_EQ(manifest.clips[1].seed, 7);
    EXPECT_EQ(manifest.clips[2].seed, 0); // index 2: wraps within the 31-bit seeds
    EXPECT_EQ(manifest.clips[2].line, 5);
    EXPECT_EQ(manifest.clips[2].index, 2);
}

TEST(BatchManifest, ABadLineRefusesTheWholeManifestWithItsLineAndReason)
{
    struct Case
    {
        const char* line;
        // A fragment of the message, since the check below uses contains; some cases leave out the
        // allowed range.
        const char* reason;
    };
    for (const auto& c : std::initializer_list<Case>{
             {R"({"gait": "trott"})", R"("gait": unknown "trott")"},
             {R"({"surfce": "gravel"})", R"("surfce": unknown member)"},
             {R"({"seed": -1})", R"("seed": a whole number from 0 to 2147483647)"},
             {R"({"seed": 40.5})", R"("seed": a whole number)"},
             {R"({"seed": 2147483648})", R"("seed": a whole number)"},
             {R"({"seed": "40"})", R"("seed": a whole number)"},
             {R"({"variations": 0})", R"("variations": a whole number from 1 to 9999)"},
             {R"({"loudness": -0.5})", R"("loudness": a number from -70 to -1 LUFS)"},
             {R"({"true-peak": 1})", R"("true-peak": a number from -20 to 0 dBTP)"},
             {R"({"markers": 1})", R"("markers": true or false)"},
             {R"({"set": {"tempoo": 3}})", R"("set": unknown setting "tempoo")"},
             {R"({"set": {"tempo": "fast"}})", R"("set": setting "tempo" needs a number)"},
             {R"({"set": [1]})", R"("set": an object)"},
             {R"({"name": "{gait"})", R"("name": '{' without '}')"},
             {R"({"plan-json": 3})", R"("plan-json": a name template)"},
             {R"(["trot"])", "not a JSON object"},
             {R"({"gait": "trot")", "not JSON"},
             {R"({"gait": "trot"} {"gait": "walk"})", "not JSON"}})
    {
        SCOPED_TRACE(c.line);
        const auto text = juce::String("{\"gait\": \"walk\"}\n\n") + c.line + "\n{\"gait\": \"trot\"}\n";
        const auto manifest = readManifest(text, "batch/set.jsonl", 1);
        EXPECT_FALSE(manifest.ok());
        EXPECT_TRUE(manifest.clips.empty());
        EXPECT_TRUE(manifest.error.startsWith("batch/set.jsonl: line 3: ")) << manifest.error;
        EXPECT_TRUE(manifest.error.contains(c.reason)) << manifest.error;
    }
    // A manifest of blank lines is an error too, and its message has no line number because no
    // single line is at fault.
    EXPECT_EQ(readManifest("\n \n", "empty.jsonl", 1).error,
              "empty.jsonl: holds no clips (one JSON object per line)");
}

TEST(BatchShard, ShardsSplitTheClipsDisjointlyAndWhole)
{
    juce::String text;
    for (int i = 0; i < 10; ++i)
        text << "{}\n";
    const auto clips = readManifest(text, "m", 1).clips;
    std::vector<int> seen(clips.size(), 0);
    // Shard numbers count from 0. With ten clips, 0/3 takes 0, 3, 6 and 9, 1/3 takes 1, 4 and 7,
    // and 2/3 takes 2, 5 and 8.
    for (int index = 0; index < 3; ++index)
        for (const auto& clip : clipsOfShard(clips, *parseShard(juce::String(index) + "/3")))
        {
            EXPECT_EQ(clip.index % 3, index);
            ++seen[(size_t)clip.index];
        }
    // Each count must be exactly 1: a 0 would be a clip no machine renders, a 2 a clip rendered
    // twice.
    EXPECT_EQ(seen, std::vector<int>(clips.size(), 1));
    EXPECT_EQ(clipsOfShard(clips, *parseShard("0/1")).size(), clips.size());
    EXPECT_TRUE(clipsOfShard(clips, *parseShard("11/12")).empty()); // more machines than clips: nothing to do

    // The index must be below the count, and signs, spaces, missing parts and a count as large as
    // 99999 are refused. The result must be tested before it is dereferenced.
    for (const char* bad : {"3/3", "1/0", "-1/3", "1", "1/", "/3", "a/3", " 1/3", "1/3/4", "1/99999"})
        EXPECT_FALSE(parseShard(bad)) << bad;
}

} // namespace
} // namespace clop::delivery
