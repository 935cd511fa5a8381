/*
 * Times whole planner runs on four sets of dials and, as a fifth entry, measures how the planner
 * script's time divides among its functions. The four timed cases build samples, slices and
 * settings before the loop, so the loop holds only runPlanner and the destruction of its result.
 * The profile rewrites the script so that recognised functions report entry and exit to native
 * callbacks, runs it wrapped and then plain on the same input, and prints a table of own times. It
 * shares its dials with the most expensive timed case, so the two can be read side by side.
 */
#include "model/ParameterSet.h"
#include "planner/PlannerHost.h"
#include "planner/PlannerRuntime.h"
#include "planner/PlannerScriptError.h"
#include "settings/ParameterDefaults.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <regex>

namespace
{

// Sixteen samples with spread-out features, as a surface of the built-in bank would give.
clop::SampleList benchSamples(int count)
{
    clop::SampleList list;
    for (int i = 0; i < count; ++i)
    {
        auto sample = std::make_shared<clop::Sample>();
        sample->name = "bench" + juce::String(i);
        // The raw pointer needs no delete: DynamicObject is reference counted, and the juce::var
        // made from it below keeps it alive.
        auto* f = new juce::DynamicObject();
        f->setProperty("strength", 0.15 + 0.05 * i);
        // The multipliers are odd and so share no factor with 16: over sixteen samples each of
        // these features takes all the values 0/15 to 15/15 once, in its own order. For i = 3,
        // bright is 21 % 16 = 5, giving 5/15 = 0.33.
        f->setProperty("bright", ((i * 7) % 16) / 15.0);
        f->setProperty("low", ((i * 5) % 16) / 15.0);
        f->setProperty("attack", ((i * 3) % 16) / 15.0);
        f->setProperty("tail", ((i * 11) % 16) / 15.0);
        f->setProperty("rustle", ((i * 13) % 16) / 15.0);
        sample->features = juce::var(f);
        list.push_back(std::move(sample));
    }
    return list;
}

clop::SaddleSlices benchSlices()
{
    clop::SaddleSlices slices;
    // The first list runs from 0 to 19.5, the second from 0 to 27.6, both ascending.
    for (int i = 0; i < 40; ++i)
        slices[0].push_back(0.5 * i);
    for (int i = 0; i < 24; ++i)
        slices[1].push_back(1.2 * i);
    return slices;
}

clop::ParameterSet benchSettings()
{
    auto settings = clop::makeDefaultParameterSet();
    // Every case starts from the same seed, so a difference between two cases comes from their
    // dials.
    settings.seed = 424242;
    return settings;
}

// Shared body of the timed cases. The hit count shown is that of the last iteration.
void runCase(benchmark::State& state, const clop::ParameterSet& settings)
{
    const auto samples = benchSamples(16);
    const auto slices = benchSlices();
    std::size_t hits = 0;
    for (auto _ : state)
    {
        auto result = clop::runPlanner(settings, samples, slices);
        hits = result.hits.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["hits"] = static_cast<double>(hits);
}

void BM_PlannerDefaultWalk(benchmark::State& state)
{
    runCase(state, benchSettings());
}

void BM_PlannerGallopStartStopSaddle(benchmark::State& state)
{
    auto settings = benchSettings();
    settings.gait = 3;
    settings.values["tempo"] = 135;
    settings.values["duration"] = 30;
    settings.start = true;
    settings.stop = true;
    settings.saddle = true;
    runCase(state, settings);
}

void BM_PlannerFullTransitionSequence(benchmark::State& state)
{
    auto settings = benchSettings();
    settings.mode = 5; // walk, trot, canter, gallop
    settings.values["duration"] = 30;
    settings.values["transitionAt"] = 4;
    settings.values["transitionDur"] = 6;
    settings.start = true;
    settings.stop = true;
    settings.saddle = true;
    runCase(state, settings);
}

// The dearest combination found within the dial ranges: the fastest cadence the dials allow (highest tempo
// and speed, shortest stride, the full gait sequence scaled up to gallop, tempo rising by 85 %), the longest
// cruise, start and stop, calibrated humanization and the saddle layer.
clop::ParameterSet mostExpensiveSettings()
{
    // Used by both the timed case and the script profile; a change here moves both.
    auto settings = benchSettings();
    settings.mode = 5;
    settings.values["tempo"] = 220;
    settings.values["speed"] = 240;
    settings.values["strideLength"] = 40;
    settings.values["duration"] = 30;
    settings.values["tempoChange"] = 85;
    settings.values["tempoChangeTime"] = 15;
    settings.values["transitionAt"] = 0;
    settings.values["transitionDur"] = 0.3;
    settings.values["motionStartTime"] = 15;
    settings.values["motionStopTime"] = 15;
    settings.values["jitter"] = 100;
    settings.values["cycleCorrelation"] = 0;
    settings.values["cycleStability"] = 0;
    settings.values["tempoDrift"] = 50;
    settings.start = true;
    settings.stop = true;
    settings.saddle = true;
    return settings;
}

void BM_PlannerMostExpensiveDials(benchmark::State& state)
{
    runCase(state, mostExpensiveSettings());
}

// Where the planner's time goes, per script function, on the dearest dials. The script is rewritten so that
// every function declaration `function f(a) {` becomes a wrapper that calls the original body (renamed
// f__body) between two native calls, __enter(id) and __leave(id), which keep a call stack with a
// nanosecond clock: each function's own time (its calls' time less their callees') and its call count.
// The wrappers' own cost is spread over the calls: the difference between the wrapped and the plain run,
// divided by all calls, is taken off each call. Printed once; the timing is that of the wrapped run.
struct FunctionProfile
{
    // A function's place in the profiler's vector is the id its wrapper passes to __enter, so the
    // vector must not be reordered while a script runs.
    std::string name;
    long long calls = 0;
    // Raw sum, wrapper cost included; the correction is made later on a sorted copy.
    double ownNs = 0;
};

struct ScriptProfiler
{
    struct Frame
    {
        int id;
        double start;
        // Total time of the wrapped functions called directly from this one, their own callees
        // included.
        double callees;
    };
    std::vector<FunctionProfile> functions;
    std::vector<Frame> stack;
    std::chrono::steady_clock::time_point origin = std::chrono::steady_clock::now();

    double now() const
    {
        return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - origin).count();
    }
    void enter(int id) { stack.push_back({id, now(), 0.0}); }
    // Closes the innermost open call, so each leave needs an enter before it. If A runs from 0 to
    // 100 and calls B from 10 to 40, B gets 30 and adds 30 to A's callees, leaving A 100 - 30 =
    // 70. Recursive calls have a frame each, so their time is not counted twice.
    void leave()
    {
        const auto frame = stack.back();
        stack.pop_back();
        const double spent = now() - frame.start;
        auto& f = functions[static_cast<std::size_t>(frame.id)];
        f.calls++;
        f.ownNs += spent - frame.callees;
        if (!stack.empty())
            stack.back().callees += spent;
    }
};

// The embedded script with every function wrapped; names are "stage file: function".
juce::String instrumentedScript(std::vector<FunctionProfile>& functions)
{
    // Matches only a declaration that fills its line and ends in the opening brace; the groups are
    // indentation, name and parameters. Functions written in another form stay unwrapped, and
    // their time falls to the wrapped function that called them.
    const std::regex declaration(R"(^(\s*)function (\w+)\(([^)]*)\) \{$)");
    const auto parts = clop::gaitScriptParts();
    juce::StringArray lines;
    lines.addLines(clop::gaitScript());
    juce::String out;
    for (int i = 0; i < lines.size(); ++i)
    {
        const auto line = lines[i].toStdString();
        std::smatch m;
        std::string file;
        for (const auto& part : parts)
            if (i + 1 >= part.firstLine && i + 1 < part.firstLine + part.lineCount)
                file = part.path.fromLastOccurrenceOf("/", false, false).toStdString();
        if (file.empty() || !std::regex_match(line, m, declaration))
        {
            out << lines[i] << "\n";
            continue;
        }
        // Taken before the push_back, so the id equals the index of the entry added next.
        const auto id = std::to_string(functions.size());
        functions.push_back({file + ": " + m[2].str()});
        const auto body = m[2].str() + "__body";
        // With id 0, "function f(a) {" becomes "function f(a) { __enter(0); try { return
        // f__body(a); } finally { __leave(); } }" followed by "function f__body(a) {", whose
        // closing brace is the original one. The finally keeps the stack balanced when a body
        // throws.
        out << m[1].str() << "function " << m[2].str() << "(" << m[3].str() << ") { __enter(" << id
            << "); try { return " << body << "(" << m[3].str() << "); } finally { __leave(); } }\n"
            << m[1].str() << "function " << body << "(" << m[3].str() << ") {\n";
    }
    return out;
}

void plannerScriptProfile(benchmark::State& state)
{
    const auto input = clop::planInputFor(mostExpensiveSettings(), benchSamples(16), benchSlices());
    ScriptProfiler profiler;
    // Also fills profiler.functions, which leave() indexes, so it must come before the wrapped
    // run.
    const auto script = instrumentedScript(profiler.functions);
    std::size_t hits = 0;
    double wrappedNs = 0, plainNs = 0;
    for (auto _ : state)
    {
        // Clears the counts but keeps names and order, on which the ids depend. The table
        // therefore shows the last iteration.
        for (auto& f : profiler.functions)
            f = {f.name};
        // The inner block destroys the runtime before t1 is read, so the wrapped time covers
        // building the runtime, the call, reading the plan and teardown.
        const double t0 = profiler.now();
        {
            clop::PlannerRuntime runtime(script, {{"__enter",
                                                   [&](const std::vector<double>& a)
                                                   {
                                                       profiler.enter(static_cast<int>(a[0]));
                                                       return 0.0;
                                                   }},
                                                  {"__leave", [&](const std::vector<double>&)
                                                   {
                                                       profiler.leave();
                                                       return 0.0;
                                                   }}});
            hits = clop::planFromText(runtime.callPlan(input)).hits.size();
        }
        const double t1 = profiler.now();
        benchmark::DoNotOptimize(clop::runPlannerScript(clop::gaitScript(), input));
        wrappedNs = t1 - t0;
        plainNs = profiler.now() - t1;
    }
    long long calls = 0;
    for (const auto& f : profiler.functions)
        calls += f.calls;
    // For example, 90 ms wrapped against 60 ms plain over 300,000 calls gives 100 ns per call. It
    // is held at zero when the plain run happens to be slower.
    const double overhead = calls > 0 ? std::max(0.0, wrappedNs - plainNs) / static_cast<double>(calls) : 0.0;
    auto sorted = profiler.functions;
    for (auto& f : sorted)
        f.ownNs = std::max(0.0, f.ownNs - overhead * static_cast<double>(f.calls));
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.ownNs > b.ownNs; });
    // Summed after the correction, so the shares are parts of the wrapped functions' own time and
    // not of the whole run.
    double total = 0;
    for (const auto& f : sorted)
        total += f.ownNs;
    std::printf("\nPlanner script on the dearest dials: %zu hits, %.1f us per hit plain (%.1f wrapped); "
                "%.0f ns per call taken off for the wrappers\n",
                hits, plainNs / 1000.0 / static_cast<double>(hits),
                wrappedNs / 1000.0 / static_cast<double>(hits), overhead);
    std::printf("%-44s %12s %9s %10s %7s\n", "function (own time)", "calls", "per hit", "us/hit", "share");
    for (const auto& f : sorted)
        if (f.calls > 0)
            std::printf("%-44s %12lld %9.2f %10.3f %6.1f%%\n", f.name.c_str(), f.calls,
                        static_cast<double>(f.calls) / static_cast<double>(hits),
                        f.ownNs / 1000.0 / static_cast<double>(hits), 100.0 * f.ownNs / total);
    state.counters["hits"] = static_cast<double>(hits);
}

} // namespace

BENCHMARK(BM_PlannerDefaultWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlannerGallopStartStopSaddle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlannerFullTransitionSequence)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlannerMostExpensiveDials)->Unit(benchmark::kMillisecond)->Iterations(3);
// A fixed count makes the library call the function once; while searching for a count it could
// call it repeatedly, printing the table each time.
BENCHMARK(plannerScriptProfile)->Unit(benchmark::kMillisecond)->Iterations(1);
