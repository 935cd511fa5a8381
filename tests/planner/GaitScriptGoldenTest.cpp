// Characterisation of the whole planner: a few hundred varied plans, each reduced to a hash of the exact JSON
// text the script produced, against the list recorded from the script before it was split into parts. Any
// change to a planner result shows up here, however small. After an intended change of results, rerun with
// CLOPWRIGHT_REGENERATE_GOLDEN=1 to rewrite the list, and say so in the commit.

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
    return random() / 4294967296.0;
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
    for (const unsigned char byte : text)
        hash = (hash ^ byte) * 1099511628211ull;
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

} // namespace

TEST(GaitScriptGolden, EveryPlanMatchesTheRecordedResult)
{
    std::vector<std::string> hashes;
    for (int i = 0; i < goldenPlanCount; ++i)
    {
        hashes.push_back(hex(fnv1a(planText(goldenCase(i)))));
    }

    if (std::getenv("CLOPWRIGHT_REGENERATE_GOLDEN") != nullptr)
    {
        std::ofstream out(goldenListPath);
        for (const auto& hash : hashes)
            out << hash << '\n';
        GTEST_SKIP() << "Rewrote " << goldenListPath;
    }

    std::ifstream in(goldenListPath);
    ASSERT_TRUE(in) << goldenListPath;
    std::vector<std::string> recorded;
    for (std::string line; std::getline(in, line);)
        recorded.push_back(line);
    ASSERT_EQ(recorded.size(), hashes.size());
    for (int i = 0; i < goldenPlanCount; ++i)
        EXPECT_EQ(hashes[i], recorded[i]) << "plan " << i;
}
