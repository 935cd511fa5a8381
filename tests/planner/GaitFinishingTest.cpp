// The finishing passes: calibration of extreme humanization, loop folding and the close-impact mix.

#include "tests/planner/GaitPlanFixture.h"

using namespace clop;
using namespace clop::gaittest;

namespace
{

// In a steady walk on samples without low end, a hit's body after the kinematics pass is the foot's base
// body × clamp(variation^0.10): variation is nominal / final cycle length, so each cycle's length factor
// can be read back from any of its hits.
double cycleLengthVariation(double jitter)
{
    auto settings = baseSettings();
    settings.values["duration"] = 30;
    settings.values["jitter"] = jitter;
    Features plain;
    plain.low = 0;
    const auto result = runPlan(settings, uniformFeatures(8, plain));
    std::vector<double> factors;
    for (const auto& [beat, hits] : hitsByBeat(result))
    {
        const int i = hits.front();
        const auto foot = footOf(result, i);
        const double base = 42.0 / 60.0 * (foot == "LH" || foot == "RH" ? 1.16 : 1.04);
        factors.push_back(std::pow(result.hits[(size_t)i].body / base, -10.0));
    }
    double mean = 0, variance = 0;
    for (const double f : factors)
        mean += f;
    mean /= static_cast<double>(factors.size());
    for (const double f : factors)
        variance += (f - mean) * (f - mean);
    variance /= static_cast<double>(factors.size());
    return std::sqrt(variance) / mean;
}

} // namespace

TEST(GaitCalibration, OnlyTheDialsMaximumForcesFortyPercentVariation)
{
    EXPECT_NEAR(cycleLengthVariation(100), 0.40, 1e-6);
    EXPECT_GT(std::abs(cycleLengthVariation(99) - 0.40), 0.02);
}

TEST(GaitLoop, PeriodIsTheSumOfTheCyclesAndEveryTimeLiesInside)
{
    auto steady = baseSettings();
    steady.loop = true;
    steady.values["duration"] = 7.5; // six cycles of 4/3 s
    steady.values["tempoDrift"] = 0;
    steady.values["jitter"] = 0;
    steady.saddle = true;
    const auto exact = runPlan(steady);
    EXPECT_NEAR(exact.duration, 8.0, 1e-9);

    auto lively = baseSettings(5);
    lively.loop = true;
    lively.gait = 3;
    lively.values["tempo"] = 135;
    lively.values["jitter"] = 60;
    lively.saddle = true;
    for (const auto& result : {exact, runPlan(lively)})
    {
        ASSERT_FALSE(result.saddle.empty());
        for (const auto& hit : result.hits)
        {
            EXPECT_GE(hit.time, 0.0);
            EXPECT_LT(hit.time, result.duration);
        }
        for (const auto& event : result.saddle)
        {
            EXPECT_GE(event.time, 0.0);
            EXPECT_LT(event.time, result.duration);
        }
    }
}

// Dissociation 0 against 120 (correlation 0) gives the same draws, samples, gains and pans, but in the
// second plan every diagonal is spread beyond the 45 ms window. So the first plan's close pairs show
// exactly what the close-impact pass did.
TEST(GaitCloseImpact, NearPairsAreCompensatedAndNudgedApart)
{
    auto close = baseSettings();
    close.gait = 1;
    close.values["tempo"] = 76;
    close.values["cycleCorrelation"] = 0;
    close.values["dissociation"] = 0;
    close.values["panStrength"] = 100;
    auto apart = close;
    apart.values["dissociation"] = 120;
    Features textured;
    textured.rustle = 1; // every filter frequency starts at exactly 18000 Hz
    const auto features = uniformFeatures(8, textured);
    const auto a = runPlan(close, features), b = runPlan(apart, features);

    int checked = 0;
    double nearestTo10ms = 1, exampleCompensation = 0, exampleNudge = 0, exampleSide = 0;
    for (int i = 0; i < static_cast<int>(a.hits.size()); ++i)
    {
        int partner = -1;
        for (int j = 0; j < static_cast<int>(a.hits.size()); ++j)
            if (j != i && std::abs(a.hits[(size_t)j].time - a.hits[(size_t)i].time) <= 0.045)
            {
                ASSERT_EQ(partner, -1) << "a diagonal is expected to be isolated";
                partner = j;
            }
        ASSERT_GE(partner, 0);
        const int same = hitOf(b, beatOf(a, i), footOf(a, i).toRawUTF8());
        ASSERT_GE(same, 0);
        const auto& before = b.hits[(size_t)same];
        for (int j = 0; j < static_cast<int>(b.hits.size()); ++j)
            ASSERT_TRUE(j == same || std::abs(b.hits[(size_t)j].time - before.time) > 0.045);

        const double distance = std::abs(a.hits[(size_t)partner].time - a.hits[(size_t)i].time);
        const double proximity = std::exp(-distance / 0.018);
        const double side = a.hits[(size_t)partner].time < a.hits[(size_t)i].time ? 1 : -1;
        const auto& after = a.hits[(size_t)i];
        EXPECT_NEAR(after.gain, std::max(0.025, before.gain / std::sqrt(1 + 0.72 * proximity)), 1e-12);
        EXPECT_NEAR(after.transient, before.transient * (1 - 0.1 * std::min(1.0, proximity)), 1e-12);
        ASSERT_LT(distance, 0.018);
        EXPECT_DOUBLE_EQ(before.filterFreq, 18000.0);
        EXPECT_NEAR(after.filterFreq, 18000.0 * (side > 0 ? 0.985 : 1.012), 1e-9);
        EXPECT_NEAR(after.pan, std::clamp(before.pan + side * 0.018, -1.0, 1.0), 1e-12);
        if (std::abs(distance - 0.010) < nearestTo10ms)
        {
            nearestTo10ms = std::abs(distance - 0.010);
            exampleCompensation = after.gain / before.gain;
            exampleNudge = after.pan - before.pan;
            exampleSide = side;
        }
        ++checked;
    }
    EXPECT_GT(checked, 40);

    // The worked example: about 10 ms apart, compensation about 0.84, the later hoof nudged right.
    ASSERT_LT(nearestTo10ms, 0.0005);
    EXPECT_NEAR(exampleCompensation, 0.84, 0.005);
    EXPECT_NEAR(exampleNudge, exampleSide * 0.018, 1e-12);
}
