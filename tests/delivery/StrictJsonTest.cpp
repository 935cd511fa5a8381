#include "delivery/StrictJson.h"

#include <gtest/gtest.h>

namespace clop::delivery
{
namespace
{

// The reader itself is the presets' one, tested there; what the delivery entry adds is where a fault is
// and the refusal of a member given twice.
TEST(StrictJson, ADeliveryLineSaysTheColumnAndRefusesAMemberGivenTwice)
{
    struct Case
    {
        const char* text;
        const char* error;
    };
    for (const auto& c : std::initializer_list<Case>{
             {R"({"a": 1,})", "column 9: expected a member name"},
             {R"({"a": 1} {"b": 2})", "column 10: unexpected text after the value"},
             {R"({"a": --1})", "column 8: expected a number"},
             {R"({"a": 1, "a": 2})", "column 10: member \"a\" given twice"},
             {"{\"a\":\n 1 x}", "line 2, column 4: expected ',' or '}'"},
             {"", "column 1: unexpected end of text"}})
    {
        SCOPED_TRACE(c.text);
        juce::var value{1};
        const auto result = parseStrictJson(juce::String::fromUTF8(c.text), value);
        ASSERT_TRUE(result.failed());
        EXPECT_EQ(result.getErrorMessage(), c.error);
        EXPECT_TRUE(value.isVoid());
    }
    // Columns count characters: the error after a two-byte letter is one column further, not two.
    juce::var value;
    EXPECT_TRUE(parseStrictJson(juce::String::fromUTF8("{\"\xc5\x82\": x}"), value)
                    .getErrorMessage()
                    .startsWith("column 7:"));
    ASSERT_TRUE(parseStrictJson(R"({"a": [1, 2.5], "b": "x"})", value).wasOk());
    EXPECT_EQ((double)value["a"][1], 2.5);
}

} // namespace
} // namespace clop::delivery
