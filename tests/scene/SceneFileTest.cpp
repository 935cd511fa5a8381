/*
 * Checks how scene text becomes riders with complete settings, and how a bad file is refused with
 * a message saying where and why. readText parses text straight from memory, while the tests of
 * presets, file size and file type write real files to a scratch folder and go through
 * readSceneFile. goodScene is the common base: one test reads its values back, and another changes
 * it in one place per case and expects a refusal. The last test ties the example scene to the
 * README.
 */
#include "presets/PresetFile.h"
#include "scene/SceneFile.h"
#include "settings/ParameterDefaults.h"
#include "tests/export/ExportTestSupport.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <sys/stat.h>

namespace clop::scene
{
namespace
{

using test::ScratchFolder;

// A good scene, and the same with one member changed: each change alone refuses the whole file.
const char* const goodScene = R"({"seed": 9, "room": "street", "riders": [
  {"gait": "gallop", "character": "Heavy horse", "saddle": true, "set": {"duration": 6}, "offset": 1, "gain": -3,
   "path": [{"at": 0, "surface": "dirt"}, {"at": 5, "surface": "wood"}],
   "position": [{"at": 0, "azimuth": -80, "distance": 40}, {"at": 5, "azimuth": 0, "distance": 3}],
   "doppler": true},
  {"gait": "trot", "surface": "gravel", "seed": 40}
]})";

// The name passed here stands in front of every error text, which is why the tests below look for
// "s.clopscene: ".
SceneReadResult readText(const juce::String& text)
{
    return readScene(text, "s.clopscene", juce::File::getCurrentWorkingDirectory());
}

TEST(SceneFile, ReadsRidersWithTheirOwnSeedsPathsAndPositions)
{
    const auto read = readText(goodScene);
    ASSERT_TRUE(read.ok()) << read.error;
    const auto& scene = *read.scene;
    EXPECT_EQ(scene.room, Room::street);
    // Stops the test before riders[1] is indexed in a list that might be shorter.
    ASSERT_EQ(scene.riders.size(), 2u);

    const auto& first = scene.riders[0];
    EXPECT_EQ(first.settings.seed, 9); // the scene's seed plus its index
    // The names in the text become the numbers the settings use: gallop is 3, and among the
    // surfaces dirt is 0, gravel 2 and wood 8.
    EXPECT_EQ(first.settings.gait, 3);
    EXPECT_TRUE(first.settings.saddle);
    EXPECT_EQ(first.settings.value("duration"), 6.0);
    EXPECT_EQ(first.offset, 1.0);
    EXPECT_EQ(first.gainDb, -3.0);
    EXPECT_TRUE(first.doppler);
    ASSERT_EQ(first.path.size(), 2u);
    EXPECT_EQ(first.path[1].surface, 8);
    EXPECT_EQ(first.settings.terrain, 0); // the path's first surface
    ASSERT_EQ(first.position.size(), 2u);
    EXPECT_EQ(first.position[0].azimuth, -80.0);

    // A rider without a path stays on its surface, in front at 1 m, with the seed it names.
    const auto& second = scene.riders[1];
    EXPECT_EQ(second.settings.seed, 40);
    // The surface alone becomes a path of one segment, and the missing position becomes a single
    // point, so neither list is empty for such a rider.
    ASSERT_EQ(second.path.size(), 1u);
    EXPECT_EQ(second.path[0].surface, 2);
    ASSERT_EQ(second.position.size(), 1u);
    EXPECT_EQ(second.position[0].azimuth, 0.0);
    EXPECT_EQ(second.position[0].distance, 1.0);
    EXPECT_FALSE(second.doppler);

    // Without a seed of the scene's own, riders count from 1.
    const auto defaults = readText(R"({"riders": [{}, {}]})");
    ASSERT_TRUE(defaults.ok()) << defaults.error;
    // An empty rider object is valid and gets its values from the defaults. The first index is 0,
    // so counting from 1 gives the seeds 1 and 2.
    EXPECT_EQ(defaults.scene->riders[0].settings.seed, 1);
    EXPECT_EQ(defaults.scene->riders[1].settings.seed, 2);
    EXPECT_EQ(defaults.scene->room, Room::none);
}

TEST(SceneFile, APresetRiderStartsFromThePresetBesideTheScene)
{
    ScratchFolder dir;
    auto settings = makeDefaultParameterSet();
    settings.values["tempo"] = 77.0;
    settings.terrain = 6;
    // A seed unlike the scene's 3, so that the last check can tell which of the two won.
    settings.seed = 555;
    (dir / "slow.clopwright").replaceWithText(presetText(settings, {}));
    (dir / "s.clopscene").replaceWithText(R"({"seed": 3, "riders": [{"preset": "slow.clopwright"}]})");

    const auto read = readSceneFile(dir / "s.clopscene");
    ASSERT_TRUE(read.ok()) << read.error;
    const auto& rider = read.scene->riders[0];
    EXPECT_EQ(rider.settings.value("tempo"), 77.0);
    // The preset's terrain becomes the rider's path, just as a surface named in the scene would.
    EXPECT_EQ(rider.path[0].surface, 6);
    EXPECT_EQ(rider.settings.seed, 3); // riders sharing a preset still do not march in step
}

TEST(SceneFile, EveryWrongMemberRefusesTheWholeFileWithWhereAndWhy)
{
    struct Case
    {
        // The replacement changes every occurrence, so this text must be long enough to match a
        // single place in goodScene. {"at": 5 alone would change both the path and the position,
        // and so the message might come from the wrong one.
        const char* from;
        const char* to;
        // A fragment of the message, found anywhere in it. It should include the place, such as
        // riders[0].path[1], so that a refusal for some other reason does not pass.
        const char* reason;
    };
    const Case cases[] = {
        {"\"seed\": 9", "\"seed\": -1", "seed: a whole number"},
        {"\"seed\": 9", "\"seed\": 9.5", "seed: a whole number"},
        {"\"street\"", "\"cave\"", "room: unknown room \"cave\""},
        {"\"room\"", "\"rooms\"", "scene.rooms: unknown member"},
        {"\"gallop\"", "\"lope\"", "riders[0]: \"gait\": unknown \"lope\""},
        {"\"Heavy horse\"", "\"Bulky\"", "riders[0]: \"character\": unknown"},
        {"{\"duration\": 6}", "{\"duration\": \"long\"}", "riders[0]: \"set\": setting \"duration\" needs a number"},
        {"\"saddle\": true", "\"saddle\": 1", "riders[0]: \"saddle\": true or false"},
        {"\"saddle\": true", "\"loop\": true", "riders[0].loop: not a rider's option"},
        {"\"saddle\": true", "\"variations\": 2", "riders[0].variations: not a rider's option"},
        {"\"offset\": 1", "\"offset\": -1", "riders[0].offset: a number from 0 to 300 s"},
        {"\"gain\": -3", "\"gain\": 30", "riders[0].gain: a number from -100 to 24 dB"},
        {"\"doppler\": true", "\"doppler\": \"yes\"", "riders[0].doppler: true or false"},
        {"\"surface\": \"wood\"", "\"surface\": \"lava\"", "riders[0].path[1].surface: unknown surface \"lava\""},
        {"{\"at\": 5, \"surface\"", "{\"at\": 0, \"surface\"", "riders[0].path[1].at: later than"},
        {"{\"at\": 5, \"surface\": \"wood\"}", "{\"at\": 5}", "riders[0].path[1]: needs both"},
        {"\"azimuth\": -80", "\"azimuth\": -91", "riders[0].position[0].azimuth: a number from -90 to 90"},
        {"\"distance\": 40", "\"distance\": 0.4", "riders[0].position[0].distance: a number from 0.5 to 200 m"},
        {"\"distance\": 3", "\"distance\": 201", "riders[0].position[1].distance: a number from 0.5 to 200 m"},
        {"{\"at\": 5, \"azimuth\"", "{\"at\": -5, \"azimuth\"", "riders[0].position[1].at: a number from 0"},
        {"\"distance\": 3}", "\"distance\": 3, \"height\": 2}", "riders[0].position[1].height: unknown member"},
        {"\"position\": [", "\"where\": [", "riders[0]: \"where\": unknown member"},
        {"\"trot\", \"surface\": \"gravel\"", "\"trot\", \"surface\": \"none\"", "riders[1]: needs a surface"},
        {"\"seed\": 40", "\"seed\": 40, \"preset\": \"missing.clopwright\"", "riders[1].preset: "},
        {"\"gait\": \"gallop\",", "\"gait\": \"gallop\", \"surface\": \"mud\",", "riders[0].surface: give either"},
        {"\"seed\": 40}", "\"seed\": 40},", "not JSON: line 7, column 1"},
    };
    for (const auto& c : cases)
    {
        const juce::String text = juce::String(goodScene).replace(c.from, c.to);
        // If goodScene is edited and a case no longer matches, its text would stay valid. This
        // names the stale case instead of reporting a scene that was wrongly accepted.
        ASSERT_NE(text, juce::String(goodScene)) << c.from;
        const auto read = readText(text);
        EXPECT_FALSE(read.ok()) << c.to;
        EXPECT_TRUE(read.error.startsWith("s.clopscene: ")) << read.error;
        EXPECT_TRUE(read.error.contains(c.reason)) << c.to << " gave: " << read.error;
    }

    // These are wrong in their structure: a root that is not an object, no riders or none in the
    // list, a rider that is a number, text after the end, a position that is not a list and an
    // empty path. Only the file name in the message is checked.
    for (const char* text : {"[]", "{}", R"({"riders": []})", R"({"riders": [3]})", R"({"riders": [{}]} x)",
                             R"({"riders": [{"position": {"at": 0}}]})", R"({"riders": [{"path": []}]})"})
    {
        const auto read = readText(text);
        EXPECT_FALSE(read.ok()) << text;
        EXPECT_TRUE(read.error.startsWith("s.clopscene: ")) << read.error;
    }
}

TEST(SceneFile, OnlySmallRegularFilesAreReadAndAFifoNeverBlocks)
{
    ScratchFolder dir;
    const auto at = [&](const char* name) { return dir / name; };
    // Padding with spaces keeps the JSON valid, so size is the only thing that differs between the
    // two files. Exactly 1048576 bytes are accepted, one more is refused.
    at("limit.clopscene").replaceWithText(juce::String(R"({"riders": [{}]})").paddedRight(' ', 1024 * 1024));
    at("over.clopscene").replaceWithText(juce::String(R"({"riders": [{}]})").paddedRight(' ', 1024 * 1024 + 1));
    // Opening a FIFO for reading normally waits until something opens it for writing. Nothing does
    // here, so a reader that opened it in the plain way would hang the test rather than fail it.
    ASSERT_EQ(mkfifo(at("fifo.clopscene").getFullPathName().toRawUTF8(), 0600), 0);

    EXPECT_TRUE(readSceneFile(at("limit.clopscene")).ok());
    const auto over = readSceneFile(at("over.clopscene"));
    EXPECT_FALSE(over.ok());
    EXPECT_EQ(over.error, at("over.clopscene").getFullPathName() + ": larger than 1 MiB");
    const auto fifo = readSceneFile(at("fifo.clopscene"));
    EXPECT_FALSE(fifo.ok());
    EXPECT_EQ(fifo.error, at("fifo.clopscene").getFullPathName() + ": not a regular file");
    EXPECT_FALSE(readSceneFile(at("missing.clopscene")).ok());
    // The folder itself exists but is no file, so it must be refused like the missing one.
    EXPECT_FALSE(readSceneFile(dir.folder).ok());
}

// Guards two things at once: the example must stay readable by the present parser, and it must
// match the README line for line. Whoever edits the scene file has to make the same edit in the
// README.
TEST(SceneFile, TheReadmeSceneIsValidAndIsTheOneTheReadmeShows)
{
    const juce::File source(CLOPWRIGHT_SOURCE_DIR);
    const auto file = source.getChildFile("tests/scene/ReadmeScene.clopscene");
    const auto read = readSceneFile(file);
    ASSERT_TRUE(read.ok()) << read.error;
    EXPECT_EQ(read.scene->riders.size(), 3u);

    // The README shows it indented as a code block.
    juce::StringArray shown;
    // trimEnd drops the final line break, which would otherwise add an empty line to the text
    // looked for. Empty lines get no indent, so the README must not have trailing spaces there.
    for (const auto& line : juce::StringArray::fromLines(file.loadFileAsString().trimEnd()))
        shown.add(line.isEmpty() ? line : "      " + line);
    // The lines must follow one another in the README exactly as joined here, with the same six
    // spaces of indent and plain \n line ends.
    EXPECT_TRUE(source.getChildFile("README.md").loadFileAsString().contains(shown.joinIntoString("\n")));
}

} // namespace
} // namespace clop::scene
