/*
 * Pins down the preset file format and the rules for reading it back. Presets are saved into a
 * throwaway PresetFolder, or given directly as text, and the outcome's status, settings and sample
 * list are compared with what went in. FakeBank stands in for decoding the built-in samples, and
 * its call record shows when a load asked for them and with which arguments.
 */
#include "presets/PresetFile.h"
#include "settings/ParameterDefaults.h"
#include "settings/ParameterTable.h"
#include "tests/export/FileSizeLimit.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <memory>

namespace clop
{
namespace
{

// A fresh folder removed with its content when the test ends.
struct PresetFolder
{
    // The Uuid gives each instance its own path, so tests running at the same time do not delete
    // each other's files.
    juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getChildFile("clopwright-presets-" + juce::Uuid().toString());
    PresetFolder() { folder.createDirectory(); }
    ~PresetFolder() { folder.deleteRecursively(); }
};

// The audio is one silent channel of ten frames; these tests tell samples apart by name, built-in
// flag or pointer, not by sound.
SamplePtr namedSample(const juce::String& name, bool builtIn)
{
    auto sample = std::make_shared<Sample>();
    sample->name = name;
    sample->builtIn = builtIn;
    sample->audio.setSize(1, 10);
    sample->audio.clear();
    return sample;
}

// Stands in for the sound bank: three built-ins per surface, named after it, and a record of the calls.
struct FakeBank
{
    std::vector<std::pair<int, bool>> calls;
    // When set, the source throws as a bank with an undecodable file would.
    bool fail = false;

    // The returned function captures this, so the bank must outlive every use of it. A call is
    // recorded before the failure is thrown, so failed requests show up in calls too. Surface 2
    // yields s2-1.wav, s2-2.wav and s2-3.wav.
    SurfaceSamplesSource source()
    {
        return [this](int surface, bool normalise)
        {
            calls.emplace_back(surface, normalise);
            if (fail)
                throw std::runtime_error("dirt/01.wav");
            SampleList list;
            for (int i = 1; i <= 3; ++i)
                list.push_back(
                    namedSample("s" + juce::String(surface) + "-" + juce::String(i) + ".wav", true));
            return list;
        };
    }
};

// Keeps the list order, so comparing the result also checks the order of the samples.
juce::StringArray namesOf(const SampleList& list)
{
    juce::StringArray names;
    for (const auto& s : list)
        names.add(s->name);
    return names;
}

TEST(PresetFile, WritesEveryMemberInOrderWithCrLfAndTheClopwrightExtension)
{
    PresetFolder dir;
    auto settings = makeDefaultParameterSet();
    settings.terrain = 0;
    settings.seed = 123456;
    settings.saddle = true;
    settings.values["tempoChangeTime"] = 0.2 + 0.1; // 0.30000000000000004
    // This is -0.6666666666666667, 16 decimals in its shortest exact form, so it has to be rounded
    // to pass the 15-decimal check below.
    settings.values["tempoChange"] = 1.0 / 3.0 - 1.0;
    const SampleList samples{namedSample("s0-1.wav", true), namedSample("kopyto.wav", false)};

    // The given .json extension must be replaced, not kept or extended.
    const auto outcome = savePresetFile(dir.folder.getChildFile("preset.json"), settings, samples);

    ASSERT_EQ(outcome.status, PresetSaveStatus::saved);
    EXPECT_EQ(outcome.file.getFileName(), "preset.clopwright");
    EXPECT_FALSE(dir.folder.getChildFile("preset.json").exists());

    const auto text = outcome.file.loadFileAsString();
    EXPECT_TRUE(text.startsWith("{\r\n"));
    // Once each CR LF pair is taken out, a remaining line feed would be one written without its
    // carriage return.
    EXPECT_FALSE(text.replace("\r\n", "").containsChar('\n'));

    // Member order: the 27 keys in table order, selections, seed, flags, samples.
    juce::StringArray expected;
    for (const auto& [key, spec] : parameterTable())
        expected.add(key);
    expected.addArray({"gait", "terrain", "character", "mode", "format", "seed", "loop", "saddle", "separate",
                       "left", "start", "stop", "normalize", "hm", "hs", "sm", "ss", "samples"});
    const auto parsed = juce::JSON::parse(text);
    const auto& properties = parsed.getDynamicObject()->getProperties();
    // The sizes must match before the loop, which reads the properties by index. They are kept in
    // the order they were parsed, so the index stands for the position in the file.
    ASSERT_EQ(properties.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(properties.getName(i).toString(), expected[i]);

    // 0.30000000000000004 needs 17 decimals, and rounding to 15 leaves 0.3.
    EXPECT_TRUE(text.contains("\"tempoChangeTime\": 0.3,"));
    EXPECT_TRUE(text.contains("\"seed\": 123456,"));
    EXPECT_TRUE(text.contains("\"saddle\": true,"));
    EXPECT_TRUE(parsed["samples"].getArray() != nullptr);
    EXPECT_EQ(parsed["samples"][1].toString(), "kopyto.wav");
    // No number carries more than 15 decimals.
    for (const auto& line : juce::StringArray::fromLines(text))
    {
        // Lines with a .wav name are skipped because their dot is not a decimal point.
        if (line.containsChar('.') && !line.contains(".wav"))
        {
            // Counts what follows the last dot, without the comma that separates members: "0.3,"
            // leaves "3", a length of 1.
            EXPECT_LE(line.fromLastOccurrenceOf(".", false, false).trimCharactersAtEnd(",").length(), 15)
                << line;
        }
    }
}

TEST(PresetFile, SaveReportsAFileThatCannotBeWritten)
{
    PresetFolder dir;
    const auto blocked = dir.folder.getChildFile("p.clopwright");
    // A folder holding a file sits at the target path, so the save can neither write there nor
    // clear the way by removing an empty folder.
    blocked.createDirectory();
    blocked.getChildFile("x").create();

    const auto outcome = savePresetFile(blocked, makeDefaultParameterSet(), {});

    EXPECT_EQ(outcome.status, PresetSaveStatus::failed);
    EXPECT_TRUE(outcome.failureDetail.isNotEmpty());
}

TEST(PresetFile, AFullDiskKeepsTheOldPresetAndReportsTheError)
{
    PresetFolder dir;
    const auto file = dir.folder.getChildFile("p.clopwright");
    ASSERT_TRUE(file.replaceWithText("old preset"));

    PresetSaveOutcome outcome;
    {
        // The inner block ends the limit's lifetime before the checks read the folder again.
        test::FileSizeLimit limit(300); // the preset is far longer
        ASSERT_TRUE(limit.active);
        outcome = savePresetFile(file, makeDefaultParameterSet(), {});
    }

    EXPECT_EQ(outcome.status, PresetSaveStatus::failed);
    // The old content must survive whole, so a save may not truncate the target before the new
    // text is completely written.
    EXPECT_EQ(file.loadFileAsString(), "old preset");
    // The one entry left is the old preset, which shows that the failed save leaves no partial or
    // temporary file behind.
    EXPECT_EQ(dir.folder.findChildFiles(juce::File::findFilesAndDirectories, false, "*").size(), 1);
}

TEST(PresetFile, RoundTripRestoresSettingsAndBuiltInAndImportedSamples)
{
    PresetFolder dir;
    FakeBank bank;
    auto settings = makeDefaultParameterSet();
    settings.terrain = 2;
    settings.gait = 3;
    settings.character = 10;
    settings.mode = 4;
    settings.format = 5;
    // The largest 31-bit seed, which must come back unchanged.
    settings.seed = 2147483647;
    settings.loop = settings.left = settings.normalize = settings.hs = settings.ss = true;
    settings.values["mass"] = 810;
    settings.values["tempoChangeTime"] = 0.7;
    const auto imported = namedSample("kopyto.wav", false);
    const SampleList list{namedSample("s2-1.wav", true), namedSample("s2-3.wav", true), imported};
    const auto file = savePresetFile(dir.folder.getChildFile("p"), settings, list).file;

    const auto loaded = loadPresetFile(file, list, bank.source());

    ASSERT_EQ(loaded.status, PresetLoadStatus::loaded);
    // Exact equality of doubles: 0.7 has few enough decimals to survive being written as text and
    // parsed again.
    EXPECT_EQ(loaded.settings.values, settings.values);
    // Comparing the written text covers the selections, seed, flags and sample names in one step.
    EXPECT_EQ(presetText(loaded.settings, loaded.samples), presetText(settings, list));
    EXPECT_EQ(namesOf(loaded.samples), juce::StringArray({"s2-1.wav", "s2-3.wav", "kopyto.wav"}));
    EXPECT_EQ(loaded.samples[2], imported); // the same imported sample, not a copy
    EXPECT_TRUE(loaded.samples[0]->builtIn);
    // Two built-in names still cost one bank call, as one call delivers the whole surface.
    ASSERT_EQ(bank.calls.size(), 1u);
    EXPECT_EQ(bank.calls[0], std::make_pair(2, true)); // the loaded surface and normalise flag

    // After "Remove all" the built-ins come back from the bank and the imported one is reported missing.
    const auto afterRemoval = loadPresetFile(file, {}, bank.source());
    // A missing sample does not fail the load: the settings and the samples that were found are
    // still delivered, under a status of their own.
    ASSERT_EQ(afterRemoval.status, PresetLoadStatus::loadedSamplesMissing);
    EXPECT_EQ(namesOf(afterRemoval.samples), juce::StringArray({"s2-1.wav", "s2-3.wav"}));
    EXPECT_EQ(afterRemoval.settings.values, settings.values);
}

// One preset text with the checks its outcome must pass. The loop below requires a successful load
// before it runs check, so a check can read the settings directly.
struct ReadCase
{
    const char* name;
    const char* json;
    std::function<void(const PresetLoadOutcome&)> check;
};

TEST(PresetFile, ReadsWithTheClampingTruncationAndDefaultRules)
{
    FakeBank bank;
    const auto defaults = makeDefaultParameterSet();
    // The names probe matching: a built-in, an imported sample, and a second import whose name
    // differs by a suffix.
    const SampleList current{namedSample("s0-1.wav", true), namedSample("take.wav", false),
                             namedSample("take.wav #2", false)};

    const std::vector<ReadCase> cases{
        {"only tempo", R"({"tempo": 60})",
         [&](const PresetLoadOutcome& o)
         {
             EXPECT_EQ(o.settings.values.at("tempo"), 60.0);
             for (const auto& [key, spec] : parameterTable())
             {
                 if (key != "tempo")
                 {
                     EXPECT_EQ(o.settings.values.at(key), spec.defaultValue) << key;
                 }
             }
             EXPECT_EQ(o.settings.gait, 0);
             EXPECT_EQ(o.settings.terrain, 0);
             EXPECT_EQ(o.settings.character, 0);
             EXPECT_EQ(o.settings.seed, 0);
             EXPECT_FALSE(o.settings.loop || o.settings.saddle || o.settings.separate || o.settings.left ||
                          o.settings.start || o.settings.stop || o.settings.normalize || o.settings.hm ||
                          o.settings.hs || o.settings.sm || o.settings.ss);
             EXPECT_TRUE(o.samples.empty());
             // A preset without a samples member asks for nothing, so nothing counts as missing.
             EXPECT_FALSE(o.sampleMissing());
         }},
        {"clamped tempo, unsnapped mass", R"({"tempo": 500, "mass": 1234.5, "body": -3})",
         [&](const PresetLoadOutcome& o)
         {
             EXPECT_EQ(o.settings.values.at("tempo"), 220.0);
             // 1234.5 is inside the range and stays as it is; reading clamps but does not round to
             // a step.
             EXPECT_EQ(o.settings.values.at("mass"), 1234.5);
             EXPECT_EQ(o.settings.values.at("body"), 0.0);
         }},
        {"terrain below range", R"({"tempo": 50, "terrain": -5, "samples": ["s0-1.wav"]})",
         [&](const PresetLoadOutcome& o)
         {
             EXPECT_EQ(o.settings.terrain, -1);
             // The current list does hold s0-1.wav, but as a built-in, and that is no substitute
             // for a built-in of the loaded surface. It is therefore reported missing.
             EXPECT_TRUE(o.samples.empty());
             EXPECT_TRUE(o.sampleMissing());
         }},
        {"integers clamped and truncated",
         R"({"tempo": 50, "gait": 2.9, "terrain": 40, "character": -1.7, "mode": 9, "format": 4.99,
             "seed": -12.8})",
         [&](const PresetLoadOutcome& o)
         {
             // Fractions are cut toward zero and the result is then held in range: 2.9 gives 2,
             // 4.99 gives 4, and -1.7 gives -1, which ends at 0.
             EXPECT_EQ(o.settings.gait, 2);
             EXPECT_EQ(o.settings.terrain, 8);
             EXPECT_EQ(o.settings.character, 0);
             EXPECT_EQ(o.settings.mode, 5);
             EXPECT_EQ(o.settings.format, 4);
             // -12.8 is cut to -12, and 2147483648 - 12 = 2147483636.
             EXPECT_EQ(o.settings.seed, 2147483636); // -12 in the engine's 31 bits
         }},
        {"duplicate and case-different names",
         R"({"tempo": 50, "terrain": 0, "samples": ["s0-2.wav", "s0-2.wav", "TAKE.WAV", "take.wav #2"]})",
         [&](const PresetLoadOutcome& o)
         {
             // The repeated s0-2.wav is taken once. TAKE.WAV does not match take.wav because case
             // counts, and that one miss sets the missing flag.
             EXPECT_EQ(namesOf(o.samples), juce::StringArray({"s0-2.wav", "take.wav #2"}));
             EXPECT_TRUE(o.sampleMissing());
         }},
        {"samples not an array", R"({"tempo": 50, "terrain": 1, "samples": "s1-1.wav"})",
         [&](const PresetLoadOutcome& o)
         {
             // A samples member that is not an array is treated as if it were absent, not as a
             // missing sample.
             EXPECT_TRUE(o.samples.empty());
             EXPECT_FALSE(o.sampleMissing());
         }},
        {"wrong types and unknown members",
         R"({"tempo": "90", "mass": [1, 2], "jitter": null, "energy": true, "loop": "yes", "saddle": 1,
             "hm": 0, "unknown": {"deep": [1]}, "speed": 1e400, "strideLength": -1e400})",
         [&](const PresetLoadOutcome& o)
         {
             EXPECT_EQ(o.settings.values.at("tempo"), 90.0);
             EXPECT_EQ(o.settings.values.at("mass"), 100.0);
             EXPECT_EQ(o.settings.values.at("jitter"), 0.0);
             EXPECT_EQ(o.settings.values.at("energy"), 5.0);
             // 1e400 and -1e400 overflow a double, yet what reaches the settings is finite: 240
             // for speed and 40 for strideLength.
             EXPECT_EQ(o.settings.values.at("speed"), 240.0);
             EXPECT_EQ(o.settings.values.at("strideLength"), 40.0);
             // Flags accept other types: the string "yes" and the number 1 set one, the number 0
             // clears it.
             EXPECT_TRUE(o.settings.loop);
             EXPECT_TRUE(o.settings.saddle);
             EXPECT_FALSE(o.settings.hm);
             // The unknown member must not add an entry to the values.
             EXPECT_EQ(o.settings.values.size(), defaults.values.size());
         }},
        {"seed beyond 32 bits saturates, then keeps 31 bits", R"({"tempo": 50, "seed": 1e12})",
         [&](const PresetLoadOutcome& o) { EXPECT_EQ(o.settings.seed, 2147483647); }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto outcome = readPreset(juce::String::fromUTF8(c.json), current, bank.source());
        ASSERT_TRUE(outcome.loaded());
        c.check(outcome);
    }
}

TEST(PresetFile, RejectsAnythingButAnObjectWithTempoAndSaysWhich)
{
    PresetFolder dir;
    FakeBank bank;
    // Two refusals are kept apart. Text that parses but is not an object with a tempo is
    // notPreset; text that does not parse, such as the object without its closing brace, is
    // notJson.
    const struct
    {
        const char* text;
        PresetLoadStatus status;
    } cases[] = {
        {"[{\"tempo\": 60}]", PresetLoadStatus::notPreset},
        {"{\"mass\": 500}", PresetLoadStatus::notPreset},
        {"\"tempo\"", PresetLoadStatus::notPreset},
        {"60", PresetLoadStatus::notPreset},
        {"", PresetLoadStatus::notJson},
        {"not json", PresetLoadStatus::notJson},
        {"{\"tempo\": 60", PresetLoadStatus::notJson},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        const auto outcome = readPreset(c.text, {}, bank.source());
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_FALSE(outcome.loaded());
        EXPECT_TRUE(outcome.failureDetail.isNotEmpty());
        EXPECT_TRUE(outcome.samples.empty());
    }

    const auto missingFile = loadPresetFile(dir.folder.getChildFile("none.clopwright"), {}, bank.source());
    EXPECT_EQ(missingFile.status, PresetLoadStatus::unreadable);
    // The same bank served all the rejected texts and the missing file, so its empty record covers
    // each of them.
    EXPECT_TRUE(bank.calls.empty()); // nothing was decoded for a rejected file
}

TEST(PresetFile, BuiltInsThatCannotBeDecodedFailTheWholeLoad)
{
    FakeBank bank;
    bank.fail = true;
    const auto outcome =
        readPreset(R"({"tempo": 60, "terrain": 3})", {namedSample("a.wav", false)}, bank.source());
    // The preset names no samples, yet terrain 3 still has the bank called. Its exception must
    // come back as a status instead of leaving readPreset.
    EXPECT_EQ(outcome.status, PresetLoadStatus::samplesUnavailable);
}

} // namespace
} // namespace clop
