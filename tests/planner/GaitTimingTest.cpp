// Tempo, gait transitions, ramps and the geometry of the gait cycles, observed in the hits.

#include "tests/planner/GaitPlanFixture.h"

using namespace clop;
using namespace clop::gaittest;

namespace
{

ParameterSet gaitSettings(int gait, double tempo)
{
    auto settings = baseSettings();
    settings.gait = gait;
    settings.values["tempo"] = tempo;
    return settings;
}

// Humanization off and beats fully tied: only the shared per-cycle displacement is left.
ParameterSet metronomic(int gait, double tempo)
{
    auto settings = gaitSettings(gait, tempo);
    settings.values["jitter"] = 0;
    settings.values["cycleCorrelation"] = 100;
    return settings;
}

double contactTime(const PlanResult& result, int beat, const char* foot)
{
    const int i = hitOf(result, beat, foot);
    EXPECT_GE(i, 0) << foot << " in cycle " << beat;
    return i >= 0 ? result.hits[(size_t)i].time : 0.0;
}

} // namespace

TEST(GaitTempo, SingleGaitRunsAtTheTempoSetting)
{
    const auto result = runPlan(gaitSettings(2, 101));
    for (int i = 0; i < static_cast<int>(result.hits.size()); ++i)
        EXPECT_DOUBLE_EQ(member(result, i, "tempo"), 101.0);
}

TEST(GaitTempo, WalkTrotKeepsTheDefaultRatioAlongTheSmoothstep)
{
    auto settings = gaitSettings(3, 90); // the selected gait is ignored in a transition mode
    settings.mode = 1;
    settings.values["duration"] = 12;
    settings.values["transitionAt"] = 4;
    settings.values["transitionDur"] = 3;
    settings.values["jitter"] = 0;
    const auto result = runPlan(settings);
    int during = 0;
    for (int i = 0; i < static_cast<int>(result.hits.size()); ++i)
    {
        const double t = result.hits[(size_t)i].time, tempo = member(result, i, "tempo");
        if (t < 3.9)
            EXPECT_DOUBLE_EQ(tempo, 90.0) << t;
        else if (t > 7.1)
            EXPECT_NEAR(tempo, 90.0 * 76 / 45, 1e-9) << t;
        else if (t > 4.1 && t < 6.9)
        {
            // The landing time may differ from the time the tempo was read by the contact-order guard only.
            const double expected = 90.0 * (1 + (76.0 / 45 - 1) * smoothstep01((t - 4) / 3));
            EXPECT_NEAR(tempo, expected, 0.5) << t;
            ++during;
        }
    }
    EXPECT_GT(during, 4);
}

TEST(GaitTempo, FirstTransitionBeyondTheCruiseStaysInTheFirstGait)
{
    auto settings = gaitSettings(0, 60);
    settings.mode = 4;
    settings.values["duration"] = 6;
    settings.values["transitionAt"] = 20;
    const auto result = runPlan(settings);
    for (int i = 0; i < static_cast<int>(result.hits.size()); ++i)
        EXPECT_DOUBLE_EQ(member(result, i, "tempo"), 60.0);
}

TEST(GaitTempo, ZeroTransitionDurationActsAsATenthOfASecond)
{
    auto settings = gaitSettings(0, 45);
    settings.mode = 5;
    settings.values["transitionAt"] = 2;
    settings.values["transitionDur"] = 0;
    auto tenth = settings;
    tenth.values["transitionDur"] = 0.1;
    EXPECT_EQ(runPlan(settings).text, runPlan(tenth).text);
}

TEST(GaitTempo, TempoChangeIsAnSCurveAroundTheMiddleOfTheCruise)
{
    auto settings = metronomic(1, 80);
    settings.values["duration"] = 30;
    settings.values["tempoChange"] = 20;
    settings.values["tempoChangeTime"] = 5;
    const auto result = runPlan(settings);
    for (int i = 0; i < static_cast<int>(result.hits.size()); ++i)
    {
        const double t = result.hits[(size_t)i].time, tempo = member(result, i, "tempo");
        if (t < 9.99)
            EXPECT_DOUBLE_EQ(tempo, 80.0) << t;
        else if (t > 20.01)
            EXPECT_DOUBLE_EQ(tempo, 96.0) << t;
        else // the offset shift is below a millisecond here
            EXPECT_NEAR(tempo, 80.0 * (1 + 0.2 * smoothstep01((t - 10) / 10)), 0.01) << t;
    }

    // A cruise shorter than the change spans it whole: the tempo rises from the first contact on.
    settings.values["duration"] = 6;
    const auto shortCruise = runPlan(settings);
    EXPECT_DOUBLE_EQ(member(shortCruise, 0, "tempo"), 80.0);
    EXPECT_GT(member(shortCruise, 1, "tempo"), 80.0);
}

// The start ramp's tempo is the natural tempo of the blended ramp gait (walk, trot, canter in the first,
// second and third second of a 3 s ramp into gallop) times the rising factor 0.45 ... 1.
TEST(GaitTempo, StartRampIntoGallopPassesWalkTrotAndCanter)
{
    auto settings = metronomic(3, 135);
    settings.start = true;
    settings.values["motionStartTime"] = 3;
    settings.values["duration"] = 4;
    settings.saddle = true;
    const auto result = runPlan(settings);
    const double defaults[] = {45, 76, 94, 135};
    int perSecond[3] = {0, 0, 0};
    for (int i = 0; i < static_cast<int>(result.hits.size()); ++i)
    {
        const double t = result.hits[(size_t)i].time;
        if (t >= 3)
            continue;
        const double position = t; // p = t / 3 times rank 3
        const int rank = static_cast<int>(std::floor(position));
        const double natural =
            defaults[rank] + (defaults[rank + 1] - defaults[rank]) * smoothstep01(position - rank);
        // The tempo is read at the last trial time of the landing bisection, a fraction of a microsecond
        // away from the landing itself.
        EXPECT_NEAR(member(result, i, "tempo"), natural * (0.45 + 0.55 * smoothstep01(t / 3)), 1e-4) << t;
        ++perSecond[rank];
    }
    for (int second = 0; second < 3; ++second)
        EXPECT_GT(perSecond[second], 0) << second;

    // The saddle layer follows the cycles' gaits: walk first, only gallop once the ramp is over.
    ASSERT_FALSE(result.saddle.empty());
    EXPECT_EQ(result.saddle.front().gait, "walk");
    for (const auto& event : result.saddle)
    {
        if (event.time > 4.0)
        {
            EXPECT_EQ(event.gait, "gallop") << event.time;
        }
    }
}

// The stop ramp steps down from the (possibly fractional) gait rank the cruise ends in to walk, its tempo
// falling to 45 % of the walk-equivalent of the final cruise tempo and staying there once the ramp is over.
TEST(GaitTempo, StopRampStepsDownThroughTheGaitsToSlowWalk)
{
    const double dt[] = {45, 76, 94, 135};
    struct Case
    {
        int gait, mode;
        double tempo, transitionAt, transitionDur;
        double endRank; // the cruise's rank at its end
        double finalTempo;
    };
    // Gallop alone ends at rank 3; walk-trot with the transition half done at the end of the cruise ends
    // at rank 0.5, and the walk-equivalent of its cruise tempo is the tempo setting itself.
    const Case cases[] = {{3, 0, 135, 0, 1, 3.0, 45.0 / 135 * 135 * 0.45}, {0, 1, 60, 7, 2, 0.5, 60 * 0.45}};
    for (const auto& c : cases)
    {
        auto settings = gaitSettings(c.gait, c.tempo);
        settings.mode = c.mode;
        settings.values["duration"] = 8;
        settings.values["transitionAt"] = c.transitionAt;
        settings.values["transitionDur"] = c.transitionDur;
        settings.values["motionStopTime"] = 6;
        settings.stop = true;
        settings.seed = 20240617; // its first contact lands after 0, so no offset shifts the hit times
        const auto result = runPlan(settings);
        ASSERT_GT(result.hits.front().time, 0.0) << "gait " << c.gait;

        const int r = static_cast<int>(std::floor(c.endRank));
        const double endBlend = c.endRank - r;
        const double initial = dt[r] + (dt[std::min(3, r + 1)] - dt[r]) * smoothstep01(endBlend);
        const double cruiseEndTempo = c.mode == 0 ? c.tempo : initial * c.tempo / dt[0];
        int during = 0, after = 0;
        for (int i = 0; i < static_cast<int>(result.hits.size()); ++i)
        {
            const double t = result.hits[(size_t)i].time, tempo = member(result, i, "tempo");
            if (t >= 14.05)
            {
                EXPECT_NEAR(tempo, c.finalTempo, 1e-9) << t;
                ++after;
            }
            else if (t > 8.05 && t < 13.95)
            {
                const double p = 1 - (t - 8) / 6, pos = c.endRank * p;
                const int i0 = static_cast<int>(std::floor(pos));
                const double natural = dt[i0] + (dt[std::min(3, i0 + 1)] - dt[i0]) * smoothstep01(pos - i0);
                EXPECT_NEAR(tempo, natural / initial * cruiseEndTempo * (0.45 + 0.55 * smoothstep01(p)), 1e-4)
                    << "gait " << c.gait << " at " << t;
                ++during;
            }
        }
        EXPECT_GT(during, 8) << "gait " << c.gait;
        EXPECT_GT(after, 0) << "gait " << c.gait;
    }
}

TEST(GaitTempo, LoopModeIgnoresStartAndStop)
{
    auto settings = gaitSettings(1, 76);
    settings.loop = true;
    settings.saddle = true;
    auto withRamps = settings;
    withRamps.start = true;
    withRamps.stop = true;
    EXPECT_EQ(runPlan(settings).text, runPlan(withRamps).text);
}

TEST(GaitTempo, ACycleLongerThanAThousandSecondsFails)
{
    auto settings = gaitSettings(0, 45);
    settings.values["tempo"] = 0.05; // far below the dial: a cycle of 1200 s
    try
    {
        runPlan(settings);
        FAIL() << "expected the motion clock to give up";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "Error: Motion clock exceeds safety limit");
    }
}

// At 100 % speed and stride the first cycle (no drift yet, constant tempo) shows the nominal phases.
TEST(GaitCycle, NominalBeatPhasesAtNeutralSpeedAndStride)
{
    struct Case
    {
        int gait;
        double tempo;
        std::vector<const char*> feet; // the first foot of each beat
        std::vector<double> phases;
        double tolerance; // a pair's first hoof keeps a residual of up to 0.5 ms
    };
    const Case cases[] = {
        {0, 45, {"LH", "LF", "RH", "RF"}, {0, 0.2331, 0.4834, 0.7242}, 1e-4},
        {1, 76, {"LH", "RH"}, {0, 0.4866}, 1.3e-3},
        {2, 94, {"LH", "RH", "RF"}, {0, 0.1634, 0.3417}, 9e-4},
        {3, 135, {"LH", "RH", "LF", "RF"}, {0, 0.1493, 0.2965, 0.7205}, 1e-4},
    };
    for (const auto& c : cases)
    {
        const auto result = runPlan(metronomic(c.gait, c.tempo));
        const double length = 60.0 / c.tempo;
        const double origin = contactTime(result, 0, c.feet[0]);
        for (std::size_t b = 1; b < c.feet.size(); ++b)
            EXPECT_NEAR((contactTime(result, 0, c.feet[b]) - origin) / length, c.phases[b], c.tolerance)
                << "gait " << c.gait << " beat " << b;
    }
}

// With correlation 100 and no humanization every contact of a cycle moves by the same displacement, so the
// ratios of the beat intervals are the nominal ones in every cycle, whatever its drift.
TEST(GaitCycle, FullCorrelationMovesBeatsOnlyTogether)
{
    const auto tied = runPlan(metronomic(0, 45));
    const auto groups = hitsByBeat(tied);
    ASSERT_GT(groups.size(), 4u);
    for (const auto& [beat, hits] : groups)
    {
        ASSERT_EQ(hits.size(), 4u);
        const double t0 = tied.hits[(size_t)hits[0]].time;
        const double first = tied.hits[(size_t)hits[1]].time - t0;
        EXPECT_NEAR((tied.hits[(size_t)hits[2]].time - t0) / first, 0.4833776224 / 0.2331258741, 1e-5)
            << beat;
        EXPECT_NEAR((tied.hits[(size_t)hits[3]].time - t0) / first, 0.7242447552 / 0.2331258741, 1e-5)
            << beat;
    }

    auto loose = metronomic(0, 45);
    loose.values["cycleCorrelation"] = 40;
    const auto free = runPlan(loose);
    const auto freeGroups = hitsByBeat(free);
    const auto& hits = freeGroups.at(2);
    EXPECT_GT(std::abs((free.hits[(size_t)hits[2]].time - free.hits[(size_t)hits[0]].time) /
                           (free.hits[(size_t)hits[1]].time - free.hits[(size_t)hits[0]].time) -
                       0.4833776224 / 0.2331258741),
              1e-4);
}

TEST(GaitCycle, WalkAlwaysHasTwoOrThreeFeetOnTheGround)
{
    auto settings = gaitSettings(0, 45);
    settings.values["duration"] = 12;
    const auto result = runPlan(settings);
    for (double t = 2.0; t < 11.0; t += 0.005)
    {
        int down = 0;
        for (int i = 0; i < static_cast<int>(result.hits.size()); ++i)
            down += result.hits[(size_t)i].time <= t &&
                    t < result.hits[(size_t)i].time + member(result, i, "stanceDuration");
        EXPECT_TRUE(down == 2 || down == 3) << t << ": " << down;
    }
}

// The natural split of 7 to 12 ms, widened by the per-hoof residual of at most 0.5 ms each.
TEST(GaitCycle, TrotDiagonalsAreTwoHoovesAFewMillisecondsApart)
{
    auto settings = gaitSettings(1, 76);
    settings.values["dissociation"] = 0;
    settings.values["duration"] = 20;
    const auto result = runPlan(settings);
    double smallest = 1, largest = 0;
    for (const auto& [beat, hits] : hitsByBeat(result))
    {
        if (hits.size() != 4)
            continue;
        for (const auto& [first, second] : {std::pair{"LH", "RF"}, std::pair{"RH", "LF"}})
        {
            const double split = contactTime(result, beat, second) - contactTime(result, beat, first);
            smallest = std::min(smallest, split);
            largest = std::max(largest, split);
        }
    }
    EXPECT_GE(smallest, 0.006);
    EXPECT_LE(largest, 0.013);
    EXPECT_GT(largest - smallest, 0.002);
}

// Dissociation widens the split but the pair's two uniform numbers are drawn either way: the first hooves,
// the choices and the cycle lengths stay put.
TEST(GaitCycle, DissociationMovesOnlyTheSecondHoof)
{
    auto narrow = gaitSettings(1, 76);
    narrow.values["dissociation"] = 0;
    auto wide = narrow;
    wide.values["dissociation"] = 30;
    const auto a = runPlan(narrow), b = runPlan(wide);
    ASSERT_EQ(a.hits.size(), b.hits.size());
    for (int beat = 0; beat < 8; ++beat)
    {
        EXPECT_NEAR(contactTime(a, beat, "LH"), contactTime(b, beat, "LH"), 1e-12);
        EXPECT_NEAR(contactTime(a, beat, "RH"), contactTime(b, beat, "RH"), 1e-12);
        EXPECT_GT(contactTime(b, beat, "RF") - contactTime(a, beat, "RF"), 0.005);
        EXPECT_EQ(a.hits[(size_t)hitOf(a, beat, "LF")].sampleIndex,
                  b.hits[(size_t)hitOf(b, beat, "LF")].sampleIndex);
    }
}

// Left lead mirrors the canter: RH, then LH + RF, then LF, and LF carries the lead accent 1.11 against the
// outside hind's 0.94 (compared through the mean loudness, without per-hit variation).
TEST(GaitCycle, LeftLeadCanterMirrorsFeetAndAccents)
{
    auto settings = gaitSettings(2, 94);
    settings.left = true;
    settings.values["duration"] = 30;
    settings.values["sampleVariant"] = 0;
    settings.values["volJitter"] = 0;
    const auto result = runPlan(settings);
    double lead = 0, outside = 0;
    int cycles = 0;
    for (const auto& [beat, hits] : hitsByBeat(result))
    {
        ASSERT_EQ(hits.size(), 4u);
        EXPECT_EQ(footOf(result, hits[0]), "RH");
        EXPECT_EQ(footOf(result, hits[1]), "LH");
        EXPECT_EQ(footOf(result, hits[2]), "RF");
        EXPECT_EQ(footOf(result, hits[3]), "LF");
        lead += result.hits[(size_t)hits[3]].gain / 0.96;
        outside += result.hits[(size_t)hits[0]].gain / 1.08;
        ++cycles;
    }
    ASSERT_GT(cycles, 30);
    EXPECT_NEAR(lead / outside, 1.11 / 0.94, 0.02);
}
