#include "audio/render/HitSynthesis.h"
#include "tests/render/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace clop
{
namespace
{
using namespace clop::test;

Hit cleanHit(double time, double pan = 0.0, double rate = 1.0)
{
    Hit hit;
    hit.time = time;
    hit.clean = true;
    hit.gain = 1.0;
    hit.pan = pan;
    hit.rate = rate;
    return hit;
}

TEST(HitSynthesis, CleanMonoHitPlaysAtMinusThreeDecibelsFromItsOnset)
{
    const auto sample = makeSample(1, 4800, 48000.0, 0.01, noiseValue);
    auto layer = makeLayer(20000);
    renderHit(layer, *sample, cleanHit(0.1), defaultSettings(), 0.05);

    EXPECT_FALSE(layer.hasBeenCleared());
    // The first frame sounds onset seconds before time + lead-in: (0.1 + 0.05 - 0.01) * 48000.
    const int start = 6720;
    const float* source = sample->audio.getReadPointer(0);
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_EQ(layer.getSample(c, start - 1), 0.0f);
        for (int i = 0; i < 4799; ++i)
            ASSERT_EQ(layer.getSample(c, start + i), static_cast<float>(source[i] * std::sqrt(0.5))) << i;
        // The last frame has no successor to interpolate towards, so it is never played.
        EXPECT_EQ(layer.getSample(c, start + 4799), 0.0f);
    }
    EXPECT_NEAR(layer.getSample(0, start + 100) / source[100], 0.7071, 1e-4);
}

TEST(HitSynthesis, MonoPanIsConstantPower)
{
    struct Case
    {
        double pan, left, right;
    };
    for (const auto& [pan, left, right] :
         {Case{-1.0, 1.0, 0.0}, Case{0.5, 0.5, std::sqrt(0.75)}, Case{1.0, 0.0, 1.0}})
    {
        const auto sample = makeSample(1, 1000, 48000.0, 0.0, [](int, int) { return 0.5f; });
        auto layer = makeLayer(2000);
        renderHit(layer, *sample, cleanHit(0.0, pan), defaultSettings(), 0.0);
        EXPECT_FLOAT_EQ(layer.getSample(0, 10), static_cast<float>(0.5 * left)) << pan;
        EXPECT_FLOAT_EQ(layer.getSample(1, 10), static_cast<float>(0.5 * right)) << pan;
    }
}

TEST(HitSynthesis, CentredStereoHitIsUnchanged)
{
    const auto sample = makeSample(2, 3000, 48000.0, 0.0, noiseValue);
    auto layer = makeLayer(4000);
    renderHit(layer, *sample, cleanHit(0.0), defaultSettings(), 0.0);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 2999; ++i)
            ASSERT_EQ(layer.getSample(c, i), sample->audio.getSample(c, i)) << c << " " << i;
}

TEST(HitSynthesis, FullPanOnStereoFoldsTheFarChannelIn)
{
    const auto sample = makeSample(2, 3000, 48000.0, 0.0, noiseValue);
    for (const double pan : {1.0, -1.0})
    {
        const int towards = pan > 0 ? 1 : 0;
        auto layer = makeLayer(4000);
        renderHit(layer, *sample, cleanHit(0.0, pan), defaultSettings(), 0.0);
        for (int i = 0; i < 2999; ++i)
        {
            const float own = sample->audio.getSample(towards, i);
            const float other = sample->audio.getSample(1 - towards, i);
            ASSERT_EQ(layer.getSample(towards, i), static_cast<float>(double(own) + double(other)));
            ASSERT_LT(std::abs(layer.getSample(1 - towards, i)), 1e-12f);
        }
    }
}

TEST(HitSynthesis, RateTwoPlaysInHalfTheTime)
{
    // The onset moves to onset / rate in output time: 0.02 / 2.
    const auto sample = makeSample(1, 4000, 48000.0, 0.02, noiseValue);
    auto layer = makeLayer(6000);
    renderHit(layer, *sample, cleanHit(0.05, 0.0, 2.0), defaultSettings(), 0.0);
    const int start = 1920; // (0.05 - 0.01) * 48000
    const float* source = sample->audio.getReadPointer(0);
    EXPECT_EQ(layer.getSample(0, start - 1), 0.0f);
    for (int i = 0; i < 1999; ++i)
        ASSERT_EQ(layer.getSample(0, start + i), static_cast<float>(source[2 * i] * std::sqrt(0.5))) << i;
    EXPECT_EQ(layer.getSample(0, start + 2000), 0.0f);
}

TEST(HitSynthesis, ResamplesLinearlyFromTheSampleRate)
{
    // A ramp survives linear interpolation exactly (up to float rounding), at 44100 / 48000 source frames per
    // output frame.
    const auto sample = makeSample(1, 44100, 44100.0, 0.0, [](int, int i) { return float(i) * 1e-5f; });
    auto layer = makeLayer(50000);
    renderHit(layer, *sample, cleanHit(0.0), defaultSettings(), 0.0);
    for (const int i : {1, 777, 12345, 47000})
        EXPECT_NEAR(layer.getSample(0, i), i * (44100.0 / 48000.0) * 1e-5 * std::sqrt(0.5), 1e-6) << i;
    // One second of source is one second of output.
    EXPECT_NE(layer.getSample(0, 47998), 0.0f);
    EXPECT_EQ(layer.getSample(0, 48000), 0.0f);
}

TEST(HitSynthesis, LoopModeWrapsTheTailAndOtherwiseDropsIt)
{
    const auto sample = makeSample(1, 2000, 48000.0, 0.0, noiseValue);
    const float* source = sample->audio.getReadPointer(0);
    const auto gain = [](float x) { return static_cast<float>(x * std::sqrt(0.5)); };
    auto settings = defaultSettings();
    const double time = 3000.0 / 48000.0;

    settings.loop = true;
    auto looped = makeLayer(4000);
    renderHit(looped, *sample, cleanHit(time), settings, 0.0);
    EXPECT_EQ(looped.getSample(0, 3999), gain(source[999]));
    EXPECT_EQ(looped.getSample(0, 0), gain(source[1000]));
    EXPECT_EQ(looped.getSample(0, 998), gain(source[1998]));
    EXPECT_EQ(looped.getSample(0, 999), 0.0f);

    settings.loop = false;
    auto dropped = makeLayer(4000);
    renderHit(dropped, *sample, cleanHit(time), settings, 0.0);
    EXPECT_EQ(dropped.getSample(0, 3999), gain(source[999]));
    EXPECT_EQ(peakOf(dropped, 0, 0, 3000), 0.0f);

    // In loop mode there is no lead-in, so a sample whose onset precedes time 0 starts at the clip's end.
    const auto late = makeSample(1, 2000, 48000.0, 0.01, noiseValue);
    settings.loop = true;
    auto wrapped = makeLayer(4000);
    renderHit(wrapped, *late, cleanHit(0.0), settings, 0.0);
    EXPECT_EQ(wrapped.getSample(0, 4000 - 480), gain(late->audio.getSample(0, 0)));
    EXPECT_EQ(wrapped.getSample(0, 0), gain(late->audio.getSample(0, 480)));
}

TEST(HitSynthesis, HitOutsideTheLayerWritesNothing)
{
    const auto sample = makeSample(2, 2000, 48000.0, 0.0, noiseValue);
    auto layer = makeLayer(1000);
    renderHit(layer, *sample, cleanHit(1.0), defaultSettings(), 0.0);
    EXPECT_EQ(peakOf(layer, 0, 0, 1000) + peakOf(layer, 1, 0, 1000), 0.0f);
}

// The filter chain of a hit, checked against JUCE's own filter over the frames before the onset, where the
// envelope is exactly the texture floor.
TEST(HitSynthesis, FilterChainMatchesTheCookbookSections)
{
    struct Case
    {
        int format;
        double filterFreq, expectedCutOff, transient, body, massRatio;
    };
    const Case cases[] = {
        {0, 50.0, 100.0, 0.0, 0.0, 1.0},      {0, 30000.0, 23040.0, 0.0, 0.0, 1.0},
        {0, 5000.0, 5000.0, 0.0, 0.0, 1.0},   {2, 30000.0, 21168.0, 0.0, 0.0, 1.0},
        {0, 12000.0, 12000.0, 2.0, 1.0, 2.0}, {3, 9000.0, 9000.0, 4.5, 4.0, 0.05},
    };
    for (const auto& c : cases)
    {
        const double rate = c.format <= 1 ? 48000.0 : 44100.0;
        const int probe = 2000;
        const auto sample = makeSample(2, 6000, rate, 0.05, noiseValue);
        auto settings = defaultSettings();
        settings.format = c.format;

        Hit hit;
        hit.time = 0.05; // the first frame lands on frame 0
        hit.gain = 1.0;
        hit.filterFreq = c.filterFreq;
        hit.transient = c.transient;
        hit.body = c.body;
        hit.massRatio = c.massRatio;
        hit.preserveTexture = 1.0; // texture floor 1
        auto layer = makeLayer(8000);
        renderHit(layer, *sample, hit, settings, 0.0);

        const double mass = std::max(c.massRatio, 0.1);
        const auto highShelf = juce::IIRCoefficients::makeHighShelf(
            rate, 2600.0, 0.707, float(std::pow(10.0, 3.5 * c.transient / 20.0)));
        const auto lowShelf = juce::IIRCoefficients::makeLowShelf(
            rate, 180.0, 0.707, float(std::pow(10.0, (3.0 * c.body + 2.0 * std::log2(mass)) / 20.0)));
        const auto lowPass = juce::IIRCoefficients::makeLowPass(rate, c.expectedCutOff);
        for (int ch = 0; ch < 2; ++ch)
        {
            std::vector<float> expected(sample->audio.getReadPointer(ch),
                                        sample->audio.getReadPointer(ch) + probe);
            for (const auto& coefficients : {highShelf, lowShelf, lowPass})
            {
                juce::IIRFilter filter;
                filter.setCoefficients(coefficients);
                filter.processSamples(expected.data(), probe);
            }
            for (int i = 0; i < probe; ++i)
                ASSERT_EQ(layer.getSample(ch, i), expected[size_t(i)])
                    << "cut-off " << c.expectedCutOff << " channel " << ch << " frame " << i;
        }
    }
}

// The hit envelope on a constant signal, which the chain passes unchanged when both shelves are flat: the
// texture floor before the onset, the attack ramp, the settle to 0.9 over the decay time.
TEST(HitSynthesis, HitEnvelopeRisesFromTheTextureFloorAndSettles)
{
    struct Case
    {
        double transientSetting, bodySetting, massRatio, preserveTexture;
        double sinceOnset, expected;
    };
    // Attack ramp 1.2 ms at transient 200 and 2.7 ms at 0; decay 0.045 s at body 0, 3^0.15 * 0.13 at body
    // 200.
    const double longDecay = std::pow(3.0, 0.15) * 0.13;
    const Case cases[] = {
        {200, 0, 1.0, 0.0, -0.01, 0.9},    {200, 0, 1.0, 0.0, 0.0006, 0.95},
        {0, 0, 1.0, 0.0, 0.00135, 0.95},   {200, 0, 1.0, 0.0, 0.0012 + 0.0225, 0.95},
        {200, 0, 1.0, 0.0, 0.2, 0.9},      {200, 0, 1.0, 1.0, -0.01, 1.0},
        {200, 0, 1.0, 0.5, 0.0006, 0.975}, {200, 200, 3.0, 0.0, 0.0012 + longDecay / 2.0, 0.95},
    };
    for (const auto& c : cases)
    {
        const auto sample = makeSample(2, 24000, 48000.0, 0.02, [](int, int) { return 0.5f; });
        auto settings = defaultSettings();
        settings.values["transient"] = c.transientSetting;
        settings.values["body"] = c.bodySetting;
        Hit hit;
        hit.time = 0.02;
        hit.gain = 1.0;
        hit.filterFreq = 22000.0;
        hit.massRatio = c.massRatio;
        hit.preserveTexture = c.preserveTexture;
        // The mass ratio's low-shelf lift is cancelled by a matching body, so the chain stays flat.
        hit.body = -2.0 * std::log2(c.massRatio) / 3.0;
        auto layer = makeLayer(24000);
        renderHit(layer, *sample, hit, settings, 0.0);
        const int frame = static_cast<int>(std::lround((0.02 + c.sinceOnset) * 48000.0));
        EXPECT_NEAR(layer.getSample(0, frame), 0.5 * c.expected, 2e-3) << c.sinceOnset;
    }
}

TEST(HitSynthesis, ShelvesLiftByTheirDecibels)
{
    // Far above 2600 Hz the high shelf gives 3.5 dB per unit of transient; far below 180 Hz the low shelf 3
    // dB per unit of body plus 2 dB per doubling of mass.
    struct Case
    {
        double frequency, transient, body, massRatio, decibels;
    };
    for (const auto& c :
         {Case{12000, 2.0, 0.0, 1.0, 7.0}, Case{20, 0.0, 1.0, 2.0, 5.0}, Case{20, 0.0, 0.0, 0.5, -2.0}})
    {
        auto level = [&](double transient, double body, double massRatio)
        {
            const auto sample = makeSample(2, 48000, 48000.0, 0.0,
                                           [&](int, int i) { return sine(c.frequency, 48000.0, i, 0.1); });
            Hit hit;
            hit.gain = 1.0;
            hit.filterFreq = 22000.0;
            hit.transient = transient;
            hit.body = body;
            hit.massRatio = massRatio;
            hit.preserveTexture = 1.0;
            auto layer = makeLayer(48000);
            renderHit(layer, *sample, hit, defaultSettings(), 0.0);
            return peakOf(layer, 0, 36000, 47000); // settled, past the decay
        };
        const double ratio = level(c.transient, c.body, c.massRatio) / level(0.0, 0.0, 1.0);
        EXPECT_NEAR(20.0 * std::log10(ratio), c.decibels, 0.25) << c.frequency;
    }
}

TEST(HitSynthesis, MissingSettingsKeyThrowsOutOfRange)
{
    const auto sample = makeSample(1, 100, 48000.0, 0.0, noiseValue);
    auto settings = defaultSettings();
    settings.values.erase("body");
    auto layer = makeLayer(200);
    Hit hit;
    hit.gain = 1.0;
    EXPECT_THROW(renderHit(layer, *sample, hit, settings, 0.0), std::out_of_range);
}

// A 4 kHz tone in the recording from the slice start on, so the envelope shows in the output's peaks.
std::shared_ptr<Sample> saddleRecording()
{
    return makeSample(2, 96000, 48000.0, 0.0,
                      [](int, int i) { return i < 24000 ? 0.0f : sine(4000.0, 48000.0, i); });
}

TEST(HitSynthesis, SaddleEventFadesOverItsPlayLength)
{
    struct Case
    {
        const char* gait;
        double rate, duration;
        double playLength, fadeIn, fadeOut;
    };
    const Case cases[] = {
        {"trot", 1.0, 0.2, 0.2, 0.014, 0.06},     // the duration limits
        {"walk", 1.0, 3.0, 1.48, 0.14, 0.38},     // the walk limit of 1.48 s
        {"gallop", 2.0, 3.0, 0.39, 0.014, 0.11},  // 0.78 s of source at rate 2
        {"walk", 1.0, 0.05, 0.05, 0.0075, 0.015}, // short: fades by proportion
    };
    const auto recording = saddleRecording();
    for (const auto& c : cases)
    {
        SaddleEvent event;
        event.time = 0.1;
        event.gait = c.gait;
        event.rate = c.rate;
        event.gain = 1.0;
        event.duration = c.duration;
        auto layer = makeLayer(96000);
        renderHit(layer, *recording, event, defaultSettings(), 0.5, 0.05);

        const int start = 7200; // (0.1 + 0.05) * 48000
        const int frames = static_cast<int>(std::nearbyint(c.playLength * 48000.0));
        EXPECT_EQ(peakOf(layer, 0, 0, start), 0.0f) << c.gait;
        EXPECT_GT(peakOf(layer, 0, start + frames - 200, start + frames), 0.0f) << c.gait;
        EXPECT_EQ(peakOf(layer, 0, start + frames, 96000), 0.0f) << c.gait;

        // Peaks over a quarter millisecond, relative to the plateau.
        auto envelope = [&](double t)
        {
            const int centre = start + static_cast<int>(t * 48000.0);
            return peakOf(layer, 1, centre - 6, centre + 6);
        };
        const float plateau = envelope(c.fadeIn + (c.playLength - c.fadeIn - c.fadeOut) / 2.0);
        EXPECT_GT(plateau, 0.8f);
        EXPECT_NEAR(envelope(c.fadeIn / 2.0) / plateau, 0.5, 0.06) << c.gait;
        EXPECT_NEAR(envelope(c.playLength - c.fadeOut / 2.0) / plateau, 0.5, 0.06) << c.gait;
    }
}

} // namespace
} // namespace clop
