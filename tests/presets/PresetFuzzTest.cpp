/*
 * Feeds hostile and damaged text to the preset reader and checks that each input ends in an
 * orderly way. Most tests build text and pass it to expectHandled, which accepts either a refusal
 * or a load with finite values and a terrain in range. The strict JSON cases go further and fix
 * the exact error message, and the last test sends junk through real files.
 */
#include "presets/PresetFile.h"
#include "session/StatusTexts.h"
#include "settings/ParameterDefaults.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <memory>

// Malformed preset text of every shape must end in "Preset file error." or a clean load, never a crash or a
// sanitizer report. The inputs are generated from a fixed seed so a failure can be replayed.
namespace clop
{
namespace
{

// Offers one built-in per surface, such as s4.wav for surface 4, and ignores the normalise flag,
// so no audio is decoded.
SurfaceSamplesSource fakeBuiltIns()
{
    return [](int surface, bool)
    {
        auto sample = std::make_shared<Sample>();
        sample->name = "s" + juce::String(surface) + ".wav";
        sample->builtIn = true;
        return SampleList{sample};
    };
}

// The starting text for the mutations. The sample name holds a two-byte UTF-8 character, so random
// edits can also split a character in the middle.
juce::String validPreset()
{
    auto settings = makeDefaultParameterSet();
    settings.terrain = 4;
    auto imported = std::make_shared<Sample>();
    imported->name = juce::String::fromUTF8("kopyto \xc5\xbc.wav");
    return presetText(settings, {imported});
}

// Does not say which outcome is right, only that it is an orderly one. The ASSERT checks return
// from this function alone, so a caller that wants to stop at the first failure has to ask
// HasFatalFailure itself.
void expectHandled(const juce::String& text)
{
    const auto outcome = readPreset(text, {}, fakeBuiltIns());
    if (!outcome.loaded())
    {
        EXPECT_EQ(presetLoadStatusText(outcome.status, false), "Preset file error.");
    }
    else
    {
        for (const auto& [key, value] : outcome.settings.values)
            ASSERT_TRUE(std::isfinite(value)) << key;
        ASSERT_GE(outcome.settings.terrain, -1);
        ASSERT_LE(outcome.settings.terrain, 8);
    }
}

// Collects the pieces in a std::string and converts once, which matters at 200000 pieces.
juce::String repeated(const char* piece, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += piece;
    return juce::String(text);
}

TEST(PresetFuzz, DeepNestingIsRefusedWithoutExhaustingTheStack)
{
    // No depth is fixed as the limit here, since expectHandled takes a refusal or a load. A reader
    // that recursed for each bracket without a limit would risk the stack at the larger depths.
    for (const int depth : {200, 256, 257, 5000, 200000})
    {
        SCOPED_TRACE(depth);
        expectHandled(repeated("[", depth) + repeated("]", depth));
        // Here the nesting hides in an unknown member beside a valid tempo, so ignoring the
        // member's value does not excuse the reader from getting through it.
        expectHandled("{\"tempo\": 60, \"x\": " + repeated("{\"a\":", depth) + "1" + repeated("}", depth) +
                      "}");
        expectHandled(repeated("[", depth)); // unterminated
    }
    // Brackets inside strings are text, not nesting.
    const auto quoted =
        readPreset("{\"tempo\": 60, \"x\": \"" + repeated("[", 100000) + "\"}", {}, fakeBuiltIns());
    EXPECT_TRUE(quoted.loaded());
}

TEST(PresetFuzz, HugeAndOddNumbersNeverReachTheParserUnsafely)
{
    const char* numbers[] = {"99999999999999999999999999",
                             "-99999999999999999999",
                             "1e99999999999999",
                             "1e-99999999999",
                             "0.000000000000000000000000000000001",
                             "1.7976931348623157e308",
                             "1e400",
                             "-1e400",
                             "00000000000000000000000000007",
                             "123456789012345678",
                             "4294967296",
                             "-2147483649",
                             "2147483648",
                             "1.5e+3",
                             "-0",
                             "1e",
                             "1.",
                             "-"};
    for (const auto* number : numbers)
    {
        SCOPED_TRACE(number);
        // With tempo as the key the object carries that member twice, so duplicates are covered as
        // well.
        for (const auto* key : {"tempo", "mass", "seed", "gait", "terrain", "loop"})
            expectHandled(juce::String("{\"tempo\": 60, \"") + key + "\": " + number + "}");
        // The same texts as strings go through the framework's text-to-number conversion instead.
        expectHandled(juce::String("{\"tempo\": \"") + number + "\", \"gait\": \"" + number + "\"}");
    }
    EXPECT_EQ(readPreset("{\"tempo\": 123456789012345678}", {}, fakeBuiltIns()).settings.values.at("tempo"),
              220.0);
    // One digit more than above, 19 in all, and still within 64 bits; both values end at the upper
    // tempo limit.
    EXPECT_EQ(readPreset("{\"tempo\": 1234567890123456789}", {}, fakeBuiltIns()).settings.values.at("tempo"),
              220.0);
    // -2147483648 fits in 32 bits, but its low 31 bits are all zero, so the seed becomes 0.
    EXPECT_EQ(readPreset("{\"tempo\": 60, \"seed\": -2147483648}", {}, fakeBuiltIns()).settings.seed, 0);
}

// Only JSON as its standard defines it is a preset: anything a lenient parser would read as some number or
// value is an error that says where and why.
TEST(PresetFuzz, TextThatIsNotStrictJsonIsAnErrorWithItsLineAndReason)
{
    struct Case
    {
        const char* text;
        const char* detail;
    };
    const Case cases[] = {
        {"{\"tempo\": --1}", "line 1: expected a number"},
        {"{\"tempo\": -x}", "line 1: expected a number"},
        {"{\r\n  \"gait\": 1,\r\n  \"tempo\": -\r\n}", "line 3: expected a number"},
        {"{\"tempo\": +5}", "line 1: expected a value"},
        {"{\"tempo\": NaN}", "line 1: expected a value"},
        {"{\"tempo\": Infinity}", "line 1: expected a value"},
        {"{\"tempo\": .5}", "line 1: expected a value"},
        {"{\"tempo\": 5.}", "line 1: expected a digit after the decimal point"},
        {"{\"tempo\": 1e}", "line 1: expected a digit in the exponent"},
        {"{\"tempo\": 012}", "line 1: a number cannot have leading zeros"},
        {"{\"tempo\": 0x10}", "line 1: expected ',' or '}'"},
        {"{\"tempo\": 60,}", "line 1: expected a member name"},
        {"{\"tempo\": 60, \"samples\": [\"a\",]}", "line 1: expected a value"},
        {"{'tempo': 60}", "line 1: expected a member name"},
        {"{\"tempo\": 60} // comment", "line 1: unexpected text after the value"},
        {"{\"tempo\": 60}}", "line 1: unexpected text after the value"},
        {"{\"tempo\": \"a\tb\"}", "line 1: control character in a string"},
        {"{\"tempo\": \"\\x\"}", "line 1: invalid escape in a string"},
        {"{\"tempo\": \"open}", "line 1: unterminated string"},
        {"{\"tempo\": tru}", "line 1: expected a value"},
        {"{\"tempo\" 60}", "line 1: expected ':'"},
        {"", "line 1: unexpected end of text"},
        {"[60]", "not a JSON object"},
        {"{\"gait\": 1}", "no tempo member"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        const auto outcome = readPreset(c.text, {}, fakeBuiltIns());
        EXPECT_FALSE(outcome.loaded());
        EXPECT_EQ(presetLoadStatusText(outcome.status, false), "Preset file error.");
        EXPECT_EQ(outcome.failureDetail, c.detail);
    }
    // What the standard allows is read: white space of its four kinds, escapes, exponents, negative zero.
    const auto loaded = readPreset("\t{ \"tempo\" :\r\n-0.6e2 , \"gait\":2,\"samples\":[\"a\\u00e9\\/\"] }\n",
                                   {}, fakeBuiltIns());
    // The detail is printed on failure because it names the line and the reason of the refusal.
    ASSERT_TRUE(loaded.loaded()) << loaded.failureDetail;
    EXPECT_EQ(loaded.settings.values.at("tempo"), 20.0); // clamped to the lowest tempo
    EXPECT_EQ(loaded.settings.gait, 2);
}

TEST(PresetFuzz, WrongTypesEverywhereLoadOrFailCleanly)
{
    // The quoted "nan" and "inf" are valid JSON strings that a text-to-number conversion might
    // turn into non-finite values, which expectHandled would catch. 'single' is not JSON at all.
    const char* values[] = {"null",
                            "true",
                            "false",
                            "[]",
                            "{}",
                            "[1,[2,[3]]]",
                            "{\"a\":{\"b\":null}}",
                            "\"\"",
                            "\"nan\"",
                            "\"inf\"",
                            "\"-inf\"",
                            "\"1e99999999999\"",
                            "\"\\u0000\"",
                            "'single'"};
    const char* keys[] = {"tempo", "duration", "gait", "terrain", "character", "seed", "loop", "samples"};
    for (const auto* value : values)
        for (const auto* key : keys)
        {
            SCOPED_TRACE(juce::String(key) + " = " + value);
            expectHandled(juce::String("{\"tempo\": 60, \"") + key + "\": " + value + "}");
            // The value also becomes an element of samples, next to s0.wav, the name the fake
            // source gives the built-in of the default surface 0.
            expectHandled(juce::String("{\"tempo\": 60, \"samples\": [") + value + ", \"s0.wav\"]}");
        }
}

TEST(PresetFuzz, MutatedAndRandomBytesNeverCrash)
{
    // One generator runs through all rounds, so a round can be replayed only by running those
    // before it. Adding or moving a random call changes every input after it.
    juce::Random random(20240611);
    const auto valid = validPreset().toStdString();
    const char tokens[] = "{}[]\",:\\0123456789eE.-+ntfu'\r\n\t";

    for (int round = 0; round < 4000; ++round)
    {
        std::string text = valid;
        const int edits = 1 + random.nextInt(12);
        // An edit can empty the text, and then there is no valid position left to draw, so the
        // loop stops early.
        for (int e = 0; e < edits && !text.empty(); ++e)
        {
            const auto at = (size_t)random.nextInt((int)text.size());
            switch (random.nextInt(5))
            {
            case 0:
                text[at] = (char)random.nextInt(256);
                break;
            case 1:
                // The count may reach past the end; erase then stops at the end of the text.
                text.erase(at, (size_t)random.nextInt(40));
                break;
            case 2:
                // sizeof counts the terminating zero of the array, and the - 1 keeps it out of the
                // draw.
                text.insert(at, 1, tokens[random.nextInt((int)sizeof(tokens) - 1)]);
                break;
            case 3:
                // substr returns a copy, so inserting it into the same string is well defined.
                text.insert(at, text.substr(at, (size_t)random.nextInt(200)));
                break;
            default:
                // Cuts the text at a random place, like a file that was only partly written;
                // position 0 empties it.
                text.resize(at);
                break;
            }
        }
        expectHandled(juce::String::fromUTF8(text.data(), (int)text.size()));

        // Pure junk, decoded the way a file's bytes are (UTF-8, UTF-16 with a byte-order mark, or 8-bit).
        juce::MemoryBlock junk((size_t)random.nextInt(300));
        random.fillBitsRandomly(junk.getData(), junk.getSize());
        // FF FE is the little-endian UTF-16 byte-order mark. The size check is needed because the
        // block may hold no bytes or just one.
        if (round % 7 == 0 && junk.getSize() >= 2)
            static_cast<unsigned char*>(junk.getData())[0] = 0xFF,
                                 static_cast<unsigned char*>(junk.getData())[1] = 0xFE;
        expectHandled(junk.toString());
        // A failed ASSERT inside expectHandled ends only that call; without this check the
        // remaining rounds would go on and bury the first failure.
        if (HasFatalFailure())
            return;
    }
}

TEST(PresetFuzz, JunkFilesOnDiskGiveThePresetFileError)
{
    const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getChildFile("clopwright-fuzz-" + juce::Uuid().toString());
    folder.createDirectory();
    const auto file = folder.getChildFile("junk.clopwright");
    juce::Random random(7);
    for (int round = 0; round < 50; ++round)
    {
        // The 1 + guarantees a first byte for the assignment below.
        juce::MemoryBlock junk((size_t)(1 + random.nextInt(5000)));
        random.fillBitsRandomly(junk.getData(), junk.getSize());
        static_cast<char*>(junk.getData())[0] = 'x'; // never a valid start of JSON
        file.replaceWithData(junk.getData(), junk.getSize());
        const auto outcome = loadPresetFile(file, {}, fakeBuiltIns());
        EXPECT_FALSE(outcome.loaded());
        EXPECT_EQ(presetLoadStatusText(outcome.status, false), "Preset file error.");
    }
    // The checks in the loop are EXPECTs, which do not leave the test, so the folder is removed
    // after a failed check too.
    folder.deleteRecursively();
}

} // namespace
} // namespace clop
