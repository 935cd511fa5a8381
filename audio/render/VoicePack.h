#pragma once

#include "audio/render/HitSynthesis.h"
#include "audio/render/VoiceKernel.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

// The data the voice kernel works on, shared by its builds for different instruction sets.
namespace clop::voicepack
{

using Kind = Voice::Kind;

// The gain envelope of a voice at t seconds of its output.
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

// One voice of a pack, resolved for the frame loop.
struct PackVoice
{
    const Voice* voice = nullptr;
    std::int64_t begin = 0; // its first frame that reaches the layer
    std::int64_t count = 0; // frames it plays from there, up to where its source runs out
    int lane = 0;           // its first lane
    int lanes = 1;
    double sourceStart = 0.0;
    double step = 0.0;
    // Own source channel of each lane; the cross source of a lane is its partner's own source (the same
    // channel for a mono sample), read at the same position.
    const float* own[2] = {nullptr, nullptr};
    double ownGain[2] = {0.0, 0.0};
    double crossGain[2] = {0.0, 0.0};
    ConstantEnvelope constant;
};

// Plays the voices of one pack, of one kind and at most kernelLanes lanes in all, into their strips.
void synthesiseIntoStrips(PackVoice* voices, size_t count, VoiceStrip* strips);
// The same with 256-bit registers; only where the processor has AVX2.
void synthesiseIntoStripsAvx2(PackVoice* voices, size_t count, VoiceStrip* strips);

// Adds one voice into a two-channel layer from layer frame k on, wrapping at its end.
void synthesiseIntoLayer(PackVoice& voice, float* left, float* right, std::int64_t k,
                         std::int64_t layerFrames);

} // namespace clop::voicepack
