// Characterisation of the whole planner over 100 varied plans (every gait, mode and flag, values anywhere in
// their dial ranges, 1 to 40 samples, plans the script refuses): each plan is pinned by a hash of the exact
// JSON text the script produced, and beside it a digest of every hit (time, foot, sample index and gain,
// rounded to 1e-9), so that any change to a result fails here and a failure names the first plan, hit and
// member that differ. After an intended change of results, rerun with CLOPWRIGHT_REGENERATE_GOLDEN=1 to
// rewrite the list, and say so in the commit.

#include "settings/ParameterTable.h"
#include "tests/planner/GaitPlanFixture.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

using namespace clop;
using namespace clop::gaittest;

namespace
{

constexpr int goldenPlanCount = 100;
const char* const goldenListPath = CLOPWRIGHT_SOURCE_DIR "/tests/planner/GaitScriptGolden.txt";

// mt19937's sequence is fixed by the standard; the library distributions are not, so values are mapped here.
double unit(std::mt19937& random)
{
    return static_cast<double>(random()) / 4294967296.0;
}

bool chance(std::mt19937& random, double p)
{
    return unit(random) < p;
}

int pick(std::mt19937& random, int count)
{
    return static_cast<int>(random() % static_cast<std::uint32_t>(count));
}

// Settings and features of plan `index`: every value anywhere in its dial range, every gait, mode and flag,
// with some plans at the exact values that switch whole passes on (clean audio, full humanization).
struct GoldenCase
{
    ParameterSet settings;
    std::vector<juce::var> features;
    int saddleSlices = 24, saddleWalkSlices = 12;
};

GoldenCase goldenCase(int index)
{
    std::mt19937 random(static_cast<std::uint32_t>(7919 * index + 17));
    GoldenCase c;
    c.settings = baseSettings(static_cast<int>(random() & 0x7fffffff));
    for (const auto& [key, spec] : parameterTable())
        if (!chance(random, 0.2))
            c.settings.values[key] =
                snapToDialGrid(spec, spec.minimum + unit(random) * (spec.maximum - spec.minimum));
    // Long plans at the fastest tempi only add time, not paths.
    c.settings.values["duration"] = std::min(c.settings.values["duration"], 6.0);
    if (index % 9 == 0)
        for (const char* key : {"sampleVariant", "transient", "body", "volJitter", "pitchJitter"})
            c.settings.values[key] = 0;
    if (index % 9 == 0)
        c.settings.values["mass"] = 500;
    if (index % 7 == 0)
        c.settings.values["jitter"] = 100;
    c.settings.gait = pick(random, 4);
    c.settings.mode = pick(random, 6);
    c.settings.left = chance(random, 0.5);
    c.settings.saddle = chance(random, 0.6);
    c.settings.loop = chance(random, 0.3);
    c.settings.start = chance(random, 0.4);
    c.settings.stop = chance(random, 0.4);

    const int sampleCount = 1 + pick(random, 40);
    for (int i = 0; i < sampleCount; ++i)
    {
        Features f;
        for (double* member : {&f.strength, &f.bright, &f.low, &f.attack, &f.tail, &f.rustle})
            *member = std::round(unit(random) * 1000) / 1000;
        c.features.push_back(featureObject(f));
    }
    if (chance(random, 0.1))
        c.saddleSlices = 0;
    else
        c.saddleSlices = 1 + pick(random, 40);
    c.saddleWalkSlices = 1 + pick(random, 20);
    return c;
}

std::uint64_t fnv1a(const std::string& text)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (const char byte : text)
        hash = (hash ^ static_cast<unsigned char>(byte)) * 1099511628211ull;
    return hash;
}

// The result text, or the error text for plans the script refuses, so refusals are pinned as well.
std::string planText(const GoldenCase& c)
{
    try
    {
        return runPlan(c.settings, c.features, c.saddleSlices, c.saddleWalkSlices).text.toStdString();
    }
    catch (const std::runtime_error& error)
    {
        return std::string("error: ") + error.what();
    }
}

std::string hex(std::uint64_t value)
{
    std::ostringstream out;
    out << std::hex;
    out.width(16);
    out.fill('0');
    out << value;
    return out.str();
}

// One hit of the digest: its time, foot, sample index and gain, the numbers in units of 1e-9.
struct HitDigest
{
    long long time = 0;
    std::string foot;
    int sampleIndex = 0;
    long long gain = 0;

    bool operator==(const HitDigest&) const = default;
};

long long nanoUnits(double value)
{
    return std::llround(value * 1e9);
}

// A plan as the list stores it: its hash, then its hits as "time foot sample gain" separated by "|".
struct GoldenPlan
{
    std::string hash;
    std::vector<HitDigest> hits;
};

GoldenPlan goldenPlan(const GoldenCase& c)
{
    const auto text = planText(c);
    GoldenPlan plan{hex(fnv1a(text)), {}};
    if (text.rfind("error: ", 0) == 0)
        return plan;
    const auto json = juce::JSON::parse(juce::String::fromUTF8(text.data(), static_cast<int>(text.size())));
    if (const auto* hits = json["hits"].getArray())
        for (const auto& hit : *hits)
            plan.hits.push_back({nanoUnits(hit["time"]), hit["foot"].toString().toStdString(),
                                 static_cast<int>(hit["sampleIndex"]), nanoUnits(hit["gain"])});
    return plan;
}

std::string goldenLine(const GoldenPlan& plan)
{
    std::ostringstream out;
    out << plan.hash;
    for (const auto& hit : plan.hits)
        out << (&hit == &plan.hits.front() ? " " : "|") << hit.time << ' ' << hit.foot << ' '
            << hit.sampleIndex << ' ' << hit.gain;
    return out.str();
}

GoldenPlan parseGoldenLine(const std::string& line)
{
    GoldenPlan plan;
    std::istringstream in(line);
    in >> plan.hash;
    std::string rest;
    std::getline(in, rest);
    std::istringstream hits(rest);
    for (std::string item; std::getline(hits, item, '|');)
    {
        std::istringstream fields(item);
        HitDigest hit;
        fields >> hit.time >> hit.foot >> hit.sampleIndex >> hit.gain;
        plan.hits.push_back(hit);
    }
    return plan;
}

// What differs first between a recorded plan and the one produced now, for the failure message.
std::string firstDifference(const GoldenPlan& recorded, const GoldenPlan& now)
{
    const auto count = std::min(recorded.hits.size(), now.hits.size());
    for (std::size_t i = 0; i < count; ++i)
    {
        const auto& r = recorded.hits[i];
        const auto& n = now.hits[i];
        std::ostringstream out;
        out << "hit " << i << ": ";
        if (r.time != n.time)
            out << "time " << r.time << " -> " << n.time << " (1e-9 s)";
        else if (r.foot != n.foot)
            out << "foot " << r.foot << " -> " << n.foot;
        else if (r.sampleIndex != n.sampleIndex)
            out << "sampleIndex " << r.sampleIndex << " -> " << n.sampleIndex;
        else if (r.gain != n.gain)
            out << "gain " << r.gain << " -> " << n.gain << " (1e-9)";
        else
            continue;
        return out.str();
    }
    if (recorded.hits.size() != now.hits.size())
        return "hit count " + std::to_string(recorded.hits.size()) + " -> " + std::to_string(now.hits.size());
    return "every hit's time, foot, sample and gain agree: another member, a saddle event, the duration or "
           "an error text differs";
}

} // namespace

TEST(GaitScriptGolden, EveryPlanMatchesTheRecordedResult)
{
    std::vector<GoldenPlan> plans;
    for (int i = 0; i < goldenPlanCount; ++i)
        plans.push_back(goldenPlan(goldenCase(i)));

    if (std::getenv("CLOPWRIGHT_REGENERATE_GOLDEN") != nullptr)
    {
        std::ofstream out(goldenListPath);
        for (const auto& plan : plans)
            out << goldenLine(plan) << '\n';
        GTEST_SKIP() << "Rewrote " << goldenListPath;
    }

    std::ifstream in(goldenListPath);
    ASSERT_TRUE(in) << goldenListPath;
    std::vector<GoldenPlan> recorded;
    for (std::string line; std::getline(in, line);)
        recorded.push_back(parseGoldenLine(line));
    ASSERT_EQ(recorded.size(), plans.size());
    for (size_t i = 0; i < plans.size(); ++i)
        if (plans[i].hash != recorded[i].hash)
            ADD_FAILURE() << "plan " << i << " differs; " << firstDifference(recorded[i], plans[i]);
}
