#pragma once

// The voice kernel's frame loop, as templates over the lane count, with no dependency on the instruction
// set: each file that includes it builds its own private copy for the instruction set it is compiled
// for, so nothing here may be shared between them (hence the unnamed namespace).

#include "audio/render/VoicePack.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace clop::voicepack
{
namespace
{

// Lanes of plain IEEE arithmetic (GCC and Clang vector extensions): single precision for the source and
// the filters, double for the gains, 32-bit integers for masks. A full pack uses eight; without wider
// registers each operation is then two four-lane ones, which run side by side and hide the filters'
// recursion. A voice played alone, or a pack of up to four lanes, uses four.
template <int width> struct Lanes;

template <> struct Lanes<8>
{
    using F = float __attribute__((vector_size(32)));
    using D = double __attribute__((vector_size(64)));
    using I = std::int32_t __attribute__((vector_size(32)));
};

template <> struct Lanes<4>
{
    using F = float __attribute__((vector_size(16)));
    using D = double __attribute__((vector_size(32)));
    using I = std::int32_t __attribute__((vector_size(16)));
};

// Adds straight into the layer, wrapping at its end (only reachable in loop mode). One voice at a time.
struct LayerSink
{
    float* out0;
    float* out1;
    std::int64_t k;
    std::int64_t layerFrames;

    template <typename F> void write(size_t, const PackVoice& packed, std::int64_t, const F* block, int count)
    {
        const int left = packed.lane;
        const int right = packed.lane + packed.lanes - 1;
        for (int q = 0; q < count; ++q)
        {
            out0[k] += block[q][left];
            out1[k] += block[q][right];
            if (++k == layerFrames)
                k = 0;
        }
    }
};

// Keeps each voice's values in its strip, in frame order.
struct StripSink
{
    VoiceStrip* strips;

    template <typename F>
    void write(size_t v, const PackVoice& packed, std::int64_t blockStart, const F* block, int count)
    {
        for (int c = 0; c < packed.lanes; ++c)
        {
            float* out = strips[v].channel[c] + blockStart;
            const int lane = packed.lane + c;
            for (int q = 0; q < count; ++q)
                out[q] = block[q][lane];
        }
    }
};

// Source positions of frames [first, first + count) of a voice, four at a time: the index of the frame
// before each position and the fraction towards the next, exactly as u = start + step * i, j = (integer) u,
// frac = (float) (u - j) give them one by one. Positions stay below 2^31 (a source has fewer frames), so
// 32-bit indexes hold them. Fills whole groups of four, so `count` may be rounded up to a multiple of four
// within the arrays.
inline void sourcePositions(double start, double step, std::int64_t first, int count, std::int32_t* index,
                            float* fraction)
{
    using D4 = Lanes<4>::D;
    using I4 = Lanes<4>::I;
    using F4 = Lanes<4>::F;
    const D4 ramp = {0.0, 1.0, 2.0, 3.0};
    for (int q = 0; q < count; q += 4)
    {
        // Integers below 2^53 add exactly, so this is the frame number of each lane as a double.
        const D4 frame = static_cast<double>(first + q) + ramp;
        const D4 u = start + step * frame;
        const I4 j = __builtin_convertvector(u, I4);
        const F4 frac = __builtin_convertvector(u - __builtin_convertvector(j, D4), F4);
        std::copy_n(reinterpret_cast<const std::int32_t*>(&j), 4, index + q);
        std::copy_n(reinterpret_cast<const float*>(&frac), 4, fraction + q);
    }
}

// The envelope of four consecutive frames from `frame` on, each lane through exactly the expressions of
// envelopeAt: every branch is worked out with the same operations and the one the frame takes is selected.
// The attack ramp, only a few milliseconds long, is worked out only when a frame lies on it.
template <Kind kind> inline void envelopeOfFour(const Voice& voice, double frame, double* envelope)
{
    using D4 = Lanes<4>::D;
    const D4 ramp = {0.0, 1.0, 2.0, 3.0};
    const D4 t = (frame + ramp) / voice.outputRate;
    const D4 zero = {}, one = zero + 1.0;
    D4 value;
    if constexpr (kind == Kind::cleanHit)
    {
        value = D4{} + 1.0;
    }
    else if constexpr (kind == Kind::hit)
    {
        const D4 sinceOnset = t - voice.onsetDelay;
        const D4 settle = (sinceOnset - voice.attack) / voice.decay;
        // std::clamp(settle, 0.0, 1.0), lane by lane
        value = 1.0 - 0.1 * (settle < zero ? zero : (one < settle ? one : settle));
        const auto onRamp = sinceOnset < voice.attack;
        if (onRamp[0] || onRamp[1] || onRamp[2] || onRamp[3])
            value =
                onRamp ? voice.textureFloor + (1.0 - voice.textureFloor) * sinceOnset / voice.attack : value;
        const D4 floor = D4{} + voice.textureFloor;
        value = sinceOnset <= 0.0 ? floor : value;
    }
    else
    {
        const D4 in = t / voice.fadeIn;
        const D4 out = (voice.playLength - t) / voice.fadeOut;
        const D4 least = out < in ? out : in; // std::min(in, out) takes `in` unless `out` is smaller
        value = least < zero ? zero : (one < least ? one : least);
    }
    std::copy_n(reinterpret_cast<const double*>(&value), 4, envelope);
}

// The envelope of frames [first, first + count) of a voice into one lane of `envelope`, a whole constant
// stretch at a time.
template <Kind kind, typename D>
void fillEnvelope(const PackVoice& packed, std::int64_t first, int count, D* envelope, int lane)
{
    const Voice& voice = *packed.voice;
    const auto& constant = packed.constant;
    int q = 0;
    while (q < count)
    {
        const std::int64_t i = first + q;
        int to;
        if (i >= constant.firstFrom && i < constant.firstTo)
        {
            to = static_cast<int>(std::min<std::int64_t>(count, constant.firstTo - first));
            for (; q < to; ++q)
                envelope[q][lane] = constant.firstValue;
        }
        else if (i >= constant.secondFrom && i < constant.secondTo)
        {
            to = static_cast<int>(std::min<std::int64_t>(count, constant.secondTo - first));
            for (; q < to; ++q)
                envelope[q][lane] = constant.secondValue;
        }
        else
        {
            std::int64_t next = count;
            if (constant.firstFrom > i && constant.firstTo > constant.firstFrom)
                next = std::min(next, constant.firstFrom - first);
            if (constant.secondFrom > i && constant.secondTo > constant.secondFrom)
                next = std::min(next, constant.secondFrom - first);
            to = static_cast<int>(next);
            for (; q < to; q += 4)
            {
                double values[4];
                envelopeOfFour<kind>(voice, static_cast<double>(first + q), values);
                for (int n = 0; n < 4 && q + n < to; ++n)
                    envelope[q + n][lane] = values[n];
            }
            q = to;
        }
    }
}

// The voices of a pack side by side. Frames go through in short blocks, one stage at a time: reading the
// source, which differs from lane to lane, then the pan gains and the filters one vector of lanes per frame
// (only the filters' own recursion sets the pace there), the envelope a constant stretch at a time, and the
// gain again a vector per frame. Each lane sees exactly the operations a voice played alone gets; a lane
// whose voice has ended is fed zeros from rest, so it stays at zero.
template <int width, Kind kind, typename Sink>
void synthesisePack(PackVoice* voices, size_t voiceCount, Sink& sink)
{
    using F = typename Lanes<width>::F;
    using D = typename Lanes<width>::D;
    using I = typename Lanes<width>::I;
    constexpr int filterCount = kind == Kind::hit ? 3 : (kind == Kind::saddle ? 2 : 0);

    F b0[3] = {}, b1[3] = {}, b2[3] = {}, a1[3] = {}, a2[3] = {};
    D ownGain = {}, crossGain = {}, gain = {};
    I laneCount = {};
    bool crossIsOwn = true;
    std::int64_t longest = 0;
    for (size_t v = 0; v < voiceCount; ++v)
    {
        const auto& packed = voices[v];
        longest = std::max(longest, packed.count);
        crossIsOwn = crossIsOwn && packed.own[0] == packed.own[1];
        for (int c = 0; c < packed.lanes; ++c)
        {
            const int lane = packed.lane + c;
            ownGain[lane] = packed.ownGain[c];
            crossGain[lane] = packed.crossGain[c];
            gain[lane] = packed.voice->gain;
            for (int f = 0; f < filterCount; ++f)
            {
                const auto& filter = packed.voice->filters[static_cast<size_t>(f)];
                b0[f][lane] = filter.b0;
                b1[f][lane] = filter.b1;
                b2[f][lane] = filter.b2;
                a1[f][lane] = filter.a1;
                a2[f][lane] = filter.a2;
            }
        }
    }
    F v1[3] = {};
    F v2[3] = {};

    // Short blocks keep the workers' stacks, which stay resident, small.
    constexpr int blockFrames = 32;
    // Interpolated own and cross source of every lane, then the lanes' values through the stages.
    F own[blockFrames];
    F cross[blockFrames];
    D envelope[blockFrames];
    alignas(16) std::int32_t index[blockFrames];
    alignas(16) float fraction[blockFrames];
    for (int q = 0; q < blockFrames; ++q)
    {
        own[q] = F{};
        envelope[q] = D{};
        if (!crossIsOwn)
            cross[q] = F{};
    }

    for (std::int64_t blockStart = 0; blockStart < longest; blockStart += blockFrames)
    {
        const int wanted = static_cast<int>(std::min<std::int64_t>(blockFrames, longest - blockStart));

        for (size_t v = 0; v < voiceCount; ++v)
        {
            const auto& packed = voices[v];
            const int lane = packed.lane;
            const int count =
                static_cast<int>(std::clamp<std::int64_t>(packed.count - blockStart, 0, wanted));
            laneCount[lane] = count;
            if (packed.lanes == 2)
                laneCount[lane + 1] = count;
            const double sourceStart = packed.sourceStart;
            const double step = packed.step;
            const std::int64_t first = packed.begin + blockStart;
            if (packed.lanes == 1)
            {
                const float* source = packed.own[0];
                sourcePositions(sourceStart, step, first, count, index, fraction);
                for (int q = 0; q < count; ++q)
                {
                    const std::int32_t j = index[q];
                    const float a = source[j];
                    own[q][lane] = a + (source[j + 1] - a) * fraction[q];
                }
                if (!crossIsOwn)
                    for (int q = 0; q < count; ++q)
                        cross[q][lane] = own[q][lane];
            }
            else
            {
                const float* source0 = packed.own[0];
                const float* source1 = packed.own[1];
                sourcePositions(sourceStart, step, first, count, index, fraction);
                for (int q = 0; q < count; ++q)
                {
                    const std::int32_t j = index[q];
                    const float frac = fraction[q];
                    const float s0 = source0[j];
                    const float s1 = source1[j];
                    const float x0 = s0 + (source0[j + 1] - s0) * frac;
                    const float x1 = s1 + (source1[j + 1] - s1) * frac;
                    own[q][lane] = x0;
                    own[q][lane + 1] = x1;
                    cross[q][lane] = x1;
                    cross[q][lane + 1] = x0;
                }
            }
            fillEnvelope<kind>(packed, first, count, envelope, lane);
            if (packed.lanes == 2)
                for (int q = 0; q < count; ++q)
                    envelope[q][lane + 1] = envelope[q][lane];
        }

        for (int q = 0; q < wanted; ++q)
        {
            // The cross source of a mono sample is its own channel, read at the same place.
            const D wideOwn = __builtin_convertvector(own[q], D);
            const D wideCross = crossIsOwn ? wideOwn : __builtin_convertvector(cross[q], D);
            const F panned = __builtin_convertvector(wideOwn * ownGain + wideCross * crossGain, F);
            const I playing = I{} + q < laneCount;
            F x = reinterpret_cast<F>(reinterpret_cast<I>(panned) & playing);
            for (int f = 0; f < filterCount; ++f)
            {
                const F y = b0[f] * x + v1[f];
                v1[f] = b1[f] * x - a1[f] * y + v2[f];
                v2[f] = b2[f] * x - a2[f] * y;
                x = y;
            }
            own[q] = x;
        }
        if constexpr (filterCount > 0)
        {
            // A lane whose voice has ended starts again from rest: fed zeros, it then stays exactly zero.
            for (size_t v = 0; v < voiceCount; ++v)
                if (voices[v].count <= blockStart + wanted)
                    for (int c = 0; c < voices[v].lanes; ++c)
                        for (int f = 0; f < filterCount; ++f)
                            v1[f][voices[v].lane + c] = v2[f][voices[v].lane + c] = 0.0f;
        }

        for (int q = 0; q < wanted; ++q)
            own[q] = __builtin_convertvector(__builtin_convertvector(own[q], D) * gain * envelope[q], F);

        for (size_t v = 0; v < voiceCount; ++v)
        {
            const int count =
                static_cast<int>(std::clamp<std::int64_t>(voices[v].count - blockStart, 0, wanted));
            if (count > 0)
                sink.write(v, voices[v], blockStart, own, count);
        }
    }
}

template <int width, typename Sink>
void synthesiseKind(Kind kind, PackVoice* voices, size_t count, Sink& sink)
{
    switch (kind)
    {
    case Kind::cleanHit:
        synthesisePack<width, Kind::cleanHit>(voices, count, sink);
        break;
    case Kind::hit:
        synthesisePack<width, Kind::hit>(voices, count, sink);
        break;
    case Kind::saddle:
        synthesisePack<width, Kind::saddle>(voices, count, sink);
        break;
    }
}

// A pack into its strips, four lanes wide when that holds it.
inline void synthesisePackIntoStrips(PackVoice* voices, size_t count, VoiceStrip* strips)
{
    StripSink sink{strips};
    const int lanes = voices[count - 1].lane + voices[count - 1].lanes;
    if (lanes <= 4)
        synthesiseKind<4>(voices[0].voice->kind, voices, count, sink);
    else
        synthesiseKind<kernelLanes>(voices[0].voice->kind, voices, count, sink);
}

} // namespace
} // namespace clop::voicepack
