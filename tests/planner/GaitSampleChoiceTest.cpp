// Random streams, sample choice, procedural variation and clean-mode detection, observed in plans.

#include "tests/planner/GaitPlanFixture.h"

#include <set>

using namespace clop;
using namespace clop::gaittest;

namespace
{

// Reduces a plan to its sample choices in hit order, so that two runs compare with one vector
// equality that covers length as well as content.
std::vector<int> sampleSequence(const PlanResult& result)
{
    std::vector<int> sequence;
    for (const auto& hit : result.hits)
        sequence.push_back(hit.sampleIndex);
    return sequence;
}

} // namespace

// The first motion number decides the first cycle's drift and so the second cycle's length. In a loop of
// exactly two constant-tempo walk cycles the loop period reveals it.
TEST(GaitRandomStreams, SeedZeroStartsTheMotionStreamAtTheIncrement)
{
    auto settings = baseSettings(0);
    settings.loop = true;
    // The requested 2 s is not the result: the period is a whole number of cycles, nominally 2 *
    // 4/3 = 2.667 s before drift.
    settings.values["duration"] = 2.0; // two cycles of 4/3 s
    settings.values["jitter"] = 0;
    settings.values["tempoDrift"] = 20;
    settings.values["cycleStability"] = 0;
    const auto result = runPlan(settings);

    // From seed 0 the first step gives 0 * 1664525 + 1013904223, so the increment itself is the
    // first number and u is about 0.2361.
    const double u = 1013904223.0 / 4294967296.0;
    // The unsigned product wraps modulo 2^32, which is the generator's own modulus. It leaves
    // 1196435762, so v is about 0.2786.
    const std::uint32_t second = 1013904223u * 1664525u + 1013904223u;
    const double v = second / 4294967296.0;
    // Box-Muller turns the two uniform numbers into one normal number, here about -0.303. Swapping
    // u and v would give another value.
    const double g1 = std::sqrt(-2 * std::log(u)) * std::cos(2 * M_PI * v);
    // The product is 0.12, so the cap of 0.08 decides.
    const double limit = std::min(0.08, 0.20 * (0.25 + 0.35)); // walk drift in loop mode, stability 0
    // With g1 * 0.08 * 0.45 the clamp would act only beyond |g1| = 2.22. Here the drift is about
    // 0.98908.
    const double cycleDrift = 1 + std::clamp(g1 * limit * 0.45, -limit, limit);
    // At stability 0 a fifth of the first cycle's deviation carries over, giving about 0.99782.
    const double secondDrift = 1 + (cycleDrift - 1) * (0.06 + 0.14);
    // The first cycle keeps its nominal length and only the second is scaled, so the period is
    // about 2.66375 s. The tight tolerance makes any other first number fail.
    EXPECT_NEAR(result.duration, 4.0 / 3.0 * (1 + secondDrift), 1e-9);
}

TEST(GaitSampleChoice, TwoSamplesAlternateStrictly)
{
    const auto result = runPlan(baseSettings(), spreadFeatures(2));
    // Guards against a pass on a plan too short to show a repeat.
    ASSERT_GT(result.hits.size(), 20u);
    for (std::size_t i = 1; i < result.hits.size(); ++i)
        EXPECT_NE(result.hits[i].sampleIndex, result.hits[i - 1].sampleIndex) << i;
}

TEST(GaitSampleChoice, OneSampleIsAlwaysIndexZero)
{
    const auto result = runPlan(baseSettings(), spreadFeatures(1));
    for (const auto& hit : result.hits)
        EXPECT_EQ(hit.sampleIndex, 0);
}

// The last `cooldown` choices rest, so the shortest distance between two uses of a sample is cooldown + 1.
// Hits are in time order; without a stop the choices are made in generation order, which in walk is the
// same order.
TEST(GaitSampleChoice, CooldownGrowsWithTheSquareRootOfTheSampleCount)
{
    struct Case
    {
        int samples, cooldown;
    };
    // The expected cooldowns are half the square root of the count: 2 / 2, 4 / 2 and 10 / 2.
    for (const auto c : {Case{4, 1}, Case{16, 2}, Case{100, 5}})
    {
        auto settings = baseSettings();
        // 30 s of walk at 60 cycles a minute gives roughly 120 hits, enough for even 100 samples
        // to come round again.
        settings.values["duration"] = 30;
        settings.values["tempo"] = 60;
        const auto result = runPlan(settings, spreadFeatures(c.samples));
        std::map<int, int> lastSeen;
        // If no sample were ever reused, this start value would remain and fail the equality
        // below.
        int shortest = 1 << 30;
        for (int i = 0; i < static_cast<int>(result.hits.size()); ++i)
        {
            const int index = result.hits[(size_t)i].sampleIndex;
            // The first use has no distance yet, and reading the map without this check would
            // insert a false position 0.
            if (lastSeen.count(index))
                shortest = std::min(shortest, i - lastSeen[index]);
            lastSeen[index] = i;
        }
        EXPECT_EQ(shortest, c.cooldown + 1) << c.samples << " samples";
    }
}

// Without the equal-strength rule the level would be 0/0 and every choice would fall to the last candidate.
TEST(GaitSampleChoice, EqualStrengthsChooseByTimbreAlone)
{
    std::vector<juce::var> features;
    for (int i = 0; i < 6; ++i)
    {
        Features f;
        // One shared strength makes the strength range zero, while the other features run apart,
        // such as brightness from 0.1 to 0.85.
        f.strength = 0.4;
        f.bright = 0.1 + 0.15 * i;
        f.low = 0.7 - 0.1 * i;
        f.attack = 0.2 + 0.1 * i;
        f.tail = 0.5;
        features.push_back(featureObject(f));
    }
    auto settings = baseSettings();
    settings.values["duration"] = 20;
    const auto result = runPlan(settings, features);
    std::set<int> used;
    for (const auto& hit : result.hits)
        used.insert(hit.sampleIndex);
    // Falling to the last candidate each time would only rotate through the few samples at the end
    // of the list, as many as the cooldown plus one.
    EXPECT_GE(used.size(), 4u);

    // Scaling every strength alike leaves the choices unchanged: only the timbre decides.
    std::vector<juce::var> louder;
    for (const auto& f : features)
    {
        // Copies of a var share their DynamicObject, so without the clone the new strength would
        // also be written into the original features.
        auto copy = f.clone();
        copy.getDynamicObject()->setProperty("strength", 0.9);
        louder.push_back(copy);
    }
    EXPECT_EQ(sampleSequence(runPlan(settings, louder)), sampleSequence(result));
}

// The variation always draws its five numbers, so the amount changes only rates, gains and brightness.
TEST(GaitSampleChoice, SampleVariantChangesGainsAndRatesButNotChoicesOrTiming)
{
    auto a = baseSettings();
    a.gait = 1;
    a.values["tempo"] = 76;
    // Pan scales with this setting, so a non-zero value lets the pan comparison reveal a shifted
    // random stream.
    a.values["panStrength"] = 80;
    auto b = a;
    b.values["sampleVariant"] = 5;
    const auto ra = runPlan(a), rb = runPlan(b);
    // Must stop the test on a mismatch, because the loop indexes both plans with one counter.
    ASSERT_EQ(ra.hits.size(), rb.hits.size());
    int gainsDiffer = 0, ratesDiffer = 0;
    for (std::size_t i = 0; i < ra.hits.size(); ++i)
    {
        EXPECT_EQ(ra.hits[i].sampleIndex, rb.hits[i].sampleIndex) << i;
        EXPECT_DOUBLE_EQ(ra.hits[i].time, rb.hits[i].time) << i;
        EXPECT_DOUBLE_EQ(ra.hits[i].pan, rb.hits[i].pan) << i; // the draws after the variant are unchanged
        gainsDiffer += ra.hits[i].gain != rb.hits[i].gain;
        ratesDiffer += ra.hits[i].rate != rb.hits[i].rate;
    }
    // Each hit has to differ, not just some, so a variation that skipped a single hit would fail.
    EXPECT_EQ(gainsDiffer, static_cast<int>(ra.hits.size()));
    EXPECT_EQ(ratesDiffer, static_cast<int>(ra.hits.size()));
}

// Gains are expected to move and are left unchecked. Equal choices and times show that the volume
// amount does not disturb the draws behind them.
TEST(GaitSampleChoice, VolumeVariationLeavesChoicesAndContactTimes)
{
    auto a = baseSettings();
    a.gait = 3;
    a.values["tempo"] = 135;
    auto b = a;
    b.values["volJitter"] = 70;
    const auto ra = runPlan(a), rb = runPlan(b);
    ASSERT_EQ(ra.hits.size(), rb.hits.size());
    for (std::size_t i = 0; i < ra.hits.size(); ++i)
    {
        EXPECT_EQ(ra.hits[i].sampleIndex, rb.hits[i].sampleIndex) << i;
        EXPECT_DOUBLE_EQ(ra.hits[i].time, rb.hits[i].time) << i;
    }
}

TEST(GaitCleanMode, DetectedOnlyAtExactlyNeutralMassWithAllVariationOff)
{
    auto settings = baseSettings();
    for (const char* key : {"sampleVariant", "transient", "body", "volJitter", "pitchJitter"})
        settings.values[key] = 0;
    settings.values["mass"] = 500.0;
    settings.values["panStrength"] = 60;
    settings.values["energy"] = 90;
    const auto clean = runPlan(settings);
    // Energy 60 is the neutral point with gain 1, and 90 gives 1.5^0.82, about 1.394.
    const double energy = std::pow(90.0 / 60.0, 0.82);
    for (int i = 0; i < static_cast<int>(clean.hits.size()); ++i)
    {
        const auto& hit = clean.hits[(size_t)i];
        const auto foot = footOf(clean, i);
        // Left feet are negative and forefeet lie wider than hind feet. Pan strength 60 scales
        // them to 0.288 and 0.18.
        const double footPan = (foot == "LF"   ? -0.48
                                : foot == "RF" ? 0.48
                                : foot == "LH" ? -0.30
                                               : 0.30) *
                               0.6;
        EXPECT_TRUE(hit.clean);
        EXPECT_EQ(hit.rate, 1.0);
        EXPECT_EQ(hit.transient, 0.0);
        EXPECT_EQ(hit.body, 0.0);
        // The gain is the energy factor alone, without the foot profile, beat accent or
        // close-impact reduction that other plans apply.
        EXPECT_DOUBLE_EQ(hit.gain, energy);
        EXPECT_DOUBLE_EQ(hit.pan, footPan);
        EXPECT_FALSE(hitJson(clean, i).hasProperty("preserveTexture"));
    }

    // The variation settings are still zero, so this one step of mass is all that ends clean mode.
    settings.values["mass"] = 499;
    const auto notClean = runPlan(settings);
    for (int i = 0; i < static_cast<int>(notClean.hits.size()); ++i)
    {
        EXPECT_FALSE(notClean.hits[(size_t)i].clean);
        EXPECT_TRUE(hitJson(notClean, i).hasProperty("preserveTexture"));
    }
}

TEST(GaitDeterminism, EqualInputsGiveIdenticalTextAndSeedsDiffer)
{
    auto settings = baseSettings(77);
    settings.gait = 2;
    settings.values["tempo"] = 94;
    settings.saddle = true;
    settings.start = true;
    settings.stop = true;
    const auto first = runPlan(settings), second = runPlan(settings);
    // The text holds the entire result, so this covers saddle events and duration as well as hits.
    EXPECT_EQ(first.text, second.text);

    settings.seed = 78;
    const auto other = runPlan(settings);
    // Comparing times shows that the seed reaches the motion itself and not just the sample
    // choices.
    std::vector<double> firstTimes, otherTimes;
    for (const auto& hit : first.hits)
        firstTimes.push_back(hit.time);
    for (const auto& hit : other.hits)
        otherTimes.push_back(hit.time);
    EXPECT_NE(firstTimes, otherTimes);
}

TEST(GaitDeterminism, NoSamplesGiveAnEmptySchedule)
{
    // The inner catch checks the message and rethrows, so that the outer macro still sees the
    // exception and its type.
    EXPECT_THROW(
        {
            try
            {
                runPlan(baseSettings(), {});
            }
            catch (const std::runtime_error& error)
            {
                EXPECT_STREQ(error.what(), "Empty schedule");
                throw;
            }
        },
        std::runtime_error);

    // The plan itself: no hits, no saddle events, duration 0 (wrapped so the host accepts the result).
    const juce::String probe = gaitScript() +
                               "\nvar planUnderTest = plan;\n"
                               "plan = function (p) { var r = planUnderTest(p);\n"
                               "  return { hits: [{ time: 0, sampleIndex: 0, gain: 1, probe: r }],"
                               " saddle: [], duration: 1 }; };\n";
    auto settings = baseSettings();
    // With the saddle layer switched on, its empty list shows that it yields nothing when there
    // are no hits.
    settings.saddle = true;
    // The wrapper's single dummy hit gets past the empty-schedule check and carries the real plan
    // in its probe member.
    const auto wrapped = runPlannerScript(probe, buildPlanInput(settings, {}, 24, 12));
    const auto& inner = wrapped.json()["hits"][0]["probe"];
    EXPECT_EQ(inner["hits"].size(), 0);
    EXPECT_EQ(inner["saddle"].size(), 0);
    EXPECT_EQ(static_cast<double>(inner["duration"]), 0.0);
}
