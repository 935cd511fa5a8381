#include "delivery/StrictJson.h"

#include <gtest/gtest.h>

namespace clop::delivery
{
namespace
{

TEST(StrictJson, ReadsJsonValuesExactly)
{
    juce::var value;
    const auto text =
        juce::String::fromUTF8(" {\"a\": [1, -0, 2.5, 1e2, 9223372036854775808, true, false, null, {}, []],"
                               " \"s\": \"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e9\\ud83d\\ude00\xc5\x82\"}\r\n");
    ASSERT_TRUE(parseStrictJson(text, value).wasOk());
    const auto& a = *value["a"].getArray();
    ASSERT_EQ(a.size(), 10);
    EXPECT_TRUE(a[0].isInt64());
    EXPECT_EQ((juce::int64)a[0], 1);
    EXPECT_TRUE(a[2].isDouble());
    EXPECT_EQ((double)a[2], 2.5);
    EXPECT_TRUE(a[3].isDouble()); // an exponent makes a number a double even when it is whole
    EXPECT_TRUE(a[4].isDouble()); // past the 64-bit integers
    EXPECT_TRUE(a[5].isBool() && (bool)a[5]);
    EXPECT_TRUE(a[7].isVoid());
    EXPECT_EQ(value["s"].toString(),
              juce::String::fromUTF8("\"\\/\b\f\n\r\t\xc3\xa9\xf0\x9f\x98\x80\xc5\x82"));
}

TEST(StrictJson, RefusesWhatIsNotJsonAndSaysWhere)
{
    struct Case
    {
        const char* text;
        const char* error;
    };
    for (const auto& c :
         std::initializer_list<Case>{{R"({"a": 1,})", "column 9: expected a member name"},
                                     {R"({"a": 1} {"b": 2})", "column 10: unexpected text after the value"},
                                     {R"({"a": --1})", "column 7: expected a value"},
                                     {R"({"a": +1})", "column 7: expected a value"},
                                     {R"({"a": 01})", "column 8: expected ',' or '}'"},
                                     {R"({"a": .5})", "column 7: expected a value"},
                                     {R"({"a": 1.})", "column 9: expected digits after '.'"},
                                     {R"({"a": 1e})", "column 9: expected digits in the exponent"},
                                     {R"({"a": 1e400})", "column 7: a number too large"},
                                     {R"({"a": NaN})", "column 7: expected a value"},
                                     {R"({"a": tru})", "column 7: expected a value"},
                                     {R"({'a': 1})", "column 2: expected a member name in double quotes"},
                                     {R"({"a": 1, "a": 2})", "column 10: member \"a\" given twice"},
                                     {"{\"a\": \"x\ty\"}", "column 9: a control character"},
                                     {R"({"a": "\x"})", "column 9: an unknown escape"},
                                     {R"({"a": "\ud83d"})", "a lone surrogate"},
                                     {R"({"a": "abc)", "unterminated string"},
                                     {R"({"a" 1})", "column 6: expected ':'"},
                                     {"", "column 1: expected a value"},
                                     {"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
                                      "[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
                                      "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]",
                                      "nested too deeply"}})
    {
        SCOPED_TRACE(c.text);
        juce::var value{1};
        const auto result = parseStrictJson(juce::String::fromUTF8(c.text), value);
        ASSERT_TRUE(result.failed());
        EXPECT_TRUE(result.getErrorMessage().contains(c.error)) << result.getErrorMessage();
        EXPECT_TRUE(value.isVoid());
    }
    // Columns count characters: the error after a two-byte letter is one column further, not two.
    juce::var value;
    EXPECT_TRUE(parseStrictJson(juce::String::fromUTF8("{\"\xc5\x82\": x}"), value)
                    .getErrorMessage()
                    .startsWith("column 7:"));
}

} // namespace
} // namespace clop::delivery
