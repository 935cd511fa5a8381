/*
 * Checks how a finished plan of hits and saddle events is turned into audio: where the clip starts
 * and ends, which source frames land where, how the layers are levelled and what is refused. Most
 * tests build a small plan by hand with planOf, cleanHit and saddleEvent and mix it with synthetic
 * sources, so that the expected frames and values can be worked out on paper. Sources bundles the
 * samples, recordings and slices that a mix needs, and tests alter its members between mixes to
 * provoke one effect at a time. Two tests call clipGeometry and limitPeak directly, and the last
 * one goes through renderClip, which does its own planning.
 */
#include "audio/render/RenderClip.h"
#include "audio/sources/SampleAnalysis.h"
#include "tests/render/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace clop
{
namespace
{
using namespace clop::test;

// Unit gain and, by default, unit rate let the tests compare rendered frames with the source by
// exact equality. At rate 0.5 the sample lasts twice as long, onset included.
Hit cleanHit(double time, int sampleIndex = 0, double rate = 1.0)
{
    Hit hit;
    hit.time = time;
    hit.sampleIndex = sampleIndex;
    hit.clean = true;
    hit.gain = 1.0;
    hit.rate = rate;
    return hit;
}

// The default gait is trot, which plays recording 0, while walk plays recording 1. Slice indexes 0
// and 1 are valid with the lists in Sources.
SaddleEvent saddleEvent(double time, double duration, int sliceIndex = 0, const char* gait = "trot")
{
    SaddleEvent event;
    event.time = time;
    event.duration = duration;
    event.sliceIndex = sliceIndex;
    event.gait = gait;
    event.rate = 1.0;
    event.gain = 1.0;
    return event;
}

// Quiet sources, so that nothing reaches the limiter unless a test means it to.
struct Sources
{
    SampleList samples;
    SaddleRecordings recordings;
    SaddleSlices slices;

    // The single sample holds the same value in every frame of both channels. At the defaults it
    // is 4800 frames, 0.1 s at 48 kHz, so one hit and the saddle together peak near 0.2, far below
    // the limit of 0.98.
    explicit Sources(float level = 0.1f, double onset = 0.0, int frames = 4800)
    {
        samples.push_back(makeSample(2, frames, 48000.0, onset, [level](int, int) { return level; }));
        // Every recording is filled, because playing an event whose recording is null throws. A
        // test that wants that failure resets one entry itself.
        for (auto& recording : recordings)
            recording =
                makeSample(2, 96000, 48000.0, 0.0, [](int, int i) { return sine(3000, 48000, i, 0.1); });
        // Two entries in each list make 2 the first slice index past the end, which the
        // out-of-range test relies on.
        slices = {std::vector<double>{0.0, 0.5}, std::vector<double>{0.0, 0.25}};
    }

    // Reads the members afresh at each call, so a test can replace a recording and mix the same
    // plan again to see what changed.
    RenderPtr mix(const PlanResult& plan, const ParameterSet& settings) const
    {
        return mixPlan(plan, settings, samples, recordings, slices);
    }
};

// Skips the planner and its humanization: the times in the plan are exactly those the test wrote,
// in the order given. Without a third argument the plan has no saddle events.
PlanResult planOf(double duration, std::vector<Hit> hits, std::vector<SaddleEvent> saddle = {})
{
    PlanResult plan;
    plan.duration = duration;
    plan.hits = std::move(hits);
    plan.saddle = std::move(saddle);
    return plan;
}

TEST(RenderClip, OnsetBeforeTheClipStartBecomesTheLeadIn)
{
    // At time 0 a sample whose onset is 20 ms in starts at frame 0, so its onset sounds at 20 ms.
    const auto sample = makeSample(2, 4800, 48000.0, 0.02, noiseValue);
    const SampleList samples{sample};
    const auto render = mixPlan(planOf(0.05, {cleanHit(0.0)}), defaultSettings(), samples, {}, {});
    // Length: 0.035 + lead-in 0.02 + the tail ending at 0.1 - 0.02.
    EXPECT_EQ(render->mix.getNumSamples(), 6480);
    // Gain and rate are 1 and the sample starts on a whole frame, so nothing is interpolated or
    // scaled and the values must match bit for bit. Frames 0 and 1 would already differ if the
    // part before the onset were cut off.
    for (int c = 0; c < 2; ++c)
        for (const int i : {0, 1, 960, 4000})
            EXPECT_EQ(render->mix.getSample(c, i), sample->audio.getSample(c, i)) << i;
}

TEST(RenderClip, ACopyOwnsItsAudioAndOutlivesTheOriginal)
{
    const auto sample = makeSample(2, 4800, 48000.0, 0.02, noiseValue);
    auto original = mixPlan(planOf(0.05, {cleanHit(0.0)}), defaultSettings(), {sample}, {}, {});
    const float before = original->mix.getSample(0, 1000);
    // With a zero here the comparison after the gain of 0.5 would hold whether or not the copy
    // shared its memory, so the test stops instead.
    ASSERT_NE(before, 0.0f);

    Render copy(*original);
    copy.mix.applyGain(0.5f);
    copy.hoofLayer.clear();
    EXPECT_EQ(original->mix.getSample(0, 1000), before);
    EXPECT_FALSE(original->hoofLayer.hasBeenCleared());

    original.reset(); // the copy's audio must not live in the original's memory
    // Halving a float is exact, so equality is a fair demand even after the original is gone.
    EXPECT_EQ(copy.mix.getSample(0, 1000), 0.5f * before);
    // The saddle layer was never switched on, and the copy has to carry over the buffer's cleared
    // flag as well as its audio.
    EXPECT_TRUE(copy.saddleLayer.hasBeenCleared());
}

TEST(RenderClip, GeometryGivesTheLeadInAndLengthInSeconds)
{
    const auto sample = makeSample(2, 4800, 48000.0, 0.02, noiseValue); // 0.1 s, onset at 20 ms
    const SampleList samples{sample};
    // The two hits pull on different ends: the first needs a lead-in of 0.02 s, the second, at
    // half rate, needs 0.04 - 0.01 = 0.03 s. The larger one wins. The saddle event is in the plan
    // from the start but must not count until the layer is on.
    const auto plan = planOf(0.05, {cleanHit(0.0), cleanHit(0.01, 0, 0.5)}, {saddleEvent(0.1, 0.2)});
    auto settings = defaultSettings();

    // The half-rate hit needs its onset 40 ms before its time 0.01; its tail ends at 0.01 + 0.16.
    auto geometry = clipGeometry(plan, settings, samples);
    EXPECT_DOUBLE_EQ(geometry.leadIn, 0.03);
    // The terms are the end margin, the lead-in and the latest end, 0.235 s in all. The tail is
    // the 0.08 s after the onset, stretched to 0.16 s by the half rate.
    EXPECT_DOUBLE_EQ(geometry.length, 0.035 + 0.03 + 0.17);

    settings.saddle = true; // the saddle end 0.1 + 0.2 + 0.1 is now the latest
    geometry = clipGeometry(plan, settings, samples);
    EXPECT_DOUBLE_EQ(geometry.length, 0.035 + 0.03 + 0.4);

    // A loop has neither lead-in nor end margin, and its tails wrap instead of lengthening it. The
    // length is therefore the plan's 0.05 s, although the saddle, still on, would end at 0.4 s.
    settings.loop = true;
    geometry = clipGeometry(plan, settings, samples);
    EXPECT_EQ(geometry.leadIn, 0.0);
    EXPECT_EQ(geometry.length, 0.05);
}

// The clip length is the lead-in plus the latest of plan duration, sample tails and saddle ends,
// plus 0.035 s. Each case makes a different term decide.
TEST(RenderClip, ClipEndsThirtyFiveMillisecondsAfterTheLatestEnd)
{
    struct Case
    {
        const char* what;
        double duration;
        std::vector<Hit> hits;
        std::vector<SaddleEvent> saddle;
        bool saddleOn;
        double onset, sampleSeconds;
        int expectedFrames;
    };
    // Two cases traced at 48 kHz: the tail at half rate ends at 0.2 + (0.5 - 0.05) / 0.5 = 1.1 s,
    // so 1.135 s give 54480 frames. The lead-in case needs 0.05 - 0.01 = 0.04 s in front of the
    // 0.5 s duration, so 0.575 s give 27600. The last two cases differ only in the saddle switch.
    const Case cases[] = {
        {"duration", 2.0, {cleanHit(0.5)}, {}, false, 0.0, 0.3, 97680},
        {"sample tail", 0.5, {cleanHit(0.4)}, {}, false, 0.1, 1.0, 64080},
        {"tail at half rate", 0.5, {cleanHit(0.2, 0, 0.5)}, {}, false, 0.05, 0.5, 54480},
        {"lead-in", 0.5, {cleanHit(0.01)}, {}, false, 0.05, 0.3, 27600},
        {"saddle end", 1.0, {cleanHit(0.1)}, {saddleEvent(1.0, 0.5)}, true, 0.0, 0.3, 78480},
        {"saddle off", 1.0, {cleanHit(0.1)}, {saddleEvent(1.0, 0.5)}, false, 0.0, 0.3, 49680},
    };
    for (const auto& c : cases)
    {
        Sources sources(0.1f, c.onset, static_cast<int>(c.sampleSeconds * 48000));
        auto settings = defaultSettings();
        settings.saddle = c.saddleOn;
        const auto render = sources.mix(planOf(c.duration, c.hits, c.saddle), settings);
        EXPECT_EQ(render->mix.getNumSamples(), c.expectedFrames) << c.what;
        // All three buffers share one length, even when the saddle layer is silent, so that they
        // can be added frame by frame.
        EXPECT_EQ(render->hoofLayer.getNumSamples(), c.expectedFrames) << c.what;
        EXPECT_EQ(render->saddleLayer.getNumSamples(), c.expectedFrames) << c.what;
        EXPECT_EQ(render->mix.getNumChannels(), 2);
    }
}

TEST(RenderClip, LoopClipIsExactlyOnePeriodAndTailsWrap)
{
    // 3/256 s at 48 kHz is 562.5 frames: ties go to the even frame.
    Sources tie;
    auto settings = defaultSettings();
    settings.loop = true;
    EXPECT_EQ(tie.mix(planOf(3.0 / 256.0, {cleanHit(0.0)}), settings)->mix.getNumSamples(), 562);

    // No lead-in in loop mode: a sample whose onset is 10 ms in starts 480 frames before the end.
    // The half-second sample covers the 0.3 s loop almost twice over.
    const auto sample =
        makeSample(2, 24000, 48000.0, 0.01, [](int c, int i) { return 0.4f * noiseValue(c, i); });
    const SampleList samples{sample};
    const auto render = mixPlan(planOf(0.3, {cleanHit(0.0)}), settings, samples, {}, {});
    const int n = 14400;
    ASSERT_EQ(render->mix.getNumSamples(), n);
    const auto source = [&](int c, int i) { return sample->audio.getSample(c, i); };
    // The sample starts at frame 13920 of 14400. Its frame 14400 comes round to the same place one
    // period later, so the two are added. At frame 0 the same happens with source frames 480 and
    // 14880.
    EXPECT_EQ(render->mix.getSample(0, n - 480), source(0, 0) + source(0, n));
    EXPECT_EQ(render->mix.getSample(1, 0), source(1, 480) + source(1, 480 + n));
    // Here only one pass sounds: the second would need source frame 10480 + 14400 = 24880, past
    // the sample's 24000.
    EXPECT_EQ(render->mix.getSample(1, 10000), source(1, 10480));
}

TEST(RenderClip, SampleRateFollowsTheExportFormat)
{
    const int expected[] = {48000, 48000, 44100, 44100, 44100, 44100};
    Sources sources;
    for (int format = 0; format < 6; ++format)
    {
        auto settings = defaultSettings();
        settings.format = format;
        const auto render = sources.mix(planOf(1.0, {cleanHit(0.0)}), settings);
        EXPECT_EQ(render->sampleRate, expected[format]) << format;
        // The terms are the end margin, a lead-in of 0 and the 1 s sample or duration, which end
        // together. At 44.1 kHz that is 45643.5 frames, a tie on paper, so the expected value is
        // computed with nearbyint, which goes to the even frame in the default rounding mode.
        EXPECT_EQ(render->mix.getNumSamples(),
                  static_cast<int>(std::nearbyint((0.035 + 0.0 + 1.0) * expected[format])));
    }
}

TEST(RenderClip, RejectsClipsTooLongOrShorterThanOneFrame)
{
    Sources sources;
    auto settings = defaultSettings();
    // Returns the exception's text, or "no error" if the mix succeeds, so a missing refusal shows
    // up as a plain mismatch. An exception of another type is not caught here and fails the test.
    auto message = [&](double duration)
    {
        try
        {
            sources.mix(planOf(duration, {cleanHit(0.0)}), settings);
        }
        catch (const std::runtime_error& e)
        {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    EXPECT_EQ(message(300.0), "Duration"); // 300.035 s with the end margin
    settings.loop = true;
    // A loop gets no end margin, so the duration itself has to be over the limit.
    EXPECT_EQ(message(300.5), "Duration");
    EXPECT_EQ(message(0.0), "Duration");
    EXPECT_EQ(message(1.0 / 200000.0), "Duration"); // rounds to 0 frames
    // Comparisons with NaN are false, so a check that only asks whether a value is too large or
    // too small would let it pass.
    EXPECT_EQ(message(std::nan("")), "Duration");
}

TEST(RenderClip, IndexesOutsideTheirListsAreOutOfRange)
{
    Sources sources;
    auto settings = defaultSettings();
    EXPECT_THROW(sources.mix(planOf(1.0, {cleanHit(0.0, 1)}), settings), std::out_of_range);
    settings.loop = true;
    // The negative index is tried in loop mode and the one past the end in a plain clip, so both
    // kinds of clip have to check the index.
    EXPECT_THROW(sources.mix(planOf(1.0, {cleanHit(0.0, -1)}), settings), std::out_of_range);
    settings.loop = false;

    const auto badSlice = planOf(1.0, {cleanHit(0.0)}, {saddleEvent(0.1, 0.2, 2)});
    EXPECT_NO_THROW(sources.mix(badSlice, settings)); // the saddle layer is off
    settings.saddle = true;
    EXPECT_THROW(sources.mix(badSlice, settings), std::out_of_range);

    // A missing volume setting raises the same exception type as a bad index. The plan below has
    // no saddle events, so the bad slice plays no part in it.
    settings.values.erase("masterVolume");
    EXPECT_THROW(sources.mix(planOf(1.0, {cleanHit(0.0)}), settings), std::out_of_range);
}

TEST(RenderClip, SaddleEventsUseTheRecordingOfTheirGait)
{
    Sources sources;
    // Silencing recording 0 alone shows which recording each gait reads: the walk must still be
    // heard, and the trot must be exactly zero.
    sources.recordings[0] = makeSample(2, 96000, 48000.0, 0.0, [](int, int) { return 0.0f; });
    auto settings = defaultSettings();
    settings.saddle = true;
    const auto walk = sources.mix(planOf(1.0, {}, {saddleEvent(0.1, 0.5, 1, "walk")}), settings);
    EXPECT_GT(peakOf(walk->saddleLayer, 0, 0, walk->saddleLayer.getNumSamples()), 0.01f);
    const auto trot = sources.mix(planOf(1.0, {}, {saddleEvent(0.1, 0.5, 1, "trot")}), settings);
    EXPECT_EQ(peakOf(trot->saddleLayer, 0, 0, trot->saddleLayer.getNumSamples()), 0.0f);

    // A recording that was never loaded cannot be played.
    sources.recordings[1] = nullptr;
    // This is a runtime_error, while a bad index gives out_of_range, which derives from
    // logic_error. The two failures stay distinguishable.
    EXPECT_THROW(sources.mix(planOf(1.0, {}, {saddleEvent(0.1, 0.5, 0, "walk")}), settings),
                 std::runtime_error);
}

TEST(RenderClip, MuteAndSoloDecideWhichLayersSound)
{
    Sources sources;
    const auto plan = planOf(0.5, {cleanHit(0.1)}, {saddleEvent(0.1, 0.3)});
    // Five bits, one for each switch, make the loop run through all 32 combinations.
    for (int bits = 0; bits < 32; ++bits)
    {
        auto settings = defaultSettings();
        settings.saddle = bits & 1;
        settings.hm = bits & 2;
        settings.sm = bits & 4;
        settings.hs = bits & 8;
        settings.ss = bits & 16;
        // The two conditions are not mirror images. A saddle layer that is off must not silence
        // the hooves, so this one asks for settings.saddle, while the saddle is silent anyway
        // whenever its layer is off.
        const bool hoofSilent = settings.hm || (settings.saddle && settings.ss && !settings.hs);
        const bool saddleSilent = !settings.saddle || settings.sm || (settings.hs && !settings.ss);

        const auto render = sources.mix(plan, settings);
        const int n = render->mix.getNumSamples();
        SCOPED_TRACE(testing::Message() << "saddle " << settings.saddle << " hm " << settings.hm << " sm "
                                        << settings.sm << " hs " << settings.hs << " ss " << settings.ss);
        // The cleared flag is lost as soon as a buffer is opened for writing, so a silent layer
        // must not even have been written to. A layer filled with computed zeros would fail here,
        // though its peak is 0.
        EXPECT_EQ(render->hoofLayer.hasBeenCleared(), hoofSilent);
        EXPECT_EQ(render->saddleLayer.hasBeenCleared(), saddleSilent);
        EXPECT_EQ(render->mix.hasBeenCleared(), hoofSilent && saddleSilent);
        EXPECT_EQ(peakOf(render->hoofLayer, 0, 0, n) > 0.0f, !hoofSilent);
        EXPECT_EQ(peakOf(render->saddleLayer, 1, 0, n) > 0.0f, !saddleSilent);
        // The hit covers frames 4800 to 9599 and the saddle event starts at 4800 and lasts longer,
        // so all three frames lie inside both. The sum can be compared exactly because the peak
        // stays below the limiter.
        for (int c = 0; c < 2; ++c)
            for (const int i : {4800, 6000, 9000})
                ASSERT_EQ(render->mix.getSample(c, i),
                          render->hoofLayer.getSample(c, i) + render->saddleLayer.getSample(c, i));
    }
}

TEST(RenderClip, LayerVolumesAreDecibelsWithSilenceAtMinusHundred)
{
    struct Case
    {
        double hoofVolume, masterVolume;
        float expectedGain;
        bool silent;
    };
    // The layer's volume and the master add up in decibels. -70 and -29.5 give -99.5 dB, which
    // still sounds with a gain near 0.00001, while -70 and -30 reach -100 dB and give true silence
    // with the buffers left cleared.
    const Case cases[] = {
        {0.0, 0.0, 1.0f, false},
        {-6.0, 3.0, static_cast<float>(std::pow(10.0, -3.0 / 20.0)), false},
        {-70.0, -29.5, static_cast<float>(std::pow(10.0, -99.5 / 20.0)), false},
        {-70.0, -30.0, 0.0f, true},
    };
    const auto sample = makeSample(2, 4800, 48000.0, 0.0, noiseValue);
    const SampleList samples{sample};
    for (const auto& c : cases)
    {
        auto settings = defaultSettings();
        settings.values["hoofVolume"] = c.hoofVolume;
        settings.values["masterVolume"] = c.masterVolume;
        const auto render = mixPlan(planOf(0.2, {cleanHit(0.0)}), settings, samples, {}, {});
        EXPECT_EQ(render->hoofLayer.hasBeenCleared(), c.silent);
        EXPECT_EQ(render->mix.hasBeenCleared(), c.silent);
        for (const int i : {0, 100, 4000})
            EXPECT_EQ(render->hoofLayer.getSample(1, i), sample->audio.getSample(1, i) * c.expectedGain)
                << c.hoofVolume << " " << c.masterVolume;
    }

    // The saddle layer goes by its own volume and the master.
    Sources sources;
    auto settings = defaultSettings();
    settings.saddle = true;
    settings.values["saddleVolume"] = 0.0;
    const auto plan = planOf(0.5, {}, {saddleEvent(0.1, 0.3)});
    const auto loud = sources.mix(plan, settings);
    settings.values["saddleVolume"] = -12.0;
    settings.values["masterVolume"] = 6.0;
    const auto quiet = sources.mix(plan, settings);
    // The sum of -12 and 6 is -6 dB, a factor of 10^-0.3, about 0.501, against the first mix.
    // Frame 9000 is at 0.1875 s, inside the event.
    EXPECT_NEAR(quiet->saddleLayer.getSample(0, 9000),
                loud->saddleLayer.getSample(0, 9000) * std::pow(10.0, -0.3), 1e-7);
}

TEST(RenderClip, PeakOverBothLayersLimitsToPointNineEight)
{
    // Full scale in both layers at one frame, in opposite polarity: the mix is silent there, yet the sum of
    // the magnitudes is 2 and everything is scaled by 0.49.
    Render render;
    // setSize does not zero new memory by default, so each buffer is cleared before single frames
    // are set.
    for (auto* buffer : {&render.hoofLayer, &render.saddleLayer, &render.mix})
    {
        buffer->setSize(2, 100);
        buffer->clear();
    }
    render.hoofLayer.setSample(0, 10, 1.0f);
    render.hoofLayer.setSample(1, 20, 0.5f);
    render.saddleLayer.setSample(0, 10, -1.0f);
    render.mix.setSample(1, 20, 0.5f);
    // Works in place with one factor for all three buffers, 0.98 / 2 = 0.49. The smaller peak of
    // 0.5 at frame 20 falls to 0.245 with it, so the balance between layers and channels is kept.
    limitPeak(render);
    EXPECT_FLOAT_EQ(render.hoofLayer.getSample(0, 10), 0.49f);
    EXPECT_FLOAT_EQ(render.saddleLayer.getSample(0, 10), -0.49f);
    EXPECT_FLOAT_EQ(render.hoofLayer.getSample(1, 20), 0.245f);
    EXPECT_FLOAT_EQ(render.mix.getSample(1, 20), 0.245f);

    // A single hit peaking at 0.9 is left as it is.
    const auto sample =
        makeSample(2, 4800, 48000.0, 0.0,
                   [](int c, int i) { return c == 0 && i == 50 ? 0.9f : 0.1f * static_cast<float>(c); });
    const SampleList samples{sample};
    const auto quiet = mixPlan(planOf(0.2, {cleanHit(0.0)}), defaultSettings(), samples, {}, {});
    // Exact equality also shows that a clip below the limit is not raised to it.
    EXPECT_EQ(quiet->mix.getSample(0, 50), 0.9f);
    EXPECT_EQ(quiet->hoofLayer.getSample(1, 50), 0.1f);

    // Through the whole mix: two full-scale hits and a loud saddle end with |hoof| + |saddle| at 0.98.
    Sources loud(1.0f);
    auto settings = defaultSettings();
    settings.saddle = true;
    settings.values["saddleVolume"] = 6.0;
    // Two hits at the same time add up to 2.0, and the saddle's 0.1 raised by 6 dB adds about 0.2.
    // The sum of about 2.2 brings the limiter in.
    const auto render2 =
        loud.mix(planOf(0.5, {cleanHit(0.1), cleanHit(0.1)}, {saddleEvent(0.1, 0.3)}), settings);
    float peak = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < render2->mix.getNumSamples(); ++i)
        {
            const float h = render2->hoofLayer.getSample(c, i);
            const float s = render2->saddleLayer.getSample(c, i);
            peak = std::max(peak, std::abs(h) + std::abs(s));
            // The mix is scaled by the same factor as the layers, so it still equals their sum,
            // apart from float rounding.
            ASSERT_NEAR(render2->mix.getSample(c, i), h + s, 1e-6f);
        }
    EXPECT_NEAR(peak, 0.98f, 1e-6f);
    // Frame 4900 lies 100 frames into both hits. Their 2.0 is scaled by 0.98 / 2.19953 to about
    // 0.891, and the tolerance leaves room for a saddle peak that is not exactly the nominal one.
    EXPECT_NEAR(render2->hoofLayer.getSample(0, 4800 + 100), 2.0f * 0.98f / (2.0f + 0.1f * 1.9953f), 2e-3f);
}

// A walk on a few synthetic impacts through the real planner: it only has to produce a sane clip.
TEST(RenderClip, RendersAPlannedClipEndToEnd)
{
    SampleList samples;
    for (int s = 0; s < 16; ++s)
    {
        // The decay rates run from 30 to 90 per second, so the 16 impacts differ in length as well
        // as in their noise. Each has 480 silent frames before the impact starts at 0.8 of the
        // noise.
        const double decay = 30.0 + 4.0 * s;
        auto sample = makeSample(
            2, 19200, 48000.0, 0.0,
            [&](int c, int i)
            {
                const double t = i / 48000.0 - 0.01;
                return t < 0 ? 0.0f : static_cast<float>(0.8 * std::exp(-decay * t) * noiseValue(c + s, i));
            });
        sample->name = "synthetic" + juce::String(s);
        analyse(*sample);
        samples.push_back(sample);
    }
    // Only the recordings and slices are used from here; the hoof samples are the impacts built
    // above.
    Sources sources;
    auto settings = defaultSettings();
    settings.terrain = 0;
    settings.saddle = true;
    settings.values["duration"] = 8.0;
    const auto render = renderClip(settings, samples, sources.recordings, sources.slices);
    ASSERT_NE(render, nullptr);
    const double seconds = double(render->mix.getNumSamples()) / render->sampleRate;
    // The end margin alone takes the clip past the 8 s set. The upper bound is loose on purpose of
    // catching a runaway length, not of fixing an exact one.
    EXPECT_GT(seconds, 8.0);
    EXPECT_LT(seconds, 30.0);
    EXPECT_FALSE(render->hoofLayer.hasBeenCleared());
    const float peak = peakOf(render->mix, 0, 0, render->mix.getNumSamples());
    EXPECT_GT(peak, 0.0f);
    // The limiter holds |hoof| + |saddle| to 0.98, and the magnitude of their sum cannot be larger
    // than that.
    EXPECT_LE(peak, 0.98f);
}

} // namespace
} // namespace clop
