#pragma once

#include "audio/render/HitSynthesis.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstddef>
#include <cstdint>

namespace clop
{

// Channels of voices synthesised side by side, one per lane of the kernel's vectors.
constexpr int kernelLanes = 8;

// True when both output channels of a voice get exactly the same values: a mono source placed in the
// centre has one source channel and equal pan gains. Such a voice is synthesised once, in one lane.
bool identicalChannels(const Voice& voice);

// The lanes a voice takes: one when its channels are identical, otherwise one per channel.
inline int voiceLanes(const Voice& voice)
{
    return identicalChannels(voice) ? 1 : 2;
}

// Which build of the kernel plays a pack: the widest the processor runs, or the plain one that every
// processor runs. Both give the same bytes.
enum class KernelBuild
{
    widest,
    plain
};

// Plays up to kernelLanes lanes' worth of voices of one kind side by side, each into its own strip, as
// playing each alone would: every lane gets the same float operations in the same order. Each strip's
// channel pointers must have room for voiceSpan(voice, layerFrames).frames frames; channel[1] is only
// written for a voice of two lanes. Sets each strip's firstFrame and frames. With `limits`, voice v plays at
// most limits[v] frames: the ones before are exactly those it plays in full.
void renderVoicePack(const Voice* const* voices, size_t count, std::int64_t layerFrames, VoiceStrip* strips,
                     KernelBuild build = KernelBuild::widest, const std::int64_t* limits = nullptr);

} // namespace clop
