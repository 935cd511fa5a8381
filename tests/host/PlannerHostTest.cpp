/*
 * Runs small JavaScript planners, and the embedded gait script, through the planner host and
 * checks what goes in, what comes back and how failures are reported. Settings and sample features
 * become a plan input, the script's plan(p) receives it, and the tests read the result as typed
 * records, as plan text or as parsed JSON. An echo script returns its own input, which makes the
 * first half of that path visible. The later tests compare the embedded script with the stage
 * files on disk, then hold a run begun before its input exists to the outcomes of the one-call
 * host.
 */
#include "planner/PlannerHost.h"
#include "planner/PlannerRun.h"
#include "planner/PlannerScriptError.h"
#include "settings/ParameterDefaults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace clop
{
namespace
{

// Makes one sample whose strength is the given value while the other five features stay at 0.25,
// so a test can tell samples apart by strength alone.
juce::var features(double strength)
{
    auto* object = new juce::DynamicObject();
    object->setProperty("strength", strength);
    for (const char* name : {"bright", "low", "attack", "tail", "rustle"})
        object->setProperty(name, 0.25);
    // The raw pointer converts to a juce::var, which shares ownership by reference count, so
    // nothing here or in the callers deletes the object.
    return object;
}

// A stand-in planner: one hit per sample, echoing the input back so the test can see what arrived.
const char* echoScript = R"JS(function plan(p) {
    var hits = [];
    for (var i = 0; i < p.samples.length; i++)
        hits.push({ time: i * 0.5, sampleIndex: i, gain: 1, rate: 1, pan: 0, filterFreq: 20000,
                    transient: 0, body: 0, massRatio: 1, preserveTexture: 0.5, foot: "LF", gait: "trot" });
    return { hits: hits, saddle: [{ time: 0.25, gait: "walk", sliceIndex: 2, rate: 0.9, gain: 0.3, pan: 0.01,
                                    duration: 1.34, cycle: 0 }],
             duration: 2.5, input: p };
})JS";

// Carries a caught error out of the try block as plain values, so one comparison loop can serve
// many failing scripts.
struct ScriptFailure
{
    std::string text;
    // Where the script failed, empty if the error has no position, or a marker in parentheses if
    // the error was not a PlannerScriptError.
    juce::String place;
};

// Turns the expected exception into a value. Exceptions that are neither of the two caught types
// pass through and fail the calling test.
ScriptFailure runExpectingError(const char* script, const juce::var& input)
{
    try
    {
        runPlannerScript(script, input);
    }
    catch (const PlannerScriptError& error)
    {
        return {error.what(), error.where()};
    }
    catch (const std::runtime_error& error)
    {
        // The marker can't equal a real place, so a test that compares places rejects this error
        // type, while a test that compares only the text accepts both.
        return {error.what(), "(not a script error)"};
    }
    // Reached only if the script returned normally. ADD_FAILURE does not stop the test, so the
    // empty result goes back and the caller's loop carries on with its next script.
    ADD_FAILURE() << "no error for " << script;
    return {};
}

// The echo script hands p back as the member "input", so every check below reads what the script
// itself received, after the trip through the engine and back.
TEST(PlannerHost, BuildsThePlanInputFromTheSettings)
{
    auto settings = makeDefaultParameterSet();
    settings.gait = 2;
    settings.mode = 3;
    // This is 2147483647, the largest signed 32-bit value; it is read back as 64 bits so that the
    // comparison itself can't wrap.
    settings.seed = 0x7fffffff;
    settings.left = true;
    settings.saddle = true;
    settings.stop = true;
    settings.values["mass"] = 1234.5;

    // The counts 11 and 7 have to come back as the lengths of saddleSlices and saddleWalkSlices,
    // in that order; they differ so that a swap would show.
    const auto result =
        runPlannerScript(echoScript, buildPlanInput(settings, {features(0.5), features(0.125)}, 11, 7));
    const auto input = result.json()["input"];
    // Walks the whole settings map, so a parameter added later is covered without a change here,
    // provided it reaches the script under its own key.
    for (const auto& [key, value] : settings.values)
        EXPECT_DOUBLE_EQ(static_cast<double>(input[juce::Identifier(key)]), value) << key;
    EXPECT_EQ(input["currentGait"].toString(), "canter");
    EXPECT_EQ(static_cast<juce::int64>(input["seed"]), 0x7fffffff);
    EXPECT_EQ(input["transitionMode"].toString(), "canter-gallop");
    EXPECT_EQ(input["leadSelect"].toString(), "left");
    // The type is checked as well as the value, because a number or a string would also convert to
    // a bool and hide a change of type.
    EXPECT_TRUE(input["saddleEnabled"].isBool() && static_cast<bool>(input["saddleEnabled"]));
    EXPECT_TRUE(input["loopModeCheckbox"].isBool() && !static_cast<bool>(input["loopModeCheckbox"]));
    EXPECT_FALSE(static_cast<bool>(input["motionStart"]));
    EXPECT_TRUE(static_cast<bool>(input["motionStop"]));
    ASSERT_EQ(input["samples"].size(), 2);
    EXPECT_DOUBLE_EQ(static_cast<double>(input["samples"][1]["strength"]), 0.125);
    // In the parsed plan an array has no member called "length", so these two read a real member
    // of an object rather than the size of an array.
    EXPECT_EQ(static_cast<int>(input["saddleSlices"]["length"]), 11);
    EXPECT_EQ(static_cast<int>(input["saddleWalkSlices"]["length"]), 7);

    // The same settings turned the other way: left off must read as "right", mode 0 as "none" and
    // gait 0 as "walk".
    settings.left = false;
    settings.mode = 0;
    settings.gait = 0;
    const auto plain = runPlannerScript(echoScript, buildPlanInput(settings, {features(1)}, 0, 0));
    EXPECT_EQ(plain.json()["input"]["leadSelect"].toString(), "right");
    EXPECT_EQ(plain.json()["input"]["transitionMode"].toString(), "none");
    EXPECT_EQ(plain.json()["input"]["currentGait"].toString(), "walk");
}

// Follows members of the script's returned objects into the typed records. Three samples give
// three hits, and the echo script times hit i at i * 0.5, so the third falls at 1.0.
TEST(PlannerHost, ReturnsTypedHitsAndSaddleEvents)
{
    const auto result = runPlannerScript(
        echoScript, buildPlanInput(makeDefaultParameterSet(), {features(1), features(2), features(3)}, 1, 1));
    ASSERT_EQ(result.hits.size(), 3u);
    EXPECT_EQ(result.hits[2].sampleIndex, 2);
    EXPECT_DOUBLE_EQ(result.hits[2].time, 1.0);
    EXPECT_DOUBLE_EQ(result.hits[0].preserveTexture, 0.5);
    // The echo script never sets "clean", so this pins down what a missing member reads as.
    EXPECT_FALSE(result.hits[0].clean);
    EXPECT_EQ(result.hits[2].gait, "trot");
    EXPECT_DOUBLE_EQ(result.duration, 2.5);
    ASSERT_EQ(result.saddle.size(), 1u);
    EXPECT_TRUE(result.saddle[0].isWalk());
    EXPECT_EQ(result.saddle[0].sliceIndex, 2);
    EXPECT_DOUBLE_EQ(result.saddle[0].duration, 1.34);
    EXPECT_EQ(result.json()["hits"][0]["foot"].toString(), "LF"); // working members stay readable
}

// The tolerance of 1e-15 leaves room for rounding at the fifteenth decimal: 1/3 cut there is off
// by about 3.3e-16, which passes, while a loss at the fourteenth decimal would not.
TEST(PlannerHost, KeepsFifteenDecimalsOfEveryNumber)
{
    auto settings = makeDefaultParameterSet();
    settings.values["tempoChangeTime"] = 0.1 + 0.2; // 0.30000000000000004
    const auto result = runPlannerScript(echoScript, buildPlanInput(settings, {features(1.0 / 3.0)}, 0, 0));
    EXPECT_NEAR(static_cast<double>(result.json()["input"]["tempoChangeTime"]), 0.3, 1e-15);
    EXPECT_NEAR(static_cast<double>(result.json()["input"]["samples"][0]["strength"]), 1.0 / 3.0, 1e-15);
}

TEST(PlannerHost, ReportsTheScriptsOwnErrorText)
{
    const auto input = buildPlanInput(makeDefaultParameterSet(), {features(1)}, 0, 0);
    // Beside its text, an error names the line of the script it came from, when it has one.
    struct Case
    {
        const char* script;
        const char* text;
        // The expected place, "gait.js:" and a line counted from 1. It is empty for a thrown plain
        // string, for the stack overflow and for both memory cases.
        const char* place;
    };
    for (const auto& c : {
             Case{"function plan(p) {\n  throw new Error('Motion clock exceeds safety limit');\n}",
                  "Error: Motion clock exceeds safety limit", "gait.js:2"},
             Case{"function plan(p) { throw 'plain text'; }", "plain text", ""},
             Case{"function plan(p) {\n\n  return p.nothing.deeper; }",
                  "TypeError: cannot read property 'deeper' of undefined", "gait.js:3"},
             Case{"function plan(p) {\n  return (", "SyntaxError: unexpected token in expression: ''",
                  "gait.js:2"},
             Case{"function plan(p) { return plan(p) + 1; }", "InternalError: stack overflow", ""},
             Case{"function plan(p) { var a = []; for (;;) a.push(new Array(65536).fill(1.5)); }",
                  "InternalError: out of memory", ""},
             // the same limit for the small chunks that the runtime's heap cuts from its blocks
             Case{"function plan(p) { var a = []; for (var i = 0;; ++i) a.push('x'.repeat(2000) + i); }",
                  "InternalError: out of memory", ""},
         })
    {
        // One input serves all cases. The recursive and memory-filling scripts end only because
        // the host's limits stop them, so without those limits this loop would not finish
        // normally.
        const auto failure = runExpectingError(c.script, input);
        EXPECT_EQ(failure.text, c.text) << c.script;
        EXPECT_EQ(failure.place.toStdString(), c.place) << c.script;
    }
}

// A plan needs a real, non-empty array of hits. A string, an object that merely has a length, a
// missing member and a plan that is no object at all must end in the same error text.
TEST(PlannerHost, EmptyOrMalformedSchedulesAreReportedAsEmpty)
{
    const auto input = buildPlanInput(makeDefaultParameterSet(), {features(1)}, 0, 0);
    for (const char* script : {
             "function plan(p) { return { hits: [], saddle: [], duration: 0 }; }",
             "function plan(p) { return { saddle: [], duration: 1 }; }",
             "function plan(p) { return { hits: 'many', duration: 1 }; }",
             "function plan(p) { return { hits: {length: 2}, duration: 1 }; }",
             "function plan(p) { return undefined; }",
             "function plan(p) { return 42; }",
         })
        EXPECT_EQ(runExpectingError(script, input).text, "Empty schedule") << script;

    // An empty sample list reaches the script as an empty array; the echo planner then plans nothing.
    EXPECT_EQ(runExpectingError(echoScript, buildPlanInput(makeDefaultParameterSet(), {}, 0, 0)).text,
              "Empty schedule");
}

// With a global kept between calls, the second run would count 2 and place its hit at time 2, so
// both the text comparison and the time check would fail.
TEST(PlannerHost, EqualInputsGiveEqualResultsAndNothingLeaksBetweenCalls)
{
    // A script that would remember state in a global if the runtime were reused.
    const char* counting = R"JS(function plan(p) {
        globalThis.calls = (globalThis.calls || 0) + 1;
        return { hits: [{ time: globalThis.calls, sampleIndex: 0, gain: p.seed % 7 }], saddle: [], duration: 1 };
    })JS";
    auto settings = makeDefaultParameterSet();
    const auto first = runPlannerScript(counting, buildPlanInput(settings, {features(1)}, 0, 0));
    const auto second = runPlannerScript(counting, buildPlanInput(settings, {features(1)}, 0, 0));
    EXPECT_EQ(first.text, second.text);
    EXPECT_DOUBLE_EQ(second.hits[0].time, 1.0);
}

TEST(PlannerHost, RunsOnAWorkerThread)
{
    // The stack limit is measured from the thread that creates the runtime, as on the render worker.
    std::string error;
    // Stays 0 if the worker fails, so the last check can't pass by accident.
    std::size_t hits = 0;
    std::thread worker(
        [&]
        {
            // An exception that leaves a thread's function ends the whole process, so it is caught
            // here and passed out as text.
            try
            {
                hits = runPlannerScript(echoScript,
                                        buildPlanInput(makeDefaultParameterSet(), {features(1)}, 0, 0))
                           .hits.size();
            }
            catch (const std::exception& e)
            {
                error = e.what();
            }
        });
    // Both results are written by the worker without a lock; they may be read only after this
    // join.
    worker.join();
    EXPECT_EQ(error, "");
    EXPECT_EQ(hits, 1u);
}

// Lists the scripts directly inside the stage folder, without subfolders, in the order in which
// the build joins them.
juce::Array<juce::File> stageFiles()
{
    auto parts = juce::File(CLOPWRIGHT_SOURCE_DIR "/planner/script")
                     .findChildFiles(juce::File::findFiles, false, "*.js");
    // The order in which a directory is listed depends on the file system, so the paths are sorted
    // as plain byte strings to give one order on every machine.
    std::sort(parts.begin(), parts.end(),
              [](const juce::File& a, const juce::File& b)
              { return a.getFullPathName().toStdString() < b.getFullPathName().toStdString(); });
    return parts;
}

TEST(PlannerHost, EmbedsTheStageFilesInsideOnePlanFunctionWithTheirLineMap)
{
    // The build nests the stage files, byte for byte and sorted by full path, in one declaration of plan(p)
    // that returns what the last one's planStages(p) returns.
    const auto parts = stageFiles();
    // With fewer than two parts the order of joining would go untested, and an empty folder would
    // let the loops below pass without checking anything.
    ASSERT_GT(parts.size(), 1);
    juce::String expected = "\"use strict\";\nfunction plan(p) {\n";
    for (const auto& part : parts)
        expected += part.loadFileAsString();
    expected += "return planStages(p);\n}\n";
    EXPECT_EQ(gaitScript(), expected);

    // Line k of a stage file is line firstLine + k - 1 of the script.
    juce::StringArray scriptLines;
    scriptLines.addLines(gaitScript());
    const auto map = gaitScriptParts();
    // The sizes must agree before the loop uses one index for both lists.
    ASSERT_EQ(static_cast<int>(map.size()), parts.size());
    for (std::size_t i = 0; i < map.size(); ++i)
    {
        const auto& file = parts.getReference(static_cast<int>(i));
        EXPECT_EQ(map[i].path, "planner/script/" + file.getFileName());
        juce::StringArray fileLines;
        fileLines.addLines(file.loadFileAsString().dropLastCharacters(1)); // every file ends with a break
        ASSERT_EQ(map[i].lineCount, fileLines.size()) << map[i].path;
        for (int k = 0; k < fileLines.size(); ++k)
            ASSERT_EQ(scriptLines[map[i].firstLine - 1 + k], fileLines[k]) << map[i].path << ":" << k + 1;
        // Adding 4 to the first line gives the part's fifth line, so each stage file needs at
        // least five lines for this check.
        EXPECT_EQ(scriptPlace(gaitScript(), map[i].firstLine + 4), map[i].path + ":5");
    }
    EXPECT_EQ(scriptPlace(gaitScript(), 2), "gait.js:2"); // the wrapper's own line
    // The map belongs to the embedded script alone: another script with the same line number keeps
    // the plain "gait.js" name.
    EXPECT_EQ(scriptPlace("function plan(p) {}", map[0].firstLine),
              "gait.js:" + juce::String(map[0].firstLine));
}

// Each stage file is one complete function declaration and nothing else: evaluated alone, its whole text
// after the leading comment is the source of the one function it declares, which is all it adds to the
// global object.
TEST(PlannerHost, EveryStageFileIsOneFunctionDeclarationThatParsesOnItsOwn)
{
    const auto input = buildPlanInput(makeDefaultParameterSet(), {features(1)}, 0, 0);
    for (const auto& file : stageFiles())
    {
        SCOPED_TRACE(file.getFileName().toStdString());
        const auto text = file.loadFileAsString();
        const auto start = text.startsWith("function ") ? 0 : text.indexOf("\nfunction ") + 1;
        ASSERT_GT(start, 0);
        juce::StringArray leading;
        leading.addLines(text.substring(0, start));
        for (const auto& line : leading)
            EXPECT_TRUE(line.isEmpty() || line.startsWith("//")) << line;
        // "function " is nine characters long, so the name begins at start + 9 and runs up to the
        // opening parenthesis.
        const auto name = text.substring(start + 9).upToFirstOccurrenceOf("(", false, false);
        // This plan is appended to the stage file and reports on it from inside the engine: the
        // global names, the kind of the declared name, and its source through String().
        const juce::String globals =
            "\nfunction plan(p) { return { hits: [{ time: 0, sampleIndex: 0, gain: 1 }],"
            " saddle: [], duration: 1, globals: Object.getOwnPropertyNames(globalThis),"
            " kind: typeof " +
            name + ", source: String(" + name + ") }; }\n";
        const auto result = runPlannerScript(text + globals, input);
        // The baseline declares the same name with var and adds the same plan, so both names
        // appear in the two lists and cancel out. What remains could only come from the stage
        // file.
        auto builtIn = runPlannerScript("var " + name + globals, input).json()["globals"];
        auto* names = result.json()["globals"].getArray();
        ASSERT_NE(names, nullptr);
        // names points into the parsed plan itself, so the removal is seen when the next line
        // reads result.json() again.
        names->removeIf([&](const juce::var& k) { return builtIn.getArray()->contains(k); });
        EXPECT_EQ(juce::JSON::toString(result.json()["globals"], true), "[]"); // nothing but the declaration
        EXPECT_EQ(result.json()["kind"].toString(), "function");
        // The engine returns the function's source from its first word to its closing brace, so a
        // further statement or comment after that brace would make the texts differ.
        EXPECT_EQ(result.json()["source"].toString(), text.substring(start).trimEnd());
    }
}

// A failure inside the embedded planner names the stage file and line it came from; its text stays the
// script's own, and a run begun ahead of its input reports the same.
TEST(PlannerHost, AnEmbeddedScriptErrorNamesItsStageFileAndLine)
{
    auto settings = makeDefaultParameterSet();
    settings.values["tempo"] = 0; // no cycle can complete
    const auto input = buildPlanInput(settings, {features(1)}, 0, 0);

    const juce::String throwing = "throw new Error(\"Motion clock exceeds safety limit\")";
    juce::String expected;
    // The expected place is searched for instead of written down, so edits that move the throw to
    // another line or file don't break the test. If the text occurred more than once, the last
    // match would count.
    for (const auto& file : stageFiles())
    {
        juce::StringArray lines;
        lines.addLines(file.loadFileAsString());
        for (int k = 0; k < lines.size(); ++k)
            if (lines[k].contains(throwing))
                expected = "planner/script/" + file.getFileName() + ":" + juce::String(k + 1);
    }
    ASSERT_TRUE(expected.isNotEmpty());

    // Takes any callable, so the one-call host and the run begun early face the same checks. An
    // exception of another type is not caught here and fails the test.
    const auto check = [&](auto&& run)
    {
        try
        {
            run();
            ADD_FAILURE() << "no error";
        }
        catch (const PlannerScriptError& error)
        {
            EXPECT_STREQ(error.what(), "Error: Motion clock exceeds safety limit");
            EXPECT_EQ(error.where(), expected);
        }
    };
    check([&] { runPlannerScript(gaitScript(), input); });
    check([&] { PlannerRun(gaitScript()).finish(input); });
}

// The parsed plan written out, or the error text prefixed with "error: ".
template <typename Run> std::string outcomeOf(Run&& run)
{
    try
    {
        // Reads the parsed plan, not the plan's text, so it also works for runs that keep no text.
        return juce::JSON::toString(run().json(), true).toStdString();
    }
    catch (const std::exception& e)
    {
        // Only the message is kept; the type of the exception and its place play no part in the
        // comparison.
        return std::string("error: ") + e.what();
    }
}

// A run begun ahead of its input ends exactly as the one-call host does: the same plan, or the same
// error, whether the script fails to load, throws, runs out of stack on the run's own thread or plans
// nothing.
TEST(PlannerRun, EndsAsTheOneCallHostDoes)
{
    auto settings = makeDefaultParameterSet();
    settings.seed = 20240611;
    std::vector<juce::var> samples;
    // Strengths rise from 0.2 to 0.95 in steps of 0.05, so the sixteen samples all differ.
    for (int i = 0; i < 16; ++i)
        samples.push_back(features(0.2 + 0.05 * i));
    const auto input = buildPlanInput(settings, samples, 24, 12);

    for (const juce::String& script : std::initializer_list<juce::String>{
             gaitScript(),
             juce::String("throw new Error('at load'); function plan(p) { return 1; }"),
             juce::String("function plan(p) { return ("),
             juce::String("function plan(p) { throw new Error('Motion clock exceeds safety limit'); }"),
             juce::String("function plan(p) { return plan(p) + 1; }"),
             juce::String("function plan(p) { return { hits: [], saddle: [], duration: 0 }; }"),
             juce::String("function notPlan(p) { return 1; }"),
         })
    {
        SCOPED_TRACE(script.substring(0, 60));
        const auto expected = outcomeOf([&] { return runPlannerScript(script, input, PlanTextKept::no); });
        // The constructor stands outside outcomeOf, so a script that fails to load must not throw
        // here; its error has to wait for finish.
        PlannerRun run(script);
        EXPECT_EQ(outcomeOf([&] { return run.finish(input); }), expected);
    }
    // rfind with position 0 tests for a prefix. Without this check, two equal errors from the
    // embedded script would satisfy the loop above.
    EXPECT_EQ(outcomeOf([&] { return PlannerRun(gaitScript()).finish(input); }).rfind("{\"hits\": [{", 0),
              0u);
}

TEST(PlannerRun, AnAbandonedRunEndsQuietlyAndASecondFinishIsRefused)
{
    {
        // Destroyed at the end of this block without ever getting an input; the destructor has to
        // return instead of waiting for one.
        PlannerRun abandoned(gaitScript());
    }
    PlannerRun run(
        "function plan(p) { return { hits: [{ time: 0, sampleIndex: 0, gain: 1 }], duration: 1 }; }");
    const auto input = buildPlanInput(makeDefaultParameterSet(), {features(1)}, 0, 0);
    EXPECT_EQ(run.finish(input).hits.size(), 1u);
    // The input is the one that has just worked, so the refusal can only come from the run having
    // been finished already.
    EXPECT_THROW(run.finish(input), std::logic_error);
}

} // namespace
} // namespace clop
