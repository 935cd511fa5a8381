#include "audio/render/VoiceKernel.h"

#include "audio/render/VoicePack.h"
#include "audio/render/VoicePackKernel.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace clop
{
namespace
{

using namespace voicepack;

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

PackVoice resolvePackVoice(const Voice& voice, const PlayedRange& range, int lane)
{
    const auto& audio = voice.sample->audio;
    const int sourceChannels = audio.getNumChannels();
    PackVoice packed;
    packed.voice = &voice;
    packed.lane = lane;
    packed.lanes = voiceLanes(voice);
    const double sourceRate = voice.sample->sampleRate;
    packed.step = sourceRate * voice.rate / voice.outputRate;
    packed.sourceStart = sourceRate * voice.sliceStart;

    const double theta = std::abs(voice.pan) * juce::MathConstants<double>::halfPi;
    for (int c = 0; c < 2; ++c)
    {
        packed.own[c] = audio.getReadPointer(std::min(c, sourceChannels - 1));
        if (sourceChannels == 1)
        {
            packed.ownGain[c] =
                c == 0 ? std::sqrt((1.0 - voice.pan) / 2.0) : std::sqrt((1.0 + voice.pan) / 2.0);
            packed.crossGain[c] = 0.0;
        }
        else
        {
            const bool towards = (c == 0 && voice.pan < 0.0) || (c == 1 && voice.pan > 0.0);
            packed.ownGain[c] = towards ? 1.0 : std::cos(theta);
            packed.crossGain[c] = towards ? std::sin(theta) : 0.0;
        }
    }

    // The source runs out at the first frame whose position has no successor to interpolate towards. The
    // position only grows with the frame, so that frame is found by bisection with the loop's own
    // expression.
    const std::int64_t lastSourceIndex = static_cast<std::int64_t>(audio.getNumSamples()) - 1;
    const auto exhausted = [&](std::int64_t i)
    {
        const double u = packed.sourceStart + packed.step * static_cast<double>(i);
        return static_cast<std::int64_t>(u) >= lastSourceIndex;
    };
    std::int64_t stop = range.begin;
    if (packed.step > 0.0)
        stop = firstFrameWhere(range.begin, range.end, exhausted);
    else
        while (stop < range.end && !exhausted(stop))
            ++stop;
    packed.begin = range.begin;
    packed.count = stop - range.begin;
    return packed;
}

template <Kind kind> void resolveEnvelope(PackVoice& packed, const PlayedRange& range)
{
    packed.constant = constantEnvelopeRanges<kind>(*packed.voice, packed.voice->outputRate, range.frames);
}

void resolveEnvelopeOfKind(PackVoice& packed, const PlayedRange& range)
{
    switch (packed.voice->kind)
    {
    case Kind::cleanHit:
        resolveEnvelope<Kind::cleanHit>(packed, range);
        break;
    case Kind::hit:
        resolveEnvelope<Kind::hit>(packed, range);
        break;
    case Kind::saddle:
        resolveEnvelope<Kind::saddle>(packed, range);
        break;
    }
}

// Whether the processor runs the 256-bit build of the kernel; asked once.
bool hasAvx2()
{
#if defined(__x86_64__) || defined(__i386__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
#else
    return false;
#endif
}

} // namespace

namespace voicepack
{

void synthesiseIntoStrips(PackVoice* voices, size_t count, VoiceStrip* strips)
{
    synthesisePackIntoStrips(voices, count, strips);
}

void synthesiseIntoLayer(PackVoice& voice, float* left, float* right, std::int64_t k,
                         std::int64_t layerFrames)
{
    LayerSink sink{left, right, k, layerFrames};
    synthesiseKind<4>(voice.voice->kind, &voice, 1, sink);
}

} // namespace voicepack

bool identicalChannels(const Voice& voice)
{
    // Equal gains need pan == 0 exactly (either sign of zero gives the same square roots).
    return voice.sample->audio.getNumChannels() == 1 && voice.pan == 0.0;
}

VoiceSpan voiceSpan(const Voice& voice, std::int64_t layerFrames)
{
    const auto range = playedRange(voice, layerFrames);
    return {range.firstK, std::max<std::int64_t>(0, range.end - range.begin)};
}

void renderVoicePack(const Voice* const* voices, size_t count, std::int64_t layerFrames, VoiceStrip* strips,
                     KernelBuild build, const std::int64_t* limits)
{
    jassert(count <= static_cast<size_t>(kernelLanes));
    std::array<PackVoice, kernelLanes> packed;
    int lane = 0;
    for (size_t v = 0; v < count; ++v)
    {
        jassert(voices[v]->kind == voices[0]->kind);
        const auto range = playedRange(*voices[v], layerFrames);
        if (range.end > range.begin)
        {
            packed[v] = resolvePackVoice(*voices[v], range, lane);
            resolveEnvelopeOfKind(packed[v], range);
            if (limits != nullptr)
                packed[v].count = std::clamp<std::int64_t>(limits[v], 0, packed[v].count);
        }
        else
        {
            packed[v].voice = voices[v];
            packed[v].lane = lane;
            packed[v].lanes = voiceLanes(*voices[v]);
        }
        lane += packed[v].lanes;
        strips[v].firstFrame = range.firstK;
        strips[v].frames = packed[v].count;
    }
    jassert(lane <= kernelLanes);
    if (count == 0)
        return;
    if (build == KernelBuild::widest && hasAvx2())
        synthesiseIntoStripsAvx2(packed.data(), count, strips);
    else
        synthesiseIntoStrips(packed.data(), count, strips);
}

void playVoice(juce::AudioBuffer<float>& target, const Voice& voice)
{
    jassert(target.getNumChannels() == 2);
    // Marks the layer as holding sound, even if nothing ends up inside it.
    float* const left = target.getWritePointer(0);
    float* const right = target.getWritePointer(1);
    const auto range = playedRange(voice, target.getNumSamples());
    if (range.end <= range.begin)
        return;
    PackVoice packed = resolvePackVoice(voice, range, 0);
    resolveEnvelopeOfKind(packed, range);
    synthesiseIntoLayer(packed, left, right, range.firstK, target.getNumSamples());
}

} // namespace clop
