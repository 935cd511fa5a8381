/*
 * Expands file name templates and checks the names or refusals, then checks that planned outputs
 * do not share a file. Fields come either from a hand-made NameFields or from a clip's settings
 * through nameFieldsOf. nameTemplateError gives the reason a template is refused, and
 * expandNameTemplate then yields an empty name. nameCollision works one step later, on full paths
 * grouped by the clip that writes them.
 */
#include "delivery/NameTemplate.h"
#include "delivery/NameCollisions.h"

#include <gtest/gtest.h>

namespace clop::delivery
{
namespace
{

// The order is gait, surface, character, mode, seed, variation, duration; the cases below rely on
// it.
const NameFields trot{"trot", "gravel", "Light horse", "canter-gallop", 998, 3, 8.0};

TEST(NameTemplate, FillsFieldsWithWidthsAndEscapes)
{
    struct Case
    {
        const char* pattern;
        NameFields fields;
        const char* name;
    };
    // Edge values: the largest 31-bit seed, and a duration whose rounding carries, 299.96 to
    // 300.0. That is already five characters, so a width of 5 adds no zero.
    const NameFields long_{"gallop", "none", "Cinematic", "none", 2147483647, 12, 299.96};
    // Padding uses zeros for text fields as well, so "trot" at width 6 becomes "00trot". Spaces
    // inside a field turn into hyphens, while literal text keeps its spaces and capitals.
    for (const auto& c : std::initializer_list<Case>{
             {"{gait}_{surface}_{character}_{mode}", trot, "trot_gravel_light-horse_canter-gallop"},
             {"{seed:06}-{variation:03}", trot, "000998-003"},
             {"{seed:6}", trot, "000998"},       // the leading zero of the width is optional
             {"{seed:02}", long_, "2147483647"}, // a width never cuts
             {"{duration}s", trot, "8.0s"},
             {"{duration:05}", long_, "300.0"},       // one decimal, rounded
             {"take {{{seed}}}", trot, "take {998}"}, // doubled braces are literal
             {"Trot {gait}", trot, "Trot trot"},      // only the fields are lowered
             {"{gait:6}", trot, "00trot"}})
    {
        SCOPED_TRACE(c.pattern);
        const auto expanded = expandNameTemplate(c.pattern, c.fields);
        EXPECT_EQ(expanded.error, "");
        EXPECT_EQ(expanded.name, c.name);
    }
}

TEST(NameTemplate, TakesItsFieldsFromTheClipsSettings)
{
    ParameterSet settings;
    settings.values["duration"] = 12.25;
    settings.gait = 2;
    // A terrain of -1 stands for no surface and is written as "none".
    settings.terrain = -1;
    settings.character = 2;
    settings.mode = 3;
    settings.seed = 42;
    // The variation is not part of the settings, so it is passed separately as 7. The duration
    // 12.25 lies exactly between two one-decimal values and comes out as 12.2.
    EXPECT_EQ(expandNameTemplate("{gait}_{surface}_{character}_{mode}_{seed:04}_{variation:02}_{duration}",
                                 nameFieldsOf(settings, 7))
                  .name,
              "canter_none_light-horse_canter-gallop_0042_07_12.2");
}

TEST(NameTemplate, RefusesWhatCannotBeAFileName)
{
    struct Case
    {
        const char* pattern;
        const char* reason;
    };
    // Field names are case-sensitive, and a width must be a positive number below 33. An empty
    // template and ".." are refused because neither names a file.
    for (const auto& c : std::initializer_list<Case>{{"{gait", "'{' without '}'"},
                                                     {"gait}", "'}' without '{'"},
                                                     {"{speed}", "unknown field {speed}"},
                                                     {"{Seed}", "unknown field {Seed}"},
                                                     {"{seed:}", "width"},
                                                     {"{seed:x}", "width"},
                                                     {"{seed:-3}", "width"},
                                                     {"{seed:33}", "width"},
                                                     {"{seed:0}", "width"},
                                                     {"{gait}/{seed}", "'/'"},
                                                     {"", "no file name"},
                                                     {"..", "no file name"}})
    {
        SCOPED_TRACE(c.pattern);
        const auto error = nameTemplateError(c.pattern);
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->contains(c.reason)) << *error;
        // The expansion of a refused template gives no partial name that a caller could write to
        // by mistake.
        EXPECT_EQ(expandNameTemplate(c.pattern, trot).name, "");
    }
    EXPECT_FALSE(nameTemplateError("{gait}_{surface}_{variation:02}"));
}

TEST(NameCollisions, TwoClipsOrOneClipWritingOneFileAreRefused)
{
    const PlannedFiles first{"line 1", {"/out/trot.wav", "/out/trot.txt"}};
    const PlannedFiles second{"line 2, variation 2", {"/out/walk.wav", "/out/trot.txt"}};
    const PlannedFiles distinct{"line 3", {"/out/Trot.wav"}}; // names differ only in case: two files here

    EXPECT_FALSE(nameCollision({}));
    EXPECT_FALSE(nameCollision({first, distinct}));

    // The clashing clips are not neighbours in the list, and only their text files clash, so every
    // path has to be compared with those of all earlier clips.
    const auto between = nameCollision({first, distinct, second});
    ASSERT_TRUE(between);
    EXPECT_EQ(*between, "Two outputs name the same file: /out/trot.txt (line 1 and line 2, variation 2).");

    // The same path twice within one clip has its own wording, as there is no second label to
    // name.
    const auto within = nameCollision({{"line 4", {"/out/x.json", "/out/x.json"}}});
    ASSERT_TRUE(within);
    EXPECT_EQ(*within, "Two outputs name the same file: /out/x.json (twice in line 4).");
}

} // namespace
} // namespace clop::delivery
