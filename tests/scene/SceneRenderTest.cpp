#include "audio/render/HitSynthesis.h"
#include "audio/render/RenderClip.h"
#include "scene/SceneMarkers.h"
#include "scene/ScenePlacement.h"
#include "scene/ScenePlanJson.h"
#include "scene/SceneRoom.h"
#include "scene/SceneRender.h"
#include "tests/render/RenderTestSupport.h"
#include "tests/scene/SceneTestSupport.h"

#include <gtest/gtest.h>

#include <regex>

namespace clop::scene
{
namespace
{

using namespace test;

constexpr int walk = 0, trot = 1, gallop = 3;
constexpr int dirt = 0, wood = 8;

TEST(SceneRender, OneRiderInFrontAtOneMetreWithoutARoomIsThePlainClip)
{
    Scene scene;
    scene.riders = {rider(gallop, dirt, 3.0, 21)};
    scene.riders[0].settings.saddle = true;
    const auto rendered = render(scene);

    const auto plain = renderClip(scene.riders[0].settings, bank().loadSurfaceSamples(dirt, false), bank());
    EXPECT_TRUE(clop::test::identicalAudio(rendered.render->mix, plain->mix));
    EXPECT_TRUE(clop::test::identicalAudio(rendered.render->hoofLayer, plain->hoofLayer));
    EXPECT_TRUE(clop::test::identicalAudio(rendered.render->saddleLayer, plain->saddleLayer));
    EXPECT_EQ(rendered.render->sampleRate, plain->sampleRate);
}

// The share of each third-octave band from 100 Hz to 16 kHz in the average spectrum of the hits' tails
// (10 ms after the onset on, 2048 frames).
std::vector<double> tailProfile(const SceneRender& rendered, bool beforeSwitch, double switchAt)
{
    std::vector<double> sum(1024, 0.0);
    for (const auto& hit : rendered.riders[0].hits)
    {
        // Clear of the switch, so that no tail of the other surface overlaps.
        if (beforeSwitch ? hit.planTime > switchAt - 0.6 : hit.planTime < switchAt + 0.1)
            continue;
        const auto power = powerSpectrum(rendered.render->mix, (int)hit.onsetFrame + 480, 2048);
        for (size_t k = 0; k < sum.size(); ++k)
            sum[k] += power[k];
    }
    std::vector<double> bands;
    double total = 0.0;
    for (double f = 100.0; f < 16000.0; f *= std::pow(2.0, 1.0 / 3.0))
    {
        double band = 0.0;
        for (size_t k = (size_t)(f / 23.4375); k < (size_t)(f * std::pow(2.0, 1.0 / 3.0) / 23.4375); ++k)
            band += sum[k];
        bands.push_back(band);
        total += band;
    }
    for (auto& band : bands)
        band = decibels(band / total);
    return bands;
}

double profileDistance(const std::vector<double>& a, const std::vector<double>& b)
{
    double d = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        d += std::abs(a[i] - b[i]);
    return d / (double)a.size();
}

TEST(SceneRender, APathSwitchesTheHitsSurfaceAtTheSegmentTime)
{
    constexpr double switchAt = 2.5;
    Scene scene;
    scene.riders = {rider(trot, dirt, 5.0, 3)};
    scene.riders[0].path = {{0.0, dirt}, {switchAt, wood}};
    const auto rendered = render(scene);

    // By the plan JSON: surface and sample names switch exactly at the segment's time, every hit taken
    // whole from its surface's plan.
    const auto json = scenePlanJson(scene, rendered);
    const auto* hits = json["riders"][0]["hits"].getArray();
    ASSERT_NE(hits, nullptr);
    int before = 0, after = 0;
    for (const auto& hit : *hits)
    {
        const bool late = (double)hit["planTime"] >= switchAt;
        (late ? after : before)++;
        EXPECT_EQ(hit["surface"].toString(), late ? "wood" : "dirt") << (double)hit["planTime"];
        EXPECT_TRUE(hit["sample"].toString().startsWith(late ? "hoof_wood" : "hoof_dirt")) << hit["sample"].toString();
        const auto& plan = rendered.riders[0].plans[(size_t)(int)hit["plan"]];
        EXPECT_EQ(plan.hits[(size_t)(int)hit["planHit"]].time, (double)hit["planTime"]);
    }
    EXPECT_GT(before, 8);
    EXPECT_GT(after, 8);
    EXPECT_EQ(rendered.riders[0].plans.size(), 2u);

    // By ear, or near it: the tails before the switch sound like the dirt rider's, those after like the
    // wood rider's.
    Scene onDirt = scene, onWood = scene;
    onDirt.riders[0].path = {{0.0, dirt}};
    onWood.riders[0].path = {{0.0, wood}};
    onWood.riders[0].settings.terrain = wood;
    const auto dirtOnly = render(onDirt), woodOnly = render(onWood);
    const auto early = tailProfile(rendered, true, switchAt), late = tailProfile(rendered, false, switchAt);
    EXPECT_LT(profileDistance(early, tailProfile(dirtOnly, true, switchAt)),
              0.5 * profileDistance(early, tailProfile(woodOnly, true, switchAt)));
    EXPECT_LT(profileDistance(late, tailProfile(woodOnly, false, switchAt)),
              0.5 * profileDistance(late, tailProfile(dirtOnly, false, switchAt)));
}

TEST(SceneRender, ARiderCrossingFromLeftToRightMovesItsEnergyAcross)
{
    Scene scene;
    scene.riders = {rider(walk, dirt, 6.0, 8)};
    scene.riders[0].position = {{0.0, -90.0, 1.0}, {6.0, 90.0, 1.0}};
    const auto rendered = render(scene);
    const auto& mix = rendered.render->mix;

    constexpr int slices = 6;
    const int sliceFrames = mix.getNumSamples() / slices;
    double previous = 1e9;
    for (int s = 0; s < slices; ++s)
    {
        const double balance = decibels(energyOf(mix, 0, s * sliceFrames, (s + 1) * sliceFrames) /
                                        energyOf(mix, 1, s * sliceFrames, (s + 1) * sliceFrames));
        EXPECT_LT(balance, previous) << "slice " << s;
        previous = balance;
        if (s == 0)
        {
            EXPECT_GT(balance, 10.0);
        }
        if (s == slices - 1)
        {
            EXPECT_LT(balance, -10.0);
        }
    }
}

TEST(SceneRender, AirAbsorptionFollowsTheStandardsFigures)
{
    // dB per km at 20 °C and 70 % relative humidity.
    const std::pair<double, double> figures[] = {{500, 2.8}, {1000, 4.9}, {2000, 9.0}, {4000, 22.9}, {8000, 76.6}};
    for (const auto& [f, perKm] : figures)
        EXPECT_NEAR(airAbsorptionDbPerMetre(f) * 1000.0, perKm, 0.03 * perKm) << f;

    // The per-hit filter: the air beyond the recording's 1 m, within a decibel up to 8 kHz.
    for (const double distance : {1.0, 3.0, 10.0, 50.0, 200.0})
    {
        const AirFilter air(distance, 48000.0);
        EXPECT_EQ(air.passesEverything(), distance <= 1.0);
        for (const double f : {500.0, 1000.0, 2000.0, 4000.0, 8000.0})
            EXPECT_NEAR(air.attenuationDb(f), airAbsorptionDbPerMetre(f) * (distance - 1.0), 0.8)
                << distance << " m, " << f << " Hz";
        EXPECT_GE(air.attenuationDb(16000.0), air.attenuationDb(8000.0));
    }
}

TEST(SceneRender, LevelAndHighFrequencyShareFallWithDistance)
{
    struct Row
    {
        double distance;
        double level;   // dB against 1 m
        double hfShare; // energy above 4 kHz against the whole, dB
    };
    std::vector<Row> rows;
    for (const double distance : {0.5, 1.0, 2.0, 5.0, 20.0, 80.0, 200.0})
    {
        Scene scene;
        scene.riders = {rider(trot, dirt, 2.0, 5)};
        scene.riders[0].gainDb = -6.0; // clear of the peak limit at every distance
        scene.riders[0].position = {{0.0, 0.0, distance}};
        const auto rendered = render(scene);
        const auto& mix = rendered.render->mix;
        const double energy = energyOf(mix, 0, 0, mix.getNumSamples()) + energyOf(mix, 1, 0, mix.getNumSamples());
        double high = 0.0, all = 0.0;
        for (int at = 0; at + 4096 <= mix.getNumSamples(); at += 4096)
        {
            const auto power = powerSpectrum(mix, at, 4096);
            for (size_t k = 1; k < power.size(); ++k)
            {
                all += power[k];
                if (static_cast<double>(k) * 48000.0 / 4096 >= 4000.0)
                    high += power[k];
            }
        }
        rows.push_back({distance, decibels(energy), decibels(high / all)});
    }
    const double reference = rows[1].level;
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto& row = rows[i];
        // Mostly 1/distance; the air takes a little more of the highs far away.
        EXPECT_NEAR(row.level - reference, -20.0 * std::log10(std::max(row.distance, 1.0)), 0.6) << row.distance;
        if (i > 1)
        {
            EXPECT_LT(row.hfShare, rows[i - 1].hfShare - 0.01) << row.distance;
        }
    }
    EXPECT_EQ(rows[0].level, rows[1].level); // nearer than 1 m is held at 1 m
    EXPECT_EQ(rows[0].hfShare, rows[1].hfShare);
    EXPECT_LT(rows.back().hfShare, rows[1].hfShare - 6.0);
}

TEST(SceneRender, DopplerShiftsApproachingHitsUpAndRecedingOnesDown)
{
    struct Case
    {
        double from, to; // metres over the first 4 s
        bool doppler;
        double ratio; // expected rate factor while moving
    };
    const Case cases[] = {{5.0, 45.0, true, 343.0 / 353.0},
                          {45.0, 5.0, true, 343.0 / 333.0},
                          {5.0, 45.0, false, 1.0},
                          {20.0, 20.0, true, 1.0}};
    std::vector<double> centroids;
    for (const auto& c : cases)
    {
        Scene scene;
        scene.riders = {rider(trot, dirt, 5.0, 11)};
        applyCharacter(scene.riders[0].settings, 0); // Clean: playback rate only, no filters per hit
        scene.riders[0].position = {{0.0, 0.0, c.from}, {4.0, 0.0, c.to}};
        scene.riders[0].doppler = c.doppler;
        const auto rendered = render(scene);
        const auto& rider = rendered.riders[0];
        int moving = 0;
        for (const auto& hit : rider.hits)
        {
            const double planned = rider.plans[hit.plan].hits[hit.planHit].rate;
            const bool inMotion = hit.planTime > 0.0 && hit.planTime < 4.0;
            moving += inMotion;
            EXPECT_NEAR(hit.rate / planned, inMotion ? c.ratio : 1.0, 1e-12) << hit.planTime;
        }
        EXPECT_GT(moving, 10);

        // The sound itself: the spectral centroid of the moving part moves by the same factor.
        double weighted = 0.0, total = 0.0;
        for (int at = 4800; at + 4096 <= (int)(4.0 * 48000); at += 4096)
        {
            const auto power = powerSpectrum(rendered.render->mix, at, 4096);
            for (size_t k = 1; k < power.size(); ++k)
            {
                weighted += static_cast<double>(k) * power[k];
                total += power[k];
            }
        }
        centroids.push_back(weighted / total);
    }
    EXPECT_NEAR(centroids[0] / centroids[2], cases[0].ratio, 0.012);
    EXPECT_GT(centroids[1], centroids[2]);
}

TEST(SceneRender, RidersWithDifferentSeedsAreNotInStep)
{
    // The same settings with the seeds a scene gives its riders (1 and 2): each hoof lands on its own time
    // and plays its own sample. (With the same tempo and no drift the two stay within a few milliseconds of
    // each other for a while; it is their offsets and settings that set riders apart by more.)
    Scene scene;
    scene.riders = {rider(gallop, dirt, 4.0, 1), rider(gallop, dirt, 4.0, 2)};
    const auto rendered = render(scene);
    const auto& a = rendered.riders[0].hits;
    const auto& b = rendered.riders[1].hits;
    const auto& planA = rendered.riders[0].plans[0].hits;
    const auto& planB = rendered.riders[1].plans[0].hits;
    ASSERT_GT(a.size(), 20u);
    int together = 0, sameSample = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    {
        together += std::abs(a[i].onsetFrame - b[i].onsetFrame) <= 12; // a quarter of a millisecond
        sameSample += planA[a[i].planHit].sampleIndex == planB[b[i].planHit].sampleIndex;
    }
    EXPECT_LT(together, (int)a.size() / 4);
    EXPECT_LT(sameSample, (int)a.size() / 3);
}

TEST(SceneRender, TheSameSceneGivesTheSameBytesOnAnyNumberOfWorkers)
{
    Scene scene;
    scene.room = Room::street;
    scene.riders = {rider(gallop, dirt, 3.0, 4), rider(trot, dirt, 3.0, 5), rider(walk, wood, 2.0, 6)};
    scene.riders[0].settings.saddle = true;
    scene.riders[0].path = {{0.0, dirt}, {1.5, wood}};
    scene.riders[0].position = {{0.0, -60.0, 30.0}, {3.0, 40.0, 2.0}};
    scene.riders[0].doppler = true;
    scene.riders[1].offset = 0.7;
    scene.riders[1].gainDb = -4.0;
    scene.riders[2].offset = 1.3;

    const auto first = render(scene);
    const auto second = render(scene);
    WorkerPool alone(0);
    const auto serial = render(scene, alone);
    EXPECT_TRUE(clop::test::identicalAudio(first.render->mix, second.render->mix));
    EXPECT_TRUE(clop::test::identicalAudio(first.render->mix, serial.render->mix));
    EXPECT_TRUE(clop::test::identicalAudio(first.render->saddleLayer, serial.render->saddleLayer));

    // The clip: the latest rider's end, then the room's tail.
    std::int64_t end = 0;
    for (const auto& rider : first.riders)
        end = std::max(end, rider.offsetFrame + roundFramesHalfEven(rider.length * 48000));
    EXPECT_EQ(first.render->mix.getNumSamples(), end + roundFramesHalfEven(roomTail(Room::street) * 48000));
    EXPECT_EQ(first.riders[1].offsetFrame, roundFramesHalfEven(0.7 * 48000));
}

TEST(SceneRender, MarkersNameTheRiderHoofGaitAndSurface)
{
    Scene scene;
    scene.riders = {rider(gallop, dirt, 3.0, 4), rider(gallop, dirt, 3.0, 5)};
    scene.riders[0].settings.saddle = true;
    scene.riders[1].path = {{0.0, dirt}, {1.5, wood}};
    scene.riders[1].offset = 0.5;
    const auto rendered = render(scene);
    const auto markers = sceneMarkers(scene, rendered);

    ASSERT_EQ(markers.hoof.size(), rendered.riders[0].hits.size() + rendered.riders[1].hits.size());
    const std::regex hoof("R[12] (LF|RF|LH|RH) gallop (dirt|wood)");
    int onWood = 0;
    for (const auto& marker : markers.hoof)
    {
        EXPECT_TRUE(std::regex_match(marker.label.toStdString(), hoof)) << marker.label;
        EXPECT_GE(marker.frame, 0);
        EXPECT_LT(marker.frame, rendered.render->mix.getNumSamples());
        onWood += marker.label.endsWith("wood");
        if (marker.label.startsWith("R1"))
        {
            EXPECT_TRUE(marker.label.endsWith("dirt"));
        }
    }
    EXPECT_GT(onWood, 5);
    ASSERT_FALSE(markers.saddle.empty());
    for (const auto& marker : markers.saddle)
        EXPECT_EQ(marker.label, "R1 saddle gallop");
}

} // namespace
} // namespace clop::scene
