// Voices played side by side in one pack of lanes must give each voice's strip exactly the values that
// playing it alone into a layer adds, whatever its neighbours are: other lengths, rates, starts, pans,
// channel counts, sources that run out, frames wrapped or dropped at the layer's ends.

#include "audio/render/HitSynthesis.h"
#include "audio/render/VoiceKernel.h"
#include "tests/render/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace clop
{
namespace
{
using namespace clop::test;

// The lead before the onset stays at level 0.05 and the decay starts from 1. With 21000 frames at
// 48000 Hz and onset 0.01, that makes 480 quiet frames and a level near 0.05 again at the end.
std::shared_ptr<Sample> burst(int channels, int frames, double rate, double onset)
{
    return makeSample(channels, frames, rate, onset,
                      [=](int c, int i)
                      {
                          const double t = i / rate - onset;
                          const double level = t < 0.0 ? 0.05 : std::exp(-7.0 * t);
                          return static_cast<float>(level * noiseValue(c, i));
                      });
}

// A strip added into a silent layer the way the parallel render adds it.
juce::AudioBuffer<float> layerFromStrip(const VoiceStrip& strip, int layerFrames)
{
    auto layer = makeLayer(layerFrames);
    // This indexes the layer directly, so a strip with frames must start inside 0 to layerFrames -
    // 1.
    std::int64_t k = strip.firstFrame;
    for (std::int64_t n = 0; n < strip.frames; ++n)
    {
        for (int c = 0; c < 2; ++c)
            layer.getWritePointer(c)[k] += strip.channel[c][n];
        // A looped strip goes on at frame 0 after the last one. Float sums depend on order, so
        // walking front to back also fixes how overlapping laps add up.
        if (++k == layerFrames)
            k = 0;
    }
    return layer;
}

TEST(HitSynthesisPack, EveryVoiceOfAPackGetsWhatPlayingItAloneAdds)
{
    const auto mono = burst(1, 21000, 48000.0, 0.01);
    const auto monoShort = burst(1, 6000, 44100.0, 0.004);
    const auto stereo = burst(2, 15000, 48000.0, 0.02);
    const auto recording = burst(1, 96000, 48000.0, 0.0);
    const auto stereoRecording = burst(2, 96000, 48000.0, 0.0);

    auto hit = [](double time, double rate, double pan, bool clean)
    {
        Hit h;
        // Gain, filter and transient follow the rate, so neighbours at different rates differ in
        // more than pitch and a value from the wrong lane shows: rate 1.21 gives gain 0.821 and
        // cut-off 12890.
        h.time = time, h.rate = rate, h.pan = pan, h.gain = 0.7 + 0.1 * rate, h.clean = clean;
        h.filterFreq = 2000.0 + 9000.0 * rate, h.transient = 2.0 * rate, h.body = 1.5, h.massRatio = 1.3;
        h.preserveTexture = 0.4;
        return h;
    };
    auto saddle = [](double time, bool walk, double rate, double pan, double duration)
    {
        SaddleEvent e;
        e.time = time, e.gait = walk ? "walk" : "trot", e.rate = rate, e.pan = pan, e.gain = 0.5;
        e.duration = duration;
        return e;
    };

    struct Case
    {
        const char* what;
        bool loop;
        int layerFrames;
        std::vector<Voice> voices;
    };
    auto settingsFor = [](bool loop)
    {
        auto s = defaultSettings();
        s.loop = loop;
        s.values["transient"] = 150.0;
        s.values["body"] = 70.0;
        return s;
    };
    const auto plain = settingsFor(false);
    const auto looped = settingsFor(true);
    // Centred mono hits count one lane and the others two, so the second case fills 1 + 2 + 2 + 2
    // + 1 = 8. In the first, the hit at 0.9 would start at (0.9 - 0.01) * 48000 = 42720, past the
    // 40000 frames. In the looped case, time -0.05 at rate 1.2 starts at -2800, which wraps to
    // 6200.
    const std::vector<Case> cases = {
        {"eight centred mono hits, one lane each, of different lengths and starts",
         false,
         40000,
         {hitVoice(*mono, hit(0.02, 1.0, 0.0, false), plain, 0.0),
          hitVoice(*mono, hit(0.05, 1.21, -0.0, false), plain, 0.0),
          hitVoice(*monoShort, hit(0.0, 0.83, 0.0, false), plain, 0.0), // starts before the layer
          hitVoice(*mono, hit(0.7, 0.97, 0.0, false), plain, 0.0),      // runs past its end
          hitVoice(*monoShort, hit(0.3, 1.9, 0.0, false), plain, 0.0),
          hitVoice(*mono, hit(0.31, 0.61, 0.0, false), plain, 0.0),
          hitVoice(*mono, hit(0.9, 1.0, 0.0, false), plain, 0.0), // entirely past the end
          hitVoice(*mono, hit(0.12, 1.05, 0.0, false), plain, 0.0)}},
        {"centred, panned mono and stereo hits side by side",
         false,
         40000,
         {hitVoice(*mono, hit(0.02, 1.0, 0.0, false), plain, 0.01),
          hitVoice(*stereo, hit(0.04, 1.1, 0.0, false), plain, 0.01),
          hitVoice(*mono, hit(0.06, 0.9, 0.45, false), plain, 0.01),
          hitVoice(*stereo, hit(0.08, 1.3, -1.0, false), plain, 0.01),
          hitVoice(*monoShort, hit(0.1, 1.0, 0.0, false), plain, 0.01)}},
        {"looped clean hits wrapping at the layer's end and longer than it",
         true,
         9000,
         {hitVoice(*mono, hit(0.15, 1.0, 0.0, true), looped, 0.0),
          hitVoice(*stereo, hit(0.02, 0.8, 0.3, true), looped, 0.0),
          hitVoice(*monoShort, hit(0.17, 1.4, 0.0, true), looped, 0.0),
          hitVoice(*mono, hit(-0.05, 1.2, -0.6, true), looped, 0.0)}},
        {"a pack of three lanes, played four wide",
         false,
         40000,
         {hitVoice(*mono, hit(0.02, 1.13, 0.0, false), plain, 0.0),
          hitVoice(*stereo, hit(0.01, 0.95, 0.7, false), plain, 0.0)}},
        {"saddle slices of both gaits",
         false,
         120000,
         {saddleVoice(*recording, saddle(0.1, false, 1.0, 0.0, 0.5), plain, 0.4, 0.0),
          saddleVoice(*recording, saddle(0.2, true, 0.9, 0.0, 1.2), plain, 0.3, 0.0),
          saddleVoice(*stereoRecording, saddle(0.3, true, 1.1, 0.2, 3.0), plain, 1.5, 0.0), // runs out
          saddleVoice(*recording, saddle(0.4, false, 1.2, -0.4, 0.6), plain, 0.1, 0.0),
          saddleVoice(*recording, saddle(2.3, false, 1.0, 0.0, 0.6), plain, 1.9, 0.0)}},
    };

    // playVoice takes no build, so both kernel builds are held to the same solo result and thereby
    // to each other.
    for (const auto build : {KernelBuild::widest, KernelBuild::plain})
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(build == KernelBuild::plain ? "plain build" : "widest build");
            std::vector<const Voice*> pointers;
            std::vector<VoiceStrip> strips(c.voices.size());
            // The strips hold raw pointers into the inner vectors. When the outer vector grows, it
            // moves them without moving their heap storage, so earlier pointers stay valid.
            std::vector<std::vector<float>> memory;
            int lanes = 0;
            for (size_t v = 0; v < c.voices.size(); ++v)
            {
                pointers.push_back(&c.voices[v]);
                lanes += voiceLanes(c.voices[v]);
                const auto frames = static_cast<size_t>(voiceSpan(c.voices[v], c.layerFrames).frames);
                // The spare float keeps data() pointing at real storage when a voice has no frames
                // in the layer.
                memory.emplace_back(frames + 1);
                // A voice with identical channels has one buffer behind both pointers. For any
                // other voice the branch below adds a second, or right would be written over left.
                strips[v].channel[0] = strips[v].channel[1] = memory.back().data();
                if (!identicalChannels(c.voices[v]))
                {
                    memory.emplace_back(frames + 1);
                    strips[v].channel[1] = memory.back().data();
                }
            }
            // A failed ASSERT leaves the whole test, so the pack is not rendered with more lanes
            // than the kernel has.
            ASSERT_LE(lanes, kernelLanes);
            // Only the channel pointers were set above; the firstFrame and frames read below have
            // to come from this call.
            renderVoicePack(pointers.data(), pointers.size(), c.layerFrames, strips.data(), build);

            int played = 0;
            for (size_t v = 0; v < c.voices.size(); ++v)
            {
                SCOPED_TRACE(v);
                auto alone = makeLayer(c.layerFrames);
                playVoice(alone, c.voices[v]);
                // One shared buffer is right only if playing alone also gives both sides the same
                // bytes, so that is checked on playVoice's own output.
                if (identicalChannels(c.voices[v]))
                {
                    EXPECT_EQ(std::memcmp(alone.getReadPointer(0), alone.getReadPointer(1),
                                          sizeof(float) * static_cast<size_t>(c.layerFrames)),
                              0);
                }
                // Comparing layers rather than the raw strip sends both results through the same
                // addition to silence, where -0.0 becomes 0.0. memcmp looks at bits and would tell
                // those two zeros apart.
                const auto fromStrip = layerFromStrip(strips[v], c.layerFrames);
                EXPECT_EQ(std::memcmp(alone.getReadPointer(0), fromStrip.getReadPointer(0),
                                      sizeof(float) * static_cast<size_t>(c.layerFrames)),
                          0);
                EXPECT_EQ(std::memcmp(alone.getReadPointer(1), fromStrip.getReadPointer(1),
                                      sizeof(float) * static_cast<size_t>(c.layerFrames)),
                          0);
                played += strips[v].frames > 0;
            }
            // One voice per case may be silent, like the hit past the end: of eight voices, at
            // least seven must have frames.
            EXPECT_GE(played, static_cast<int>(c.voices.size()) - 1); // the cases really play
        }
}

TEST(HitSynthesisPack, OnlyACentredMonoVoiceTakesOneLane)
{
    const auto mono = makeSample(1, 100, 48000.0, 0.0, noiseValue);
    const auto stereo = makeSample(2, 100, 48000.0, 0.0, noiseValue);
    const auto settings = defaultSettings();
    struct Case
    {
        const Sample& sample;
        double pan;
        int lanes;
    };
    // Centred means exactly zero, with no tolerance: -0.0 compares equal to 0.0 and takes one
    // lane, while 1e-12 takes two. Centred stereo still needs two, because its channels carry
    // different data.
    for (const auto& c : {Case{*mono, 0.0, 1}, Case{*mono, -0.0, 1}, Case{*mono, 1e-12, 2},
                          Case{*stereo, 0.0, 2}, Case{*stereo, 0.5, 2}})
    {
        Hit hit;
        hit.pan = c.pan;
        hit.rate = 1.0;
        EXPECT_EQ(voiceLanes(hitVoice(c.sample, hit, settings, 0.0)), c.lanes) << c.pan;
    }
}

} // namespace
} // namespace clop
