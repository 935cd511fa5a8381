#include "planner/PlannerHost.h"
#include "settings/ParameterDefaults.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace
{

// The fixed cost of one planner call: a fresh runtime, compiling a script as large as the planner script, one
// trivial plan() call, parsing its result and tearing everything down.
void plannerHostFixedCost(benchmark::State& state)
{
    juce::String script = "function plan(p) {\n    var unused = function () {\n";
    while (script.length() < 58 * 1024)
        script << "        var a" << script.length()
               << " = Math.max(1, 2) * Math.sqrt(3) + [1, 2, 3].length;\n";
    script << "    };\n    return { hits: [{ time: 0, sampleIndex: 0, gain: 1 }], saddle: [], duration: 1 "
              "};\n}\n";

    auto* features = new juce::DynamicObject();
    for (const char* name : {"strength", "bright", "low", "attack", "tail", "rustle"})
        features->setProperty(name, 0.5);
    const auto input = clop::buildPlanInput(clop::makeDefaultParameterSet(),
                                            std::vector<juce::var>(16, juce::var(features)), 12, 12);
    for (auto _ : state)
        benchmark::DoNotOptimize(clop::runPlannerScript(script, input));
    state.SetLabel((juce::String(script.length() / 1024) + " kB script").toStdString());
}
BENCHMARK(plannerHostFixedCost)->Unit(benchmark::kMillisecond);

// A plan text as large as the dearest dials give (about 15,700 hits with the script's working members and
// 12,000 saddle events, some 6 MB), written in the form the host writes.
const juce::String& dearestSizedPlanText()
{
    static const juce::String text = []
    {
        const char* const feet[] = {"LH", "LF", "RH", "RF"};
        std::string out = "{\"hits\":[";
        char buffer[640];
        for (int i = 0; i < 15700; ++i)
        {
            const double t = i * 0.003861 + 0.1803503128413447;
            std::snprintf(
                buffer, sizeof buffer,
                "%s{\"time\":%.17g,\"sampleIndex\":%d,\"gain\":%.16g,\"rate\":%.16g,\"pan\":0,"
                "\"filterFreq\":%d,\"transient\":%.17g,\"body\":%.17g,\"massRatio\":1,\"foot\":\"%s\","
                "\"beat\":%d,\"stanceDuration\":%.17g,\"tempo\":%.16g,\"terminalContact\":false,"
                "\"supportFactor\":%.16g,\"panStrength\":0,\"preserveTexture\":%.16g}",
                i > 0 ? "," : "", t, i % 16, 2.09398 - 1e-5 * i, 1.0155 + 1e-6 * i, 13000 + 500 * (i % 10),
                0.16767117256384645 - 1e-7 * i, 0.40818682548739693 + 1e-7 * i, feet[i % 4], i / 4,
                0.00009940273914565978 + 1e-9 * i, 99.05205503833334 + 0.01 * i, 0.8467453123625271,
                (i % 15) / 15.0);
            out += buffer;
        }
        out += "],\"saddle\":[";
        for (int i = 0; i < 12000; ++i)
        {
            std::snprintf(
                buffer, sizeof buffer,
                "%s{\"time\":%.17g,\"gait\":\"gallop\",\"cycle\":%d,\"sliceIndex\":%d,\"rate\":%.16g,"
                "\"gain\":%.16g,\"duration\":0.4,\"pan\":0,\"settling\":false}",
                i > 0 ? "," : "", i * 0.005 + 0.0123456789, i / 3, i % 40, 1.24 + 1e-6 * i, 0.66 - 1e-6 * i);
            out += buffer;
        }
        out += "],\"duration\":61.25}";
        return juce::String::fromUTF8(out.data(), static_cast<int>(out.size()));
    }();
    return text;
}

// Reading the plan text into the parsed result: the host's own reader, and the framework's parser that it
// stands in for, on the same text.
void planTextRead(benchmark::State& state)
{
    const auto& text = dearestSizedPlanText();
    for (auto _ : state)
        benchmark::DoNotOptimize(clop::parsePlanText(text));
    state.SetLabel(
        (juce::String(static_cast<double>(text.getNumBytesAsUTF8()) / 1000000.0, 1) + " MB").toStdString());
}
BENCHMARK(planTextRead)->Unit(benchmark::kMillisecond);

void planTextFrameworkParse(benchmark::State& state)
{
    const auto& text = dearestSizedPlanText();
    for (auto _ : state)
        benchmark::DoNotOptimize(juce::JSON::parse(text));
}
BENCHMARK(planTextFrameworkParse)->Unit(benchmark::kMillisecond);

// A whole planner call whose script builds a plan of the dearest dials' size and shape (the members of
// dearestSizedPlanText), handed back with its text written and read (0) or read straight from the
// script's values (1): the difference is the cost of the text. With 2 the script builds the same objects
// but hands back a one-hit plan: what is left when the plan's conversion costs nothing. With 3 the plan is
// read straight from the values and its generic value then built, as the plan JSON output needs it.
void planResultConversion(benchmark::State& state)
{
    const bool whole = state.range(0) != 2;
    const juce::String script = juce::String(R"JS(function plan(p) {
    var feet = ['LH', 'LF', 'RH', 'RF'], hits = [], saddle = [];
    for (var i = 0; i < 15700; ++i)
        hits.push({ time: i * 0.003861 + 0.1803503128413447, sampleIndex: i % 16, gain: 2.09398 - 1e-5 * i,
                    rate: 1.0155 + 1e-6 * i, pan: 0, filterFreq: 13000 + 500 * (i % 10),
                    transient: 0.16767117256384645 - 1e-7 * i, body: 0.40818682548739693 + 1e-7 * i,
                    massRatio: 1, foot: feet[i % 4], beat: i >> 2,
                    stanceDuration: 0.00009940273914565978 + 1e-9 * i, tempo: 99.05205503833334 + 0.01 * i,
                    terminalContact: false, supportFactor: 0.8467453123625271, panStrength: 0,
                    preserveTexture: (i % 15) / 15 });
    for (var k = 0; k < 12000; ++k)
        saddle.push({ time: k * 0.005 + 0.0123456789, gait: 'gallop', cycle: (k / 3) | 0, sliceIndex: k % 40,
                      rate: 1.24 + 1e-6 * k, gain: 0.66 - 1e-6 * k, duration: 0.4, pan: 0, settling: false });
    )JS") +
                                (whole ? "return { hits: hits, saddle: saddle, duration: 61.25 };"
                                       : "return { hits: [hits[0]], saddle: [], duration: 61.25 };") +
                                "\n}";
    const auto input = clop::buildPlanInput(clop::makeDefaultParameterSet(), {}, 12, 12);
    const auto kept = state.range(0) == 0 ? clop::PlanTextKept::yes : clop::PlanTextKept::no;
    for (auto _ : state)
    {
        auto plan = clop::runPlannerScript(script, input, kept);
        if (state.range(0) == 3)
            benchmark::DoNotOptimize(plan.json());
        benchmark::DoNotOptimize(plan);
    }
    const char* const labels[] = {"text written and read", "straight from the values", "script alone",
                                  "straight from the values, then the generic value"};
    state.SetLabel(labels[state.range(0)]);
}
BENCHMARK(planResultConversion)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

} // namespace
