#include "audio/render/HitSynthesis.h"
#include "audio/render/LayerMemory.h"
#include "model/Decibels.h"

#include <algorithm>
#include <array>

namespace clop
{
namespace
{

// Two-lane arithmetic for the stereo pair (GCC and Clang vector extensions; every lane is plain IEEE).
using F4 = float __attribute__((vector_size(16)));
using F2 = float __attribute__((vector_size(8)));
using D2 = double __attribute__((vector_size(16)));

inline F4 splat(float value)
{
    return F4{value, value, value, value};
}

using Kind = Voice::Kind;

template <Kind kind> inline double envelopeAt(const Voice& voice, double t)
{
    if constexpr (kind == Kind::cleanHit)
    {
        return 1.0;
    }
    else if constexpr (kind == Kind::hit)
    {
        const double sinceOnset = t - voice.onsetDelay;
        if (sinceOnset <= 0.0)
            return voice.textureFloor;
        if (sinceOnset < voice.attack)
            return voice.textureFloor + (1.0 - voice.textureFloor) * sinceOnset / voice.attack;
        return 1.0 - 0.1 * std::clamp((sinceOnset - voice.attack) / voice.decay, 0.0, 1.0);
    }
    else
    {
        return std::clamp(std::min(t / voice.fadeIn, (voice.playLength - t) / voice.fadeOut), 0.0, 1.0);
    }
}

// The smallest i in [low, high) for which `holds(i)` is true, or high; `holds` must be false up to some
// frame and true from there on.
template <typename Predicate>
std::int64_t firstFrameWhere(std::int64_t low, std::int64_t high, Predicate holds)
{
    while (low < high)
    {
        const std::int64_t middle = low + (high - low) / 2;
        if (holds(middle))
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

// Frame ranges over which the envelope is constant, so the loop can skip its divisions there. The bounds are
// found with the envelope's own expressions, which are monotonic in the frame, so every frame gets exactly
// the value the formula gives it.
struct ConstantEnvelope
{
    std::int64_t firstFrom = 0, firstTo = 0;
    double firstValue = 0.0;
    std::int64_t secondFrom = 0, secondTo = 0;
    double secondValue = 0.0;
};

template <Kind kind>
ConstantEnvelope constantEnvelopeRanges(const Voice& voice, double outputRate, std::int64_t frames)
{
    ConstantEnvelope ranges;
    const auto t = [outputRate](std::int64_t i) { return static_cast<double>(i) / outputRate; };
    if constexpr (kind == Kind::hit)
    {
        // Before the onset the texture floor; once the settle is complete 0.9 to the end.
        ranges.firstTo =
            firstFrameWhere(0, frames, [&](std::int64_t i) { return t(i) - voice.onsetDelay > 0.0; });
        ranges.firstValue = voice.textureFloor;
        ranges.secondFrom = firstFrameWhere(
            ranges.firstTo, frames,
            [&](std::int64_t i) { return (t(i) - voice.onsetDelay - voice.attack) / voice.decay >= 1.0; });
        ranges.secondTo = frames;
        if (ranges.secondFrom < frames)
            ranges.secondValue = envelopeAt<kind>(voice, t(ranges.secondFrom));
    }
    else if constexpr (kind == Kind::saddle)
    {
        // Full level between the end of the fade-in and the start of the fade-out.
        ranges.firstFrom =
            firstFrameWhere(0, frames, [&](std::int64_t i) { return t(i) / voice.fadeIn >= 1.0; });
        ranges.firstTo =
            firstFrameWhere(ranges.firstFrom, frames,
                            [&](std::int64_t i) { return (voice.playLength - t(i)) / voice.fadeOut < 1.0; });
        ranges.firstValue = 1.0;
    }
    return ranges;
}

// The frames of a voice that reach the layer: i in [begin, end) lands on layer frame firstK + (i - begin),
// wrapped in loop mode.
struct PlayedRange
{
    std::int64_t frames = 0; // the voice's whole play length in output frames
    std::int64_t begin = 0, end = 0;
    std::int64_t firstK = 0;
};

PlayedRange playedRange(const Voice& voice, std::int64_t layerFrames)
{
    PlayedRange range;
    if (voice.sample->audio.getNumChannels() < 1 || layerFrames < 1)
        return range;
    const double outputFrames = std::nearbyint(voice.playLength * voice.outputRate);
    // A zero or non-finite rate would never exhaust the source.
    if (!std::isfinite(outputFrames) || outputFrames <= 0.0)
        return range;
    range.frames = static_cast<std::int64_t>(outputFrames);
    const std::int64_t firstFrame =
        roundFramesHalfEven((voice.time - voice.onsetDelay) * voice.outputRate); // time includes the lead-in

    // Outside loop mode frames before the layer or past its end are skipped; they never reach the filters, so
    // the played range can be cut to the layer up front.
    if (voice.loop)
    {
        range.end = range.frames;
        range.firstK = ((firstFrame % layerFrames) + layerFrames) % layerFrames;
    }
    else
    {
        range.begin = std::max<std::int64_t>(0, -firstFrame);
        range.end = std::min<std::int64_t>(range.frames, layerFrames - firstFrame);
        range.firstK = firstFrame + range.begin;
    }
    return range;
}

// Adds straight into the layer, wrapping at its end (only reachable in loop mode).
struct LayerSink
{
    float* out0;
    float* out1;
    std::int64_t k;
    std::int64_t layerFrames;

    void put(float left, float right)
    {
        out0[k] += left;
        out1[k] += right;
        if (++k == layerFrames)
            k = 0;
    }
};

// Keeps the values in a strip of their own, in frame order.
struct StripSink
{
    float* left;
    float* right;
    std::int64_t count = 0;

    void put(float l, float r)
    {
        left[count] = l;
        right[count] = r;
        ++count;
    }
};

// Both output channels in one pass: they share the source position, the output frame and the envelope, and
// the exhaustion test depends only on the position, so each channel gets exactly what a pass of its own
// would.
template <Kind kind, typename Sink> void synthesise(const Voice& voice, const PlayedRange& range, Sink& sink)
{
    constexpr int filterCount = kind == Kind::hit ? 3 : (kind == Kind::saddle ? 2 : 0);

    const auto& audio = voice.sample->audio;
    const int sourceChannels = audio.getNumChannels();
    const double outputRate = voice.outputRate;
    const auto frames = range.frames;
    const double sourceRate = voice.sample->sampleRate;
    const double step = sourceRate * voice.rate / outputRate;
    const double sourceStart = sourceRate * voice.sliceStart;
    const std::int64_t lastSourceIndex = static_cast<std::int64_t>(audio.getNumSamples()) - 1;

    // Own source channel and pan gains of each output channel.
    const float* own[2];
    double ownGain[2];
    double crossGain[2];
    const double theta = std::abs(voice.pan) * juce::MathConstants<double>::halfPi;
    for (int c = 0; c < 2; ++c)
    {
        own[c] = audio.getReadPointer(std::min(c, sourceChannels - 1));
        if (sourceChannels == 1)
        {
            ownGain[c] = c == 0 ? std::sqrt((1.0 - voice.pan) / 2.0) : std::sqrt((1.0 + voice.pan) / 2.0);
            crossGain[c] = 0.0;
        }
        else
        {
            const bool towards = (c == 0 && voice.pan < 0.0) || (c == 1 && voice.pan > 0.0);
            ownGain[c] = towards ? 1.0 : std::cos(theta);
            crossGain[c] = towards ? std::sin(theta) : 0.0;
        }
    }

    const std::int64_t iBegin = range.begin;
    const std::int64_t iEnd = range.end;

    // Lanes 0 and 1 carry the left and right channel through the same IEEE operations a scalar pass would do,
    // so the results are identical; the spare lanes stay at zero.
    const F4 filterB0[3] = {splat(voice.filters[0].b0), splat(voice.filters[1].b0),
                            splat(voice.filters[2].b0)};
    const F4 filterB1[3] = {splat(voice.filters[0].b1), splat(voice.filters[1].b1),
                            splat(voice.filters[2].b1)};
    const F4 filterB2[3] = {splat(voice.filters[0].b2), splat(voice.filters[1].b2),
                            splat(voice.filters[2].b2)};
    const F4 filterA1[3] = {splat(voice.filters[0].a1), splat(voice.filters[1].a1),
                            splat(voice.filters[2].a1)};
    const F4 filterA2[3] = {splat(voice.filters[0].a2), splat(voice.filters[1].a2),
                            splat(voice.filters[2].a2)};
    F4 v1[3] = {};
    F4 v2[3] = {};
    const D2 ownGains = {ownGain[0], ownGain[1]};
    const D2 crossGains = {crossGain[0], crossGain[1]};
    const D2 gain = {voice.gain, voice.gain};
    const float* const ownLeft = own[0];
    const float* const ownRight = own[1];

    // Frames go through in short blocks, one stage at a time: the interpolation and the envelope are
    // independent from frame to frame and overlap freely, so only the filters' own recursion sets the pace.
    const auto constant = constantEnvelopeRanges<kind>(voice, outputRate, frames);
    constexpr int blockFrames = 64;
    F4 block[blockFrames];
    for (std::int64_t blockStart = iBegin; blockStart < iEnd; blockStart += blockFrames)
    {
        const int wanted = static_cast<int>(std::min<std::int64_t>(blockFrames, iEnd - blockStart));

        int count = 0;
        for (; count < wanted; ++count)
        {
            const double u = sourceStart + step * static_cast<double>(blockStart + count);
            const auto j = static_cast<std::int64_t>(u);
            if (j >= lastSourceIndex)
                break; // the source is exhausted
            const float frac = static_cast<float>(u - static_cast<double>(j));

            // The cross source of each channel is the other channel's own source (both are channel 0 for a
            // mono sample), so one two-lane interpolation serves all four reads.
            const F2 a = {ownLeft[j], ownRight[j]};
            const F2 b = {ownLeft[j + 1], ownRight[j + 1]};
            const F2 lerp = a + (b - a) * frac;

            const D2 xOwn = __builtin_convertvector(lerp, D2);
            const D2 xCross = {xOwn[1], xOwn[0]};
            const D2 panned = xOwn * ownGains + xCross * crossGains;
            block[count] = F4{static_cast<float>(panned[0]), static_cast<float>(panned[1]), 0.0f, 0.0f};
        }

        if constexpr (filterCount > 0)
        {
            for (int q = 0; q < count; ++q)
            {
                F4 x = block[q];
                for (int f = 0; f < filterCount; ++f)
                {
                    const F4 y = filterB0[f] * x + v1[f];
                    v1[f] = filterB1[f] * x - filterA1[f] * y + v2[f];
                    v2[f] = filterB2[f] * x - filterA2[f] * y;
                    x = y;
                }
                block[q] = x;
            }
        }

        for (int q = 0; q < count; ++q)
        {
            const std::int64_t i = blockStart + q;
            double v;
            if (i >= constant.firstFrom && i < constant.firstTo)
                v = constant.firstValue;
            else if (i >= constant.secondFrom && i < constant.secondTo)
                v = constant.secondValue;
            else
                v = envelopeAt<kind>(voice, static_cast<double>(i) / outputRate);
            const D2 shaped = D2{block[q][0], block[q][1]} * gain * v;
            sink.put(static_cast<float>(shaped[0]), static_cast<float>(shaped[1]));
        }

        if (count < wanted)
            break;
    }
}

template <typename Sink> void synthesiseKind(const Voice& voice, const PlayedRange& range, Sink& sink)
{
    switch (voice.kind)
    {
    case Kind::cleanHit:
        synthesise<Kind::cleanHit>(voice, range, sink);
        break;
    case Kind::hit:
        synthesise<Kind::hit>(voice, range, sink);
        break;
    case Kind::saddle:
        synthesise<Kind::saddle>(voice, range, sink);
        break;
    }
}

} // namespace

Voice hitVoice(const Sample& sample, const Hit& hit, const ParameterSet& settings, double leadIn)
{
    Voice voice;
    voice.sample = &sample;
    voice.outputRate = outputSampleRate(settings.format);
    voice.loop = settings.loop;
    voice.time = hit.time + leadIn;
    voice.rate = hit.rate;
    voice.pan = hit.pan;
    voice.gain = hit.gain;
    voice.onsetDelay = sample.onset / hit.rate;
    voice.playLength = (static_cast<double>(sample.audio.getNumSamples()) / sample.sampleRate) / hit.rate;

    if (hit.clean)
    {
        voice.kind = Kind::cleanHit;
        return voice;
    }

    voice.kind = Kind::hit;
    const double outputRate = voice.outputRate;
    const double transientSetting = settings.value("transient");
    const double bodySetting = settings.value("body");
    const double massRatio = std::max(hit.massRatio, 0.1);
    voice.attack = 0.0012 + 0.0015 * (1.0 - transientSetting / 200.0);
    voice.decay = std::pow(massRatio, 0.15) * (0.045 + 0.085 * bodySetting / 200.0);
    voice.textureFloor = 0.9 + 0.1 * hit.preserveTexture;

    const double cutOff = hit.filterFreq < 100.0 ? 100.0 : std::min(hit.filterFreq, 0.48 * outputRate);
    voice.filters[0] = Biquad::from(juce::IIRCoefficients::makeHighShelf(
        outputRate, 2600.0, 0.707, gainFromDecibels(3.5 * hit.transient)));
    voice.filters[1] = Biquad::from(juce::IIRCoefficients::makeLowShelf(
        outputRate, 180.0, 0.707, gainFromDecibels(3.0 * hit.body + 2.0 * std::log2(massRatio))));
    voice.filters[2] = Biquad::from(juce::IIRCoefficients::makeLowPass(outputRate, cutOff));
    return voice;
}

Voice saddleVoice(const Sample& recording, const SaddleEvent& event, const ParameterSet& settings,
                  double sliceStart, double leadIn)
{
    const bool walk = event.isWalk();

    Voice voice;
    voice.kind = Kind::saddle;
    voice.sample = &recording;
    voice.outputRate = outputSampleRate(settings.format);
    voice.loop = settings.loop;
    voice.time = event.time + leadIn;
    voice.rate = event.rate;
    voice.pan = event.pan;
    voice.gain = event.gain;
    voice.sliceStart = sliceStart;
    const double available =
        (static_cast<double>(recording.audio.getNumSamples()) / recording.sampleRate - sliceStart) /
        event.rate;
    voice.playLength = std::min({available, event.duration, (walk ? 1.48 : 0.78) / event.rate});
    voice.fadeIn = std::min(0.15 * voice.playLength, walk ? 0.14 : 0.014);
    voice.fadeOut = std::min(0.3 * voice.playLength, walk ? 0.38 : 0.11);

    const double outputRate = voice.outputRate;
    voice.filters[0] = Biquad::from(juce::IIRCoefficients::makeHighPass(outputRate, walk ? 48.0 : 75.0));
    voice.filters[1] = Biquad::from(juce::IIRCoefficients::makeLowPass(outputRate, walk ? 8200.0 : 12800.0));
    return voice;
}

void playVoice(juce::AudioBuffer<float>& target, const Voice& voice)
{
    jassert(target.getNumChannels() == 2);
    // Marks the layer as holding sound, even if nothing ends up inside it.
    LayerSink sink{target.getWritePointer(0), target.getWritePointer(1), 0, target.getNumSamples()};
    const auto range = playedRange(voice, sink.layerFrames);
    sink.k = range.firstK;
    if (range.end > range.begin)
        synthesiseKind(voice, range, sink);
}

VoiceSpan voiceSpan(const Voice& voice, std::int64_t layerFrames)
{
    const auto range = playedRange(voice, layerFrames);
    return {range.firstK, std::max<std::int64_t>(0, range.end - range.begin)};
}

void reserveStrip(VoiceStrip& strip, std::int64_t frames)
{
    if (strip.capacity >= frames)
        return;
    strip.owner.reset();
    strip.data = nullptr;
    strip.capacity = 0;
    // Mapped pages go back to the system with the strip: memory the allocator kept would raise the peak.
    strip.owner = mapZeroedFloats(2 * static_cast<size_t>(frames), strip.data);
    strip.capacity = frames;
}

void renderVoice(const Voice& voice, std::int64_t layerFrames, VoiceStrip& strip)
{
    const auto range = playedRange(voice, layerFrames);
    const std::int64_t wanted = std::max<std::int64_t>(0, range.end - range.begin);
    reserveStrip(strip, wanted);
    strip.firstFrame = range.firstK;
    StripSink sink{strip.data, strip.data + strip.capacity};
    if (wanted > 0)
        synthesiseKind(voice, range, sink);
    strip.frames = sink.count;
}

void renderHit(juce::AudioBuffer<float>& target, const Sample& sample, const Hit& hit,
               const ParameterSet& settings, double leadIn)
{
    playVoice(target, hitVoice(sample, hit, settings, leadIn));
}

void renderHit(juce::AudioBuffer<float>& target, const Sample& recording, const SaddleEvent& event,
               const ParameterSet& settings, double sliceStart, double leadIn)
{
    playVoice(target, saddleVoice(recording, event, settings, sliceStart, leadIn));
}

} // namespace clop
