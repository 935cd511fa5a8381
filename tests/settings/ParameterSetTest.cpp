/*
 * Checks the settings code against numbers written out by hand: the parameter table, the default
 * set, character presets, section resets, gait and transition choices, flags, seeds, dial snapping
 * and duration text. The operation tests start from makeDefaultParameterSet(), call an operation,
 * and look at the values it left behind and often at the ParameterChange it returned. Character 1
 * is the default preset and 10 stands for Custom, so a move from 1 to 10 shows that an edit left
 * the preset.
 */
#include "settings/DurationText.h"
#include "settings/ParameterDefaults.h"
#include "settings/ParameterLists.h"
#include "settings/ParameterOps.h"
#include "settings/ParameterTable.h"
#include "tests/settings/ExpectedParameterTable.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <thread>
#include <vector>

namespace clop
{
namespace
{

TEST(ParameterTable, HoldsTheTwentySevenSettingsInCodePointOrder)
{
    const auto& table = parameterTable();
    // Both lists are walked in step, so the sizes have to agree first or `row` could run past the
    // end.
    ASSERT_EQ(table.size(), test::expectedParameters.size());
    auto row = table.begin();
    for (const auto& expected : test::expectedParameters)
    {
        ASSERT_EQ(row->first, expected.key);
        const auto& spec = row->second;
        EXPECT_EQ(spec.key, expected.key);
        EXPECT_EQ(spec.minimum, expected.minimum) << expected.key;
        EXPECT_EQ(spec.maximum, expected.maximum) << expected.key;
        EXPECT_EQ(spec.step, expected.step) << expected.key;
        EXPECT_EQ(spec.defaultValue, expected.defaultValue) << expected.key;
        ++row;
    }
    EXPECT_EQ(labelledDialKeys().size(), 22u);
    EXPECT_TRUE(dialLabel("tempo", false).isEmpty());
    EXPECT_EQ(dialLabel("body", true), juce::String::fromUTF8("Ciężar uderzenia"));
    EXPECT_EQ(dialLabel("sampleVariant", false), "Variation");
}

TEST(ParameterSet, DefaultsMatchTheTableAndTheRealisticPreset)
{
    const auto set = makeDefaultParameterSet();
    EXPECT_EQ(set.terrain, -1);
    EXPECT_EQ(set.character, 1);
    EXPECT_EQ(set.gait, 0);
    EXPECT_EQ(set.mode, 0);
    EXPECT_EQ(set.format, 0);
    // The seed is drawn at random, so only its sign can be checked.
    EXPECT_GE(set.seed, 0);
    for (bool flag : {set.loop, set.saddle, set.separate, set.left, set.start, set.stop, set.normalize,
                      set.hm, set.sm, set.hs, set.ss})
        EXPECT_FALSE(flag);
    ASSERT_EQ(set.values.size(), 27u);
    for (const auto& expected : test::expectedParameters)
        EXPECT_EQ(set.value(expected.key), expected.defaultValue) << expected.key;
    // The same numbers live in the table and in preset 1; a change to just one of them fails here.
    for (const auto& [key, value] : characterPresets()[1])
        EXPECT_EQ(set.value(key), value) << key;
    // Reading an unknown key throws, whereas setParameterValue() ignores one and returns none.
    EXPECT_THROW(set.value("nope"), std::out_of_range);
}

TEST(ParameterSet, EveryPresetHoldsTheSameFourteenKeys)
{
    // With the same keys in every preset, applying one overwrites what another set and leaves no
    // stray values behind.
    for (const auto& preset : characterPresets())
    {
        ASSERT_EQ(preset.size(), 14u);
        for (const auto& [key, value] : preset)
            EXPECT_TRUE(isCharacterKey(key)) << key;
    }
    for (const char* key : {"tempo", "duration", "energy", "panStrength", "hoofVolume", "transitionAt"})
        EXPECT_FALSE(isCharacterKey(key)) << key;
}

TEST(ParameterOps, CharacterPresetTouchesOnlyItsKeys)
{
    auto set = makeDefaultParameterSet();
    // These three differ from their defaults of 58, 45 and 0, so a preset that wrote to them would
    // be noticed.
    set.values["energy"] = 99;
    set.values["tempo"] = 61;
    set.values["panStrength"] = 40;
    EXPECT_EQ(applyCharacter(set, 3), ParameterChange::render);
    EXPECT_EQ(set.character, 3);
    EXPECT_EQ(set.value("mass"), 800);
    EXPECT_EQ(set.value("volJitter"), 15);
    EXPECT_EQ(set.value("energy"), 99);
    EXPECT_EQ(set.value("tempo"), 61);
    EXPECT_EQ(set.value("panStrength"), 40);

    const auto before = set.values;
    EXPECT_EQ(applyCharacter(set, 10), ParameterChange::none); // Custom cannot be applied
    EXPECT_EQ(applyCharacter(set, -1), ParameterChange::none); // nothing selected
    EXPECT_EQ(set.character, 3);
    EXPECT_EQ(set.values, before);
}

TEST(ParameterOps, OnlyCharacterKeysSwitchToCustom)
{
    struct Case
    {
        const char* key;
        int expectedCharacter;
    };
    for (const auto& c : {Case{"jitter", 10}, Case{"mass", 10}, Case{"energy", 1}, Case{"tempo", 1},
                          Case{"panStrength", 1}, Case{"hoofVolume", 1}, Case{"masterVolume", 1}})
    {
        auto set = makeDefaultParameterSet();
        // The value is stored as given: 12 is below the minimum of 100 for mass and above the
        // maximum of 6 for hoofVolume. Keeping to the range is the job of snapToDialGrid().
        EXPECT_EQ(setParameterValue(set, c.key, 12), ParameterChange::render);
        EXPECT_EQ(set.value(c.key), 12);
        EXPECT_EQ(set.character, c.expectedCharacter) << c.key;
    }
    auto set = makeDefaultParameterSet();
    EXPECT_EQ(setParameterValue(set, "unknown", 1), ParameterChange::none);
    EXPECT_EQ(set.values.size(), 27u);
}

TEST(ParameterOps, SectionResetRestoresDefaultsAndShowsCustom)
{
    auto set = makeDefaultParameterSet();
    // Writing to the map directly leaves the character at 1, so the 10 below comes from the reset.
    for (const char* key :
         {"speed", "strideLength", "cycleCorrelation", "dissociation", "suspension", "cycleStability"})
        set.values[key] = 50;
    set.values["energy"] = 150;
    resetSection(set, sectionKeys(1));
    EXPECT_EQ(set.value("speed"), 100);
    EXPECT_EQ(set.value("strideLength"), 100);
    EXPECT_EQ(set.value("cycleCorrelation"), 84);
    EXPECT_EQ(set.value("dissociation"), 6);
    EXPECT_EQ(set.value("suspension"), 0);
    EXPECT_EQ(set.value("cycleStability"), 88);
    EXPECT_EQ(set.value("energy"), 150);
    EXPECT_EQ(set.character, 10); // even though every value now matches Realistic
    EXPECT_TRUE(sectionKeys(6).isEmpty());
    EXPECT_TRUE(sectionKeys(7).isEmpty());
}

TEST(ParameterOps, GaitAndTransitionModeSelection)
{
    auto set = makeDefaultParameterSet();
    // A transition mode is set first to show that choosing a gait clears it.
    set.mode = 4;
    selectGait(set, 2);
    EXPECT_EQ(set.gait, 2);
    EXPECT_EQ(set.mode, 0);
    EXPECT_EQ(set.value("tempo"), 94);

    struct Case
    {
        int mode, gait, tempo;
    };
    // Each mode brings a gait and its tempo: mode 3 gives gait 2 at 94, as selectGait() does
    // above. Starting from gait 3 at 130 means both have to change.
    for (const auto& c : {Case{1, 0, 45}, Case{2, 1, 76}, Case{3, 2, 94}, Case{4, 0, 45}, Case{5, 0, 45}})
    {
        auto s = makeDefaultParameterSet();
        s.gait = 3;
        s.values["tempo"] = 130;
        selectTransitionMode(s, c.mode);
        EXPECT_EQ(s.mode, c.mode);
        EXPECT_EQ(s.gait, c.gait) << c.mode;
        EXPECT_EQ(s.value("tempo"), c.tempo) << c.mode;
    }

    // Mode 0 keeps the gait and tempo in force, yet still asks for a render.
    set.gait = 3;
    set.values["tempo"] = 130;
    EXPECT_EQ(selectTransitionMode(set, 0), ParameterChange::render);
    EXPECT_EQ(set.gait, 3);
    EXPECT_EQ(set.value("tempo"), 130);
    selectTransitionMode(set, -1); // nothing selected reads as None
    EXPECT_EQ(set.mode, 0);
    EXPECT_EQ(set.gait, 3);
}

TEST(ParameterOps, SwitchingTheSaddleOffClearsItsDependants)
{
    auto set = makeDefaultParameterSet();
    set.saddle = set.separate = set.ss = set.sm = set.hs = set.hm = true;
    EXPECT_EQ(toggleFlag(set, ParameterFlag::saddle), ParameterChange::render);
    EXPECT_FALSE(set.saddle);
    EXPECT_FALSE(set.separate);
    EXPECT_FALSE(set.ss);
    EXPECT_FALSE(set.sm);
    EXPECT_TRUE(set.hs);
    EXPECT_TRUE(set.hm);
    toggleFlag(set, ParameterFlag::saddle);
    EXPECT_TRUE(set.saddle);
    EXPECT_FALSE(set.separate); // nothing is restored

    EXPECT_EQ(toggleFlag(set, ParameterFlag::separate), ParameterChange::refreshOnly);
    EXPECT_EQ(toggleFlag(set, ParameterFlag::normalize), ParameterChange::refreshOnly);
    EXPECT_EQ(toggleFlag(set, ParameterFlag::loop), ParameterChange::render);
    EXPECT_TRUE(set.loop);
}

TEST(ParameterOps, SeedsAreNonNegativeAndRerolled)
{
    auto set = makeDefaultParameterSet();
    juce::Random generator;
    std::set<int> seeds;
    for (int i = 0; i < 200; ++i)
    {
        rerollSeed(set, generator);
        EXPECT_GE(set.seed, 0);
        seeds.insert(set.seed);
    }
    // Among 200 draws from 31 bits a repeat is very rare, so the margin of nine is ample and a
    // stuck generator still fails.
    EXPECT_GT(seeds.size(), 190u);

    // Reroll draws from the generator it is handed, not from a shared one.
    juce::Random first(42), second(42);
    rerollSeed(set, first);
    // The mask clears the sign bit, so a draw of -1 becomes 2147483647. Equal generator seeds give
    // equal draws, which also shows that one reroll takes the first number.
    EXPECT_EQ(set.seed, second.nextInt() & 0x7fffffff);
}

// Fresh Parameter sets are made on several threads at once (batch workers): each thread draws from its own
// generator, so this is race-free under ThreadSanitizer.
TEST(ParameterOps, FreshSeedsOnSeveralThreadsAtOnce)
{
    std::array<std::set<int>, 4> seen;
    std::vector<std::thread> threads;
    // Each thread fills a set of its own, so no lock is needed; the sets are read only after the
    // joins.
    for (auto& seeds : seen)
        threads.emplace_back(
            [&seeds]
            {
                for (int i = 0; i < 500; ++i)
                    seeds.insert(makeDefaultParameterSet().seed);
            });
    for (auto& t : threads)
        t.join();
    for (const auto& seeds : seen)
    {
        EXPECT_GT(seeds.size(), 490u);
        EXPECT_GE(*seeds.begin(), 0);
    }
}

TEST(DialGrid, SnapsToTheStepGridInsideTheRange)
{
    const auto& table = parameterTable();
    struct Case
    {
        const char* key;
        double requested, expected;
    };
    // A request is rounded to the nearest step and held in range: with a step of 0.5, 7.3 is 14.6
    // steps, rounds to 15 and gives 7.5, while a mass of 99 rises to 100. The tolerance covers
    // steps such as 0.1 that have no exact binary form.
    for (const auto& c : {Case{"mass", 1234.5, 1230}, Case{"mass", 1236, 1240}, Case{"mass", 99, 100},
                          Case{"mass", 5000, 1500}, Case{"tempoChangeTime", 0.26, 0.3},
                          Case{"tempoChangeTime", 0.1, 0.2}, Case{"tempo", 500, 220}, Case{"duration", 1, 2},
                          Case{"transitionAt", 7.3, 7.5}, Case{"tempoChange", -100, -85}})
        EXPECT_NEAR(snapToDialGrid(table.at(c.key), c.requested), c.expected, 1e-9)
            << c.key << " " << c.requested;
}

TEST(DurationText, FormatsAndParsesBothWays)
{
    EXPECT_EQ(formatDuration(2), "00:02.00");
    EXPECT_EQ(formatDuration(8), "00:08.00");
    EXPECT_EQ(formatDuration(30), "00:30.00");
    EXPECT_EQ(formatDuration(7.25), "00:07.25");
    EXPECT_EQ(formatDuration(75.5), "01:15.50");

    struct Case
    {
        const char* text;
        double seconds;
    };
    // Only the part after the colon counts, so "1:05" reads as 5 and not 65. A comma serves as
    // decimal point, trailing letters are ignored and text without a number gives 0.
    for (const auto& c :
         {Case{"0:07,25", 7.25}, Case{"1:05", 5}, Case{"1:01", 1}, Case{"00:12.5", 12.5}, Case{"12.5", 12.5},
          Case{"abc", 0}, Case{"", 0}, Case{"00:08.00", 8}, Case{"9s", 9}})
        EXPECT_DOUBLE_EQ(parseDuration(juce::String::fromUTF8(c.text)), c.seconds) << c.text;
    // 1 second lies below the minimum of 2, so the grid raises it.
    EXPECT_EQ(snapToDialGrid(parameterTable().at("duration"), parseDuration("1:01")), 2);
}

} // namespace
} // namespace clop
