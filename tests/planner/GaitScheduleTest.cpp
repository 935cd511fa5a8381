// The cycle loop: start and stop boundaries, planted feet and the per-hit loudness of a trot diagonal.

#include "tests/planner/GaitPlanFixture.h"

using namespace clop;
using namespace clop::gaittest;

namespace
{

double footGain(const juce::String& foot)
{
    return foot == "LH" || foot == "RH" ? 1.08 : 0.96;
}

// The gain before the close-impact pass, undone from the neighbours' distances (hits are in time order).
double gainBeforeCloseImpact(const PlanResult& result, int i)
{
    double proximity = 0;
    const int n = static_cast<int>(result.hits.size());
    for (int j = std::max(0, i - 6); j <= std::min(n - 1, i + 6); ++j)
    {
        const double d = std::abs(result.hits[(size_t)j].time - result.hits[(size_t)i].time);
        if (j != i && d <= 0.045)
            proximity += std::exp(-d / 0.018);
    }
    return result.hits[(size_t)i].gain / std::clamp(1 / std::sqrt(1 + 0.72 * proximity), 0.62, 1.0);
}

} // namespace

TEST(GaitSchedule, StartFromRestBeginsTheFirstCycleAtEighteenHundredths)
{
    auto settings = baseSettings();
    settings.start = true;
    const auto result = runPlan(settings);
    ASSERT_FALSE(result.hits.empty());
    EXPECT_NEAR(result.hits.front().time, 0.18, 0.003);
    EXPECT_EQ(footOf(result, 0), "LH");
}

TEST(GaitSchedule, StopPlantsAllFourFeetAndEndsShortlyAfter)
{
    struct Case
    {
        int gait;
        double tempo;
        bool saddle;
    };
    for (const auto c : {Case{0, 45, false}, Case{3, 135, false}, Case{2, 94, true}})
    {
        auto settings = baseSettings();
        settings.gait = c.gait;
        settings.values["tempo"] = c.tempo;
        settings.stop = true;
        settings.saddle = c.saddle;
        const auto result = runPlan(settings);
        const double plantFrom = 8 + 0.85 * 6;
        const double lastHit = result.hits.back().time;
        std::map<juce::String, double> terminal;
        for (int i = 0; i < static_cast<int>(result.hits.size()); ++i)
        {
            const auto foot = footOf(result, i);
            EXPECT_EQ(terminal.count(foot), 0u) << "foot " << foot << " lands after being planted";
            if (static_cast<bool>(hitJson(result, i)["terminalContact"]))
            {
                terminal[foot] = result.hits[(size_t)i].time;
                EXPECT_GE(result.hits[(size_t)i].time, plantFrom);
                EXPECT_NEAR(member(result, i, "stanceDuration"),
                            std::max(0.18, lastHit + 0.18 - result.hits[(size_t)i].time + 0.1), 1e-9);
            }
        }
        EXPECT_EQ(terminal.size(), 4u) << "gait " << c.gait;

        double expectedEnd = lastHit + 0.18;
        for (const auto& event : result.saddle)
            expectedEnd = std::max(expectedEnd, event.time + 0.001);
        EXPECT_NEAR(result.duration, expectedEnd, 1e-9) << "gait " << c.gait;
    }
}

// A full diagonal's hoof is 28 % quieter than a walk hoof at equal loudness (compared through the mean,
// with the foot profile, the accent and the close-impact compensation taken out), and sits in a narrow pair
// around the centre.
TEST(GaitSchedule, TrotDiagonalIsQuieterAndNarrower)
{
    auto walk = baseSettings();
    walk.values["duration"] = 30;
    walk.values["sampleVariant"] = 0;
    walk.values["volJitter"] = 0;
    walk.values["panStrength"] = 100;
    auto trot = walk;
    trot.gait = 1;
    trot.values["tempo"] = 76;
    const auto w = runPlan(walk), t = runPlan(trot);

    double walkMean = 0, trotMean = 0, trotWidest = 0, walkWidest = 0;
    for (int i = 0; i < static_cast<int>(w.hits.size()); ++i)
    {
        const auto foot = footOf(w, i);
        const bool hind = foot == "LH" || foot == "RH";
        const bool evenBeat = foot == "LH" || foot == "RH"; // walk beats: LH 0, LF 1, RH 2, RF 3
        const double accent = hind ? (evenBeat ? 1.015 : 1.0) : 1.0;
        walkMean += gainBeforeCloseImpact(w, i) / footGain(foot) / accent;
        walkWidest = std::max(walkWidest, std::abs(w.hits[(size_t)i].pan));
    }
    walkMean /= static_cast<double>(w.hits.size());
    for (int i = 0; i < static_cast<int>(t.hits.size()); ++i)
    {
        const auto foot = footOf(t, i);
        const double accent = foot == "LH" || foot == "RF" ? 0.98 : 1.02;
        trotMean += gainBeforeCloseImpact(t, i) / footGain(foot) / accent;
        trotWidest = std::max(trotWidest, std::abs(t.hits[(size_t)i].pan));
    }
    trotMean /= static_cast<double>(t.hits.size());
    EXPECT_NEAR(trotMean / walkMean, 0.72, 0.025);
    EXPECT_LE(trotWidest, 0.34 + 0.018); // plus the close-impact nudge
    EXPECT_GT(walkWidest, 0.40);
}

// Every hit names the gait that weighs more at its time, wherever the settings put the switch: half-way
// through a transition (transitionAt + transitionDur / 2 into the cruise), at each half rank of a start
// ramp, and half-way down a stop ramp. Times within a tenth of a second of a switch are not judged: the
// contact-order guard may move a hoof that late.
TEST(GaitSchedule, EveryHitNamesTheGaitThatWeighsMoreAtItsTime)
{
    struct Case
    {
        const char* name;
        int mode, gait;
        double duration, transitionAt, transitionDur;
        bool start, stop;
        double startTime, stopTime;
        std::vector<double> switches;
        std::vector<juce::String> gaits;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"canter-gallop", 3, 0, 10, 4, 2, false, false, 0, 0, {5}, {"canter", "gallop"}},
        {"walk-trot-canter", 4, 0, 12, 3, 2, false, false, 0, 0, {4, 6}, {"walk", "trot", "canter"}},
        {"start ramp", 0, 3, 4, 0, 0, true, false, 9, 0, {1.5, 4.5, 7.5}, {"walk", "trot", "canter", "gallop"}},
        {"stop ramp", 0, 1, 4, 0, 0, false, true, 0, 4, {6}, {"trot", "walk"}},
    };
    // clang-format on
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto settings = baseSettings();
        settings.mode = c.mode;
        settings.gait = c.gait;
        settings.values["duration"] = c.duration;
        settings.values["transitionAt"] = c.transitionAt;
        settings.values["transitionDur"] = c.transitionDur;
        settings.start = c.start;
        settings.stop = c.stop;
        settings.values["motionStartTime"] = c.startTime;
        settings.values["motionStopTime"] = c.stopTime;
        const auto result = runPlan(settings);
        std::map<std::string, int> seen;
        for (int i = 0; i < static_cast<int>(result.hits.size()); ++i)
        {
            const double t = result.hits[(size_t)i].time;
            std::size_t k = 0;
            bool nearSwitch = false;
            for (const double at : c.switches)
            {
                k += t >= at ? 1 : 0;
                nearSwitch = nearSwitch || std::abs(t - at) < 0.1;
            }
            EXPECT_EQ(result.hits[(size_t)i].gait, hitJson(result, i)["gait"].toString());
            if (nearSwitch)
                continue;
            EXPECT_EQ(result.hits[(size_t)i].gait.toStdString(), c.gaits[k].toStdString())
                << "hit " << i << " at " << t;
            seen[result.hits[(size_t)i].gait.toStdString()]++;
        }
        EXPECT_EQ(seen.size(), c.gaits.size());
    }
}
