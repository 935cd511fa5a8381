// The saddle layer: pulses per gait, the hash-driven variation, transition crossfades, alignment to the
// hooves and the settling movement of a stop.

#include "tests/planner/GaitPlanFixture.h"

using namespace clop;
using namespace clop::gaittest;

namespace
{

std::uint32_t saddleHash(std::uint32_t seed, int cycle, int pulse)
{
    std::uint32_t x = seed ^ (static_cast<std::uint32_t>(cycle + 1) * 0x9e3779b1u) ^
                      (static_cast<std::uint32_t>(pulse + 7) * 0x85ebca6bu);
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}

int saddleCycle(const PlanResult& result, int i)
{
    return static_cast<int>(result.json()["saddle"][i]["cycle"]);
}

bool isSettling(const PlanResult& result, int i)
{
    return static_cast<bool>(result.json()["saddle"][i]["settling"]);
}

void expectNoTwoMovementsWithin35ms(const PlanResult& result)
{
    for (int i = 0; i < static_cast<int>(result.saddle.size()); ++i)
        for (int j = i + 1; j < static_cast<int>(result.saddle.size()); ++j)
        {
            if (!isSettling(result, i) && !isSettling(result, j))
            {
                EXPECT_GE(std::abs(result.saddle[(size_t)j].time - result.saddle[(size_t)i].time), 0.035)
                    << i << ", " << j;
            }
        }
}

} // namespace

// Each cycle holds its gait's pulses, told apart by the hash's slice and pan. Alignment pulls every pulse
// onto its nearest hoof: in canter the second and third pulse both find the lead fore and the quieter third
// one is merged away; in walk, trot and gallop every pulse finds its own hoof.
TEST(GaitSaddle, PulsesPerCycleFollowTheGait)
{
    struct Case
    {
        int gait;
        double tempo;
        int slices;
        double panScale;
        std::vector<int> surviving;
    };
    const Case cases[] = {{0, 45, 12, 0.055, {0, 1}},
                          {1, 76, 24, 0.12, {0, 1}},
                          {2, 94, 24, 0.12, {0, 1}},
                          {3, 135, 24, 0.12, {0, 1, 2}}};
    for (const auto& c : cases)
    {
        auto settings = baseSettings();
        settings.gait = c.gait;
        settings.values["tempo"] = c.tempo;
        settings.values["panStrength"] = 100;
        settings.saddle = true;
        const auto result = runPlan(settings, spreadFeatures(16), 24, 12);
        std::map<int, std::vector<int>> pulses;
        for (int i = 0; i < static_cast<int>(result.saddle.size()); ++i)
        {
            const int cycle = saddleCycle(result, i);
            int pulse = -1;
            for (int k = 0; k < 3 && pulse < 0; ++k)
            {
                const auto h = saddleHash(static_cast<std::uint32_t>(settings.seed), cycle, k);
                const double pan = (((h >> 8) & 255) / 255.0 - 0.5) * c.panScale;
                if (static_cast<int>(h % static_cast<std::uint32_t>(c.slices)) ==
                        result.saddle[(size_t)i].sliceIndex &&
                    std::abs(pan - result.saddle[(size_t)i].pan) < 1e-12)
                    pulse = k;
            }
            pulses[cycle].push_back(pulse);
        }
        EXPECT_EQ(pulses.size(), hitsByBeat(result).size()) << "gait " << c.gait;
        for (auto& [cycle, found] : pulses)
        {
            std::sort(found.begin(), found.end());
            EXPECT_EQ(found, c.surviving) << "gait " << c.gait << " cycle " << cycle;
        }
        expectNoTwoMovementsWithin35ms(result);
    }
}

TEST(GaitSaddle, OffWithoutBothSliceListsButTheSettlingNeedsOnlyTheWalkList)
{
    auto settings = baseSettings();
    settings.saddle = true;
    settings.stop = true;
    const auto features = spreadFeatures(16);

    const auto noGeneral = runPlan(settings, features, 0, 12);
    ASSERT_EQ(noGeneral.saddle.size(), 1u);
    EXPECT_TRUE(isSettling(noGeneral, 0));

    EXPECT_TRUE(runPlan(settings, features, 24, 0).saddle.empty());

    settings.saddle = false;
    EXPECT_TRUE(runPlan(settings, features).saddle.empty());
}

TEST(GaitSaddle, StopEndsWithOneSettlingMovementAfterTheLastContact)
{
    for (const int gait : {0, 1, 3})
    {
        auto settings = baseSettings();
        settings.gait = gait;
        settings.values["tempo"] = gait == 0 ? 45 : gait == 1 ? 76 : 135;
        settings.saddle = true;
        settings.stop = true;
        const auto result = runPlan(settings);
        int settling = 0;
        for (int i = 0; i < static_cast<int>(result.saddle.size()); ++i)
        {
            if (!isSettling(result, i))
                continue;
            ++settling;
            const double after = result.saddle[(size_t)i].time - result.hits.back().time;
            EXPECT_GE(after, 0.10 - 1e-12);
            EXPECT_LE(after, 0.28 + 1e-12);
            EXPECT_EQ(result.saddle[(size_t)i].gait, "walk");
        }
        EXPECT_EQ(settling, 1) << "gait " << gait;
    }
}

// With gains high enough that every hoof gives the alignment its full 1.2, each event's gain is the pulse
// gain × the clamped intensity factor 1.65 × the hash's gain variation × its gait's crossfade weight × 1.2.
// The pulse behind an event is found by its slice and pan, both the hash's. Walk and trot pulses of one
// crossfade cycle mostly land on the same hooves and merge into the louder one.
TEST(GaitSaddle, TransitionCyclesCrossfadeTheTwoGaitsProfiles)
{
    auto settings = baseSettings(31337);
    settings.mode = 1;
    settings.values["duration"] = 20;
    settings.values["transitionAt"] = 4.5;
    settings.values["transitionDur"] = 12;
    settings.values["energy"] = 220;
    settings.values["mass"] = 1000;
    settings.values["panStrength"] = 100;
    settings.saddle = true;
    const auto result = runPlan(settings, spreadFeatures(16), 24, 12);
    const std::uint32_t seed = 31337;

    struct Profile
    {
        std::vector<double> gains;
        int slices;
        double panScale, rate;
    };
    const std::map<juce::String, Profile> profiles{{"walk", {{0.30, 0.24}, 12, 0.055, 0.86}},
                                                   {"trot", {{0.62, 0.66}, 24, 0.12, 1.00}}};
    int halfWay = 0;
    std::map<int, int> crossfadeEvents; // per crossfade cycle
    for (int i = 0; i < static_cast<int>(result.saddle.size()); ++i)
    {
        const auto& event = result.saddle[(size_t)i];
        const int cycle = saddleCycle(result, i);
        const auto& profile = profiles.at(event.gait);
        int pulse = -1;
        std::uint32_t h = 0;
        for (int k = 0; k < static_cast<int>(profile.gains.size()); ++k)
        {
            h = saddleHash(seed, cycle, k);
            const double pan = (((h >> 8) & 255) / 255.0 - 0.5) * profile.panScale;
            if (static_cast<int>(h % static_cast<std::uint32_t>(profile.slices)) == event.sliceIndex &&
                std::abs(pan - event.pan) < 1e-12)
            {
                pulse = k;
                break;
            }
        }
        ASSERT_GE(pulse, 0) << "event " << i;
        const double rate = profile.rate * (1 + (((h >> 10) & 1023) / 1023.0 - 0.5) * 0.055);
        EXPECT_NEAR(event.rate, std::clamp(rate, 0.68, 1.55), 1e-12);

        const double variation = 0.88 + ((h >> 20) & 255) / 255.0 * 0.24;
        const double weight = event.gain / (profile.gains[(size_t)pulse] * 1.65 * variation * 1.2);
        const double progress =
            (result.hits[(size_t)hitOf(result, cycle, "LH")].time - 4.5) / 12; // the cycle's start
        if (progress <= 0 || progress >= 1)
        {
            EXPECT_NEAR(weight, 1.0, 1e-9) << "cycle " << cycle;
            continue;
        }
        const double blend = motionCurve(progress);
        EXPECT_NEAR(weight, event.gait == "walk" ? 1 - blend : blend, 1e-3) << "cycle " << cycle;
        halfWay += std::abs(progress - 0.5) < 0.06;
        ++crossfadeEvents[cycle];
    }
    EXPECT_GT(halfWay, 0);
    ASSERT_GT(crossfadeEvents.size(), 8u);
    int events = 0;
    for (const auto& [cycle, count] : crossfadeEvents)
        events += count;
    EXPECT_LT(events, 3 * static_cast<int>(crossfadeEvents.size())); // most walk and trot pulses merged
    expectNoTwoMovementsWithin35ms(result);
}

TEST(GaitSaddle, SameSeedSameSaddleAndLoopTimesStayInsideThePeriod)
{
    auto settings = baseSettings();
    settings.gait = 2;
    settings.values["tempo"] = 94;
    settings.saddle = true;
    settings.loop = true;
    const auto a = runPlan(settings), b = runPlan(settings);
    ASSERT_EQ(a.saddle.size(), b.saddle.size());
    for (std::size_t i = 0; i < a.saddle.size(); ++i)
    {
        EXPECT_EQ(a.saddle[i].time, b.saddle[i].time);
        EXPECT_EQ(a.saddle[i].sliceIndex, b.saddle[i].sliceIndex);
        EXPECT_GE(a.saddle[i].time, 0.0);
        EXPECT_LT(a.saddle[i].time, a.duration);
    }
}
