// The vectorised, block-wise hit synthesis checked frame by frame against a plain one-channel-at-a-time
// rendering of the same rules: pan gains, the fresh filter chain, interpolation, envelopes, wrap-around,
// dropped frames and the early stop must all give bit-identical results.

#include "audio/render/HitSynthesis.h"
#include "tests/render/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace clop
{
namespace
{
using namespace clop::test;

// One event, as either kind reads it.
struct Event
{
    // This picks the rule set: walk and duration count only for a saddle event, clean and the
    // filter fields only for a hit.
    bool saddle = false;
    bool clean = false;
    bool walk = false;
    double time = 0.0, rate = 1.0, pan = 0.0, gain = 1.0, preserveTexture = 0.0;
    double filterFreq = 0.0, transient = 0.0, body = 0.0, massRatio = 0.0;
    double duration = 0.0;
};

// Transposed direct form II in single precision, state zero.
struct PlainBiquad
{
    // JUCE stores five coefficients already divided by a0, in the order b0, b1, b2, a1, a2, so
    // indices 3 and 4 are the feedback terms.
    juce::IIRCoefficients c;
    float v1 = 0.0f, v2 = 0.0f;

    float process(float in)
    {
        // The order matters: out needs the old v1, and v1 needs the old v2 before the next line
        // replaces it. From rest, an input of 1 gives b0 and leaves v1 = b1 - a1 * b0.
        const float out = c.coefficients[0] * in + v1;
        v1 = c.coefficients[1] * in - c.coefficients[3] * out + v2;
        v2 = c.coefficients[2] * in - c.coefficients[4] * out;
        return out;
    }
};

float shelfFactor(double decibels)
{
    // Anything at or below -100 dB counts as silence. A transient of 2.0 asks for 7 dB, a factor
    // of about 2.239.
    return decibels <= -100.0 ? 0.0f : static_cast<float>(std::pow(10.0, decibels / 20.0));
}

void renderPlainly(juce::AudioBuffer<float>& target, const Sample& sample, const Event& e,
                   const ParameterSet& settings, double sliceStart, double leadIn)
{
    const double P = (settings.format == 0 || settings.format == 1) ? 48000.0 : 44100.0;
    const double R = sample.sampleRate;
    const std::int64_t length = sample.audio.getNumSamples();
    const std::int64_t N = target.getNumSamples();
    // The onset, not the first frame, lands on the event time, so playback starts D earlier. Onset
    // 0.02 at rate 1.17 gives 0.0171 s; time 0.0 with onset 0.03 at rate 1 gives a negative start,
    // -1440.
    const double D = e.saddle ? 0.0 : sample.onset / e.rate;
    const auto start = static_cast<std::int64_t>(std::nearbyint((e.time + leadIn - D) * P));
    // Output seconds left in the source after the slice start. For a saddle event the shortest
    // limit wins: the walk with duration 1.2 gets min(1.7 / 0.9, 1.2, 1.48 / 0.9) = 1.2.
    double O = (static_cast<double>(length) / R - sliceStart) / e.rate;
    if (e.saddle)
        O = std::min({O, e.duration, (e.walk ? 1.48 : 0.78) / e.rate});
    const auto frames = static_cast<std::int64_t>(std::nearbyint(O * P));
    const double step = R * e.rate / P;

    const double f = 0.0012 + 0.0015 * (1.0 - settings.value("transient") / 200.0);
    // The floor of 0.1 keeps a tiny mass ratio from shrinking the decay towards zero. With body
    // 40, a ratio of 0.05 gives 0.1^0.15 * 0.062, about 0.044 s.
    const double decay =
        std::pow(std::max(e.massRatio, 0.1), 0.15) * (0.045 + 0.085 * settings.value("body") / 200.0);
    // Short events fade by proportion, long ones by the cap. The 1.2 s walk fades in over
    // min(0.18, 0.14) = 0.14 s and out over min(0.36, 0.38) = 0.36 s.
    const double fadeIn = std::min(0.15 * O, e.walk ? 0.14 : 0.014);
    const double fadeOut = std::min(0.3 * O, e.walk ? 0.38 : 0.11);
    const double S = 0.9 + 0.1 * e.preserveTexture;
    const double theta = std::abs(e.pan) * juce::MathConstants<double>::pi / 2.0;
    const int channels = sample.audio.getNumChannels();

    for (int c = 0; c < 2; ++c)
    {
        // For a mono source std::min sends both reads to channel 0, so neither pointer goes past
        // the last channel.
        const float* own = sample.audio.getReadPointer(std::min(c, channels - 1));
        const float* cross = sample.audio.getReadPointer(std::min(1 - c, channels - 1));
        double ownGain, crossGain = 0.0;
        // Mono gains have squares that add up to 1: pan -0.7 gives 0.922 left and 0.387 right. In
        // stereo the side panned towards keeps its full level and takes in sin(theta) of the other
        // side, which itself drops to cos(theta).
        if (channels == 1)
            ownGain = c == 0 ? std::sqrt((1.0 - e.pan) / 2.0) : std::sqrt((1.0 + e.pan) / 2.0);
        else if ((c == 0 && e.pan < 0.0) || (c == 1 && e.pan > 0.0))
            ownGain = 1.0, crossGain = std::sin(theta);
        else
            ownGain = std::cos(theta);

        // Built anew for each channel, so every state starts at zero. A clean hit leaves the list
        // empty and passes unfiltered.
        std::vector<PlainBiquad> filters;
        if (e.saddle)
        {
            filters.push_back({juce::IIRCoefficients::makeHighPass(P, e.walk ? 48.0 : 75.0)});
            filters.push_back({juce::IIRCoefficients::makeLowPass(P, e.walk ? 8200.0 : 12800.0)});
        }
        else if (!e.clean)
        {
            // log2 needs this floor, since a ratio of 0 would give minus infinity. Ratio 0.05 with
            // body 4.0 lifts the low shelf by 12 + 2 * log2(0.1), about 5.36 dB.
            const double mass = std::max(e.massRatio, 0.1);
            filters.push_back(
                {juce::IIRCoefficients::makeHighShelf(P, 2600.0, 0.707, shelfFactor(3.5 * e.transient))});
            filters.push_back({juce::IIRCoefficients::makeLowShelf(
                P, 180.0, 0.707, shelfFactor(3.0 * e.body + 2.0 * std::log2(mass)))});
            // The upper bound keeps the cut-off below half the output rate, as the low-pass design
            // needs: 30000 at 44100 Hz becomes 21168.
            const double cutOff = e.filterFreq < 100.0 ? 100.0 : std::min(e.filterFreq, 0.48 * P);
            filters.push_back({juce::IIRCoefficients::makeLowPass(P, cutOff)});
        }

        float* out = target.getWritePointer(c);
        for (std::int64_t i = 0; i < frames; ++i)
        {
            std::int64_t k = start + i;
            // C++ remainders keep the sign, hence the added N: -628 in a loop of 9000 lands on
            // 8372. Without looping, dropped frames never reach the filters, so a hit that starts
            // before the layer enters frame 0 with its filters at rest.
            if (settings.loop)
                k = ((k % N) + N) % N;
            else if (k < 0 || k >= N)
                continue;
            const double u = R * sliceStart + step * static_cast<double>(i);
            const auto j = static_cast<std::int64_t>(u);
            // Interpolation reads j + 1, so the last source frame is never played: 20000 frames at
            // step 1 yield 19999. The position only grows, so nothing after this could play
            // either.
            if (j >= length - 1)
                break;
            const float frac = static_cast<float>(u - static_cast<double>(j));
            const float xOwn = own[j] + (own[j + 1] - own[j]) * frac;
            const float xCross = cross[j] + (cross[j + 1] - cross[j]) * frac;
            // The mix is made in double and narrowed before filtering; rounding at another point
            // could change the last bits.
            auto x = static_cast<float>(xOwn * ownGain + xCross * crossGain);
            for (auto& filter : filters)
                x = filter.process(x);

            const double t = static_cast<double>(i) / P;
            double v = 1.0;
            // One min covers both ramps: in the 1.2 s walk the level is 0.5 at 0.07 s and again at
            // 1.02 s.
            if (e.saddle)
                v = std::clamp(std::min(t / fadeIn, (O - t) / fadeOut), 0.0, 1.0);
            else if (!e.clean)
            {
                // Negative during the lead, where the level holds at S. It then climbs to 1 within
                // f and sinks to 0.9 over decay; with S = 0.94, halfway up the climb is 0.97.
                const double since = t - D;
                if (since <= 0.0)
                    v = S;
                else if (since < f)
                    v = S + (1.0 - S) * since / f;
                else
                    v = 1.0 - 0.1 * std::clamp((since - f) / decay, 0.0, 1.0);
            }
            // When an event outlasts the loop, k comes round again and each lap adds to what the
            // earlier ones left.
            out[k] += static_cast<float>(x * e.gain * v);
        }
    }
}

// A decaying noise burst with a quiet lead before its onset, so filters, envelopes and the tail all matter.
std::shared_ptr<Sample> burst(int channels, int frames, double rate, double onset)
{
    return makeSample(channels, frames, rate, onset,
                      [=](int c, int i)
                      {
                          const double t = i / rate - onset;
                          const double level = t < 0.0 ? 0.05 : std::exp(-9.0 * t);
                          return static_cast<float>(level * noiseValue(c, i));
                      });
}

TEST(HitSynthesis, EveryFrameMatchesAPlainRenderingOfTheRules)
{
    struct Case
    {
        const char* what;
        int channels, sourceFrames;
        double sourceRate, onset;
        int format;
        bool loop;
        int layerFrames;
        Event event;
        double sliceStart, leadIn;
    };
    auto hit = [](double time, double rate, double pan, double filterFreq, double transient, double body,
                  double massRatio, double texture)
    {
        Event e;
        e.time = time, e.rate = rate, e.pan = pan, e.gain = 0.8, e.filterFreq = filterFreq;
        e.transient = transient, e.body = body, e.massRatio = massRatio, e.preserveTexture = texture;
        return e;
    };
    auto clean = [](double time, double rate, double pan)
    {
        Event e;
        e.clean = true, e.time = time, e.rate = rate, e.pan = pan, e.gain = 1.3;
        return e;
    };
    auto saddle = [](double time, bool walk, double rate, double pan, double duration)
    {
        Event e;
        e.saddle = true, e.walk = walk, e.time = time, e.rate = rate, e.pan = pan, e.gain = 0.6;
        e.duration = duration;
        return e;
    };
    // Some rows lie outside a limit, such as filterFreq 50 and 30000 or massRatio 0.05. The hit
    // longer than its loop runs for about 20000 / 0.8 = 25000 frames, five laps of 5000.
    const Case cases[] = {
        {"stereo hit", 2, 20000, 48000.0, 0.012, 0, false, 30000,
         hit(0.05, 1.0, 0.3, 9000, 2.0, 1.5, 1.4, 0.4), 0.0, 0.01},
        {"mono hit, 44.1 kHz source, left pan", 1, 15000, 44100.0, 0.02, 0, false, 30000,
         hit(0.1, 1.17, -0.7, 50, 4.5, 4.0, 0.05, 1.0), 0.0, 0.0},
        {"hit at 44.1 kHz output, slow", 2, 9000, 48000.0, 0.0, 2, false, 40000,
         hit(0.2, 0.61, -1.0, 30000, 0.0, 0.0, 3.0, 0.0), 0.0, 0.0},
        {"hit starting before the layer", 2, 20000, 48000.0, 0.03, 1, false, 30000,
         hit(0.0, 1.0, 0.9, 4000, 1.0, 2.0, 1.0, 0.2), 0.0, 0.0},
        {"hit running past the end", 2, 20000, 48000.0, 0.0, 0, false, 12000,
         hit(0.1, 0.9, 0.0, 15000, 3.0, 0.5, 2.0, 0.7), 0.0, 0.0},
        {"looped hit, before and past", 2, 20000, 48000.0, 0.03, 0, true, 9000,
         hit(0.01, 1.3, 0.5, 8000, 2.5, 1.0, 0.7, 0.3), 0.0, 0.0},
        {"looped hit longer than the loop", 1, 20000, 48000.0, 0.0, 3, true, 5000,
         hit(0.05, 0.8, -0.2, 6000, 1.0, 1.0, 1.0, 0.5), 0.0, 0.0},
        {"centred mono hit, synthesised once for both channels", 1, 15000, 48000.0, 0.01, 0, false, 30000,
         hit(0.03, 1.07, 0.0, 7000, 2.0, 1.0, 1.2, 0.6), 0.0, 0.0},
        {"clean stereo", 2, 8000, 48000.0, 0.004, 0, false, 20000, clean(0.02, 1.0, -0.4), 0.0, 0.0},
        {"clean mono rate 2", 1, 8000, 44100.0, 0.004, 4, false, 20000, clean(0.02, 2.0, 0.6), 0.0, 0.0},
        {"saddle general", 2, 96000, 48000.0, 0.0, 0, false, 60000, saddle(0.1, false, 1.0, 0.2, 0.5), 0.4,
         0.02},
        {"saddle walk, duration limit", 2, 96000, 48000.0, 0.0, 2, false, 120000,
         saddle(0.05, true, 0.9, -0.5, 1.2), 0.3, 0.0},
        {"saddle walk, recording runs out", 2, 96000, 48000.0, 0.0, 0, false, 120000,
         saddle(0.0, true, 1.1, 0.0, 3.0), 1.5, 0.0},
        {"saddle looped", 1, 96000, 48000.0, 0.0, 0, true, 20000, saddle(0.3, false, 1.2, 0.7, 0.6), 0.1,
         0.0},
        {"centred mono saddle", 1, 96000, 48000.0, 0.0, 0, false, 60000, saddle(0.1, true, 1.0, 0.0, 0.9),
         0.2, 0.0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto sample = burst(c.channels, c.sourceFrames, c.sourceRate, c.onset);
        auto settings = defaultSettings();
        settings.format = c.format;
        settings.loop = c.loop;
        settings.values["transient"] = 130.0;
        settings.values["body"] = 40.0;

        auto expected = makeLayer(c.layerFrames);
        auto actual = makeLayer(c.layerFrames);
        // Something already in the layer: synthesis only ever adds.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < c.layerFrames; i += 97)
                expected.setSample(ch, i, 0.01f), actual.setSample(ch, i, 0.01f);

        renderPlainly(expected, *sample, c.event, settings, c.sliceStart, c.leadIn);
        if (c.event.saddle)
        {
            SaddleEvent event;
            event.time = c.event.time;
            event.gait = c.event.walk ? "walk" : "canter";
            event.rate = c.event.rate;
            event.pan = c.event.pan;
            event.gain = c.event.gain;
            event.duration = c.event.duration;
            // Only this overload takes a slice start, so hit rows must keep sliceStart at 0.0 for
            // the reference to play the same frames.
            renderHit(actual, *sample, event, settings, c.sliceStart, c.leadIn);
        }
        else
        {
            Hit event;
            event.time = c.event.time;
            event.rate = c.event.rate;
            event.pan = c.event.pan;
            event.gain = c.event.gain;
            event.clean = c.event.clean;
            event.filterFreq = c.event.filterFreq;
            event.transient = c.event.transient;
            event.body = c.event.body;
            event.massRatio = c.event.massRatio;
            event.preserveTexture = c.event.preserveTexture;
            renderHit(actual, *sample, event, settings, c.leadIn);
        }

        int touched = 0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < c.layerFrames; ++i)
            {
                // Filter state carries a difference into later frames, so the first mismatch is
                // the telling one and the test stops there.
                ASSERT_EQ(actual.getSample(ch, i), expected.getSample(ch, i))
                    << "channel " << ch << " frame " << i;
                // Measured against the 0.01 placed every 97 frames, so only values the event
                // changed count. Two layers left untouched would also compare equal.
                touched += expected.getSample(ch, i) != (i % 97 == 0 ? 0.01f : 0.0f);
            }
        EXPECT_GT(touched, 1000); // the case really played something
    }
}

} // namespace
} // namespace clop
