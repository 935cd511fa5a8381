#include "planner/PlannerHost.h"
#include "settings/ParameterDefaults.h"
#include "tests/planner/VarDifference.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace clop
{
namespace
{

// A plan holding `expression` as its member "v" and, beside it, the engine's own JSON.stringify of the same
// value; the host writes the plan's text, so "v" there must read exactly as the engine wrote it.
PlanResult planHolding(const std::string& expression, const std::string& prelude = "")
{
    const auto script = prelude + "function plan(p) { var v = (" + expression +
                        "); return { hits: [{ time: 0 }], v: v, expected: JSON.stringify(v) }; }";
    return runPlannerScript(juce::String(script), buildPlanInput(makeDefaultParameterSet(), {}, 0, 0));
}

// The parsed plan of `body` (a function body returning the plan) with and without its text; empty when the
// two are the same value, type for type and bit for bit.
std::string textlessDifference(const std::string& body)
{
    const auto script = juce::String("function plan(p) {\n" + body + "\n}");
    const auto input = buildPlanInput(makeDefaultParameterSet(), {}, 0, 0);
    const auto outcome = [&](PlanTextKept kept)
    {
        try
        {
            return runPlannerScript(script, input, kept).json();
        }
        catch (const std::exception& e)
        {
            return juce::var(juce::String("error: ") + e.what());
        }
    };
    const auto withText = outcome(PlanTextKept::yes);
    const auto without = outcome(PlanTextKept::no);
    return test::difference(without, withText);
}

// The first record member that differs between two plans, bit for bit, or empty.
std::string recordDifference(const PlanResult& a, const PlanResult& b)
{
    const auto same = [](double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; };
    if (!same(a.duration, b.duration))
        return "duration";
    if (a.hits.size() != b.hits.size() || a.saddle.size() != b.saddle.size())
        return "sizes";
    for (std::size_t i = 0; i < a.hits.size(); ++i)
    {
        const auto &x = a.hits[i], &y = b.hits[i];
        if (!same(x.time, y.time) || x.sampleIndex != y.sampleIndex || !same(x.gain, y.gain) ||
            !same(x.rate, y.rate) || !same(x.pan, y.pan) || !same(x.filterFreq, y.filterFreq) ||
            !same(x.transient, y.transient) || !same(x.body, y.body) || !same(x.massRatio, y.massRatio) ||
            !same(x.preserveTexture, y.preserveTexture) || x.clean != y.clean || x.gait != y.gait)
            return "hit " + std::to_string(i);
    }
    for (std::size_t i = 0; i < a.saddle.size(); ++i)
    {
        const auto &x = a.saddle[i], &y = b.saddle[i];
        if (!same(x.time, y.time) || x.gait != y.gait || x.sliceIndex != y.sliceIndex ||
            !same(x.rate, y.rate) || !same(x.gain, y.gain) || !same(x.pan, y.pan) ||
            !same(x.duration, y.duration))
            return "saddle event " + std::to_string(i);
    }
    return {};
}

std::string writtenMember(const PlanResult& plan)
{
    const auto text = plan.text.toStdString();
    const auto from = text.find(",\"v\":");
    const auto to = text.rfind(",\"expected\":");
    EXPECT_NE(from, std::string::npos);
    EXPECT_NE(to, std::string::npos);
    return from == std::string::npos || to == std::string::npos ? "" : text.substr(from + 5, to - from - 5);
}

// Seeded bit patterns, powers of two, short decimals and wide magnitudes.
const char* const manyDoubles = R"JS((function () {
        var s = 12345, out = [], dv = new DataView(new ArrayBuffer(8));
        function r() { s = (s * 1103515245 + 12345) % 2147483648; return s; }
        function plain(x) { return !(Number.isInteger(x) && Math.abs(x) > 2 ** 53 && Math.abs(x) < 1e21); }
        for (var i = 0; i < 30000; i++) {
            var kind = i % 5;
            if (kind === 0) { dv.setUint32(0, r() * 2 + (r() & 1)); dv.setUint32(4, r() * 2 + (r() & 1));
                              out.push(dv.getFloat64(0)); }
            else if (kind === 1) out.push(r() / 2147483648 * Math.pow(10, (r() % 40) - 20));
            else if (kind === 2) out.push(Math.pow(2, (r() % 2100) - 1075) * (r() & 1 ? -1 : 1));
            else if (kind === 3) out.push((r() % 100000) / Math.pow(10, r() % 12));
            else out.push(Math.sin(r()) * (r() % 1000));
        }
        return onlyPlain ? out.filter(plain) : out;
    })())JS";

TEST(PlanText, WritesEveryValueAsTheEnginesStringify)
{
    // Numbers at every printing boundary, values stringify leaves out or writes as null, escapes, member
    // order (index-like names first), nesting, and values the host hands back to the engine (other
    // prototypes, toJSON, non-ASCII text, boxed primitives).
    const char* cases[] = {
        "[0, -0, 1, -1, 0.1, 0.5, 2.5, 1/3, 0.1 + 0.2, 123.456, -0.001, 1e-6, 1e-7, 1.5e-7, 1e20, 1e21, "
        "1.5e21, 2147483648, -2147483648, 9007199254740991, 9007199254740993, 2 ** 60, 2 ** 70, 2 ** -1074, "
        "5e-324, 1.7976931348623157e308, Math.PI, -Math.E, 1e300 * 10, -1e300 * 10, NaN, 4.35, 0.000123]",
        "{ b: 1, a: 'x', 2: true, 1: false, n: null, u: undefined, f: function () {}, s: Symbol('s') }",
        "[undefined, function () {}, , 3, [], {}, [[[]]], { a: { b: { c: [1, { d: 2 }] } } }]",
        "{ text: 'quote \" backslash \\\\ tab \\t newline \\n cr \\r bell \\u0007 \\b \\f /' }",
        "{ when: new Date(0), own: { toJSON: function () { return 42; } }, boxed: [new Number(3), "
        "new String('s'), new Boolean(false)] }",
        "{ name: 'gal\\u00f3p', map: new Map(), bare: Object.create(null) }",
        "Object.assign([1, 2], { extra: 3 })",
    };
    for (const char* expression : cases)
    {
        SCOPED_TRACE(expression);
        const auto plan = planHolding(expression);
        EXPECT_EQ(writtenMember(plan), plan.json()["expected"].toString().toStdString()) << expression;
    }
}

TEST(PlanText, WritesManyDoublesAsTheEngineDoes)
{
    // Seeded bit patterns, powers of two, short decimals and wide magnitudes: the cases where the shortest
    // round trip and the engine's nearest printing might part.
    const auto plan = planHolding(manyDoubles, "var onlyPlain = false;");
    EXPECT_EQ(writtenMember(plan), plan.json()["expected"].toString().toStdString());
}

TEST(PlanText, APlanWithoutItsTextParsesToTheSameValue)
{
    // What the writer writes and the reader reads back in the plan's own form, and what leaves that form
    // for the engine's stringify or the framework's parser: escapes, non-ASCII text, an empty member name,
    // integers past 18 digits, other prototypes, toJSON, cycles, a top level that is not a plain object.
    const char* values[] = {
        "[0, -0, 1, -1, 0.1, 0.5, 2.5, 1/3, 0.1 + 0.2, 123.456, -0.001, 1e-6, 1e-7, 1.5e-7, 1e21, 1.5e21, "
        "2147483647, 2147483648, -2147483648, -2147483649, 9007199254740991, 2 ** -1074, 5e-324, "
        "2.2250738585072014e-308, 1e-300, 1.7976931348623157e308, Math.PI, -Math.E, 1e300 * 10, NaN, 4.35, "
        "0.000123, 0.01, -0.0099999, 0.000023266759564135354, -0.00009940273914565978, "
        "1.2345678901234567e-6, 0.1234567890123456789, 3.0000000000000004e-3]",
        // integers past 2^53 and below 10^21: digits that only the framework's parser reads
        "[9007199254740993]",
        "[2 ** 54]",
        "[2 ** 60]",
        "[-(2 ** 70)]",
        "[1e20]",
        "{ b: 1, a: 'x', 2: true, 1: false, n: null, u: undefined, f: function () {}, s: Symbol('s') }",
        "[undefined, function () {}, , 3, [], {}, [[[]]], { a: { b: { c: [1, { d: 2 }] } } }]",
        "{ text: 'quote \" here' }",
        "{ text: 'tab \t' }",
        "{ text: 'back \\\\ slash' }",
        "{ 'quoted\"name': 1 }",
        "{ '': 1 }",
        "{ name: 'gal\u00f3p' }",
        "{ when: new Date(0) }",
        "{ own: { toJSON: function () { return 42; } } }",
        "[new Number(3)]",
        "Object.create(null)",
        "(function () { var a = []; for (var i = 0; i < 70; ++i) a = [a]; return a; })()",
        "Object.assign([1, 2], { extra: 3 })",
        "{ del: '\x7f', space: ' ', empty: '' }",
    };
    for (const char* value : values)
    {
        const auto body =
            std::string("return { hits: [{ time: 0.25, foot: 'LH' }], saddle: [], duration: 1, v: ") + value +
            " };";
        EXPECT_EQ(textlessDifference(body), "") << value;
    }
    // Appended in steps: GCC 12 sees a false bounds fault in the one-expression form under ThreadSanitizer.
    std::string manyBody = "var onlyPlain = true; return { hits: [{ time: 0 }], v: ";
    manyBody += manyDoubles;
    manyBody += " };";
    EXPECT_EQ(textlessDifference(manyBody), "");
    for (const char* body : {
             "var o = { hits: [] }; o.self = o; return o;",
             "return [{ hits: [1] }];",
             "return { hits: [] };",
             "return { hits: 'no' };",
             "return 7;",
             "throw new Error('no plan');",
         })
        EXPECT_EQ(textlessDifference(body), "") << body;
}

// The planner script's own plans, as the render takes them without their text: the same value as the
// text's reading, for a walk and for a gallop with the saddle layer, start and stop.
TEST(PlanText, TheScriptsPlansWithoutTheirTextAreTheTextsReading)
{
    std::vector<juce::var> samples;
    for (int i = 0; i < 12; ++i)
    {
        auto* features = new juce::DynamicObject();
        for (const char* name : {"strength", "bright", "low", "attack", "tail", "rustle"})
            features->setProperty(name, (i * 7 + static_cast<int>(std::strlen(name))) % 13 / 12.0);
        samples.emplace_back(features);
    }
    auto walk = makeDefaultParameterSet();
    walk.seed = 424242;
    auto gallop = walk;
    gallop.gait = 3;
    gallop.saddle = gallop.start = gallop.stop = true;
    for (const auto& settings : {walk, gallop})
    {
        const auto input = buildPlanInput(settings, samples, 24, 12);
        const auto withText = runPlannerScript(gaitScript(), input, PlanTextKept::yes);
        const auto without = runPlannerScript(gaitScript(), input, PlanTextKept::no);
        EXPECT_EQ(recordDifference(without, withText), "");
        EXPECT_EQ(test::difference(without.json(), withText.json()), "");
        EXPECT_TRUE(without.text.isEmpty());
    }
}

// Records read straight from the engine's values are those read from the text, whatever types the members
// have; so is a plan reduced to a few hit members, and the value that several threads read at once.
TEST(PlanText, RecordsAndReducedPlansWithoutTheTextAreThoseOfTheText)
{
    const juce::String script = R"JS(function plan(p) {
    var hits = [{ time: 0.25, sampleIndex: 2, gain: 0.004321987654321987, rate: 1, pan: -0.5, filterFreq: 9000,
                  transient: 0.1, body: 0.2, massRatio: 1.5, preserveTexture: 0.3, gait: 'trot', foot: 'LF' },
                { time: '1.5', sampleIndex: 3.75, gain: true, rate: null, clean: 'true', gait: 7, extra: [1, { a: 2 }] },
                { time: 2, sampleIndex: 5000000000, clean: 1, foot: { nested: true }, gait: undefined },
                3,
                { time: 1e-9, foot: 'RH' }];
    return { hits: hits, saddle: [{ time: 0.5, gait: 'walk', sliceIndex: 4, rate: 0.9, gain: 0.7, pan: 0.1,
                                    duration: 0.4, cycle: 2 }, 'x', { gait: 'gallop', sliceIndex: '3' }],
             duration: '61.25' };
})JS";
    const auto input = buildPlanInput(makeDefaultParameterSet(), {}, 0, 0);
    const auto withText = runPlannerScript(script, input, PlanTextKept::yes);
    auto without = runPlannerScript(script, input, PlanTextKept::no);
    EXPECT_EQ(recordDifference(without, withText), "");

    auto reduced = withText, reducedWithout = without;
    reduced.keepOnlyHitMembers({"foot", "gait"});
    reducedWithout.keepOnlyHitMembers({"foot", "gait"});
    EXPECT_EQ(test::difference(reducedWithout.json(), reduced.json()), "");
    EXPECT_EQ(juce::JSON::toString(reduced.json(), true),
              R"({"hits": [{"foot": "LF", "gait": "trot"}, {"gait": 7}, {"foot": {"nested": true}}, {}, )"
              R"({"foot": "RH"}]})");

    std::vector<const juce::DynamicObject*> seen(4);
    std::vector<std::thread> readers;
    for (std::size_t i = 0; i < seen.size(); ++i)
        readers.emplace_back([&, i] { seen[i] = without.json().getDynamicObject(); });
    for (auto& reader : readers)
        reader.join();
    for (const auto* object : seen)
        EXPECT_EQ(object, seen[0]);
    EXPECT_EQ(test::difference(without.json(), withText.json()), "");
}

TEST(PlanText, KeepsTheEnginesErrorsAndAScriptsOwnStringify)
{
    try
    {
        planHolding("(function () { var o = { hits: [] }; o.self = o; return o; })()");
        ADD_FAILURE() << "a circular plan was written";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_NE(std::string(error.what()).find("circular"), std::string::npos) << error.what();
    }

    const auto replaced = planHolding(
        "1", "JSON.stringify = function () { return '{\"hits\":[{\"time\":7}],\"by\":\"script\"}'; };");
    EXPECT_EQ(replaced.text, "{\"hits\":[{\"time\":7}],\"by\":\"script\"}");
}

} // namespace
} // namespace clop
