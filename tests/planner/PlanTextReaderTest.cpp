// The plan's own reader against juce::JSON::parse: the same value, type for type and bit for bit, for the
// text the writer produces and for every text it hands back to the framework.

#include "planner/PlanResult.h"
#include "tests/planner/VarDifference.h"

#include <gtest/gtest.h>

namespace
{

using clop::test::difference;

TEST(PlanTextReader, ReadsEveryValueAsTheFrameworkDoes)
{
    for (const char* text : {
             // The plan's own form: ints from 2^31 on become 64-bit, every number with a point or an
             // exponent a double, including integral ones.
             R"({"hits":[{"time":0.1803503128413447,"sampleIndex":6,"foot":"LH","terminalContact":false,)"
             R"("clean":true,"gone":null}],"saddle":[],"duration":61.25})",
             R"({"i":[0,-0,7,-7,2147483647,2147483648,-2147483648,-2147483649,999999999999999999]})",
             R"({"d":[1.0,-0.0,0.5,-0.5,1e+21,1.5e-7,7.585656102091077e-8,5e-324,1.7976931348623157e+308]})",
             // Past 18 significant figures (zeros after the point count) the framework drops digits.
             R"({"d":[0.000023266759564135354,0.1234567890123456789,123456789012345678901234.5]})",
             R"({"d":[12345678901234567890123e-3,1e-400,1e400,0e5,00.25,2E+3]})",
             R"({"nested":[[],{},[[1],{"a":{"b":[true]}}]],"same":1,"same":2})",
             R"({"a":1} and whatever follows)",
             // Everything else is the framework's own reading.
             R"({ "hits" : [ 1 , 2 ] })",
             R"({"s":"tab\tquote\" \u00e9"})",
             "{\"caf\xc3\xa9\":1}",
             R"({"a":1,})",
             R"({"a":1.})",
             R"({"a":1e})",
             R"({"a":tru})",
             R"({"a":1)",
             R"({"":1})",
             R"([1,2,{"a":3}])",
             "",
             "42",
             "Error: no plan",
         })
    {
        const auto source = juce::String::fromUTF8(text);
        EXPECT_EQ(difference(clop::parsePlanText(source), juce::JSON::parse(source)), "") << text;
    }
}

} // namespace
