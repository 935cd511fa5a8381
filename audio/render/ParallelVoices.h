#pragma once

#include "audio/render/HitSynthesis.h"
#include "audio/sources/WorkerPool.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <vector>

namespace clop
{

// A voice and the layer (0 hoof, 1 saddle) it plays into.
struct LayerVoice
{
    Voice voice;
    int layer = 0;
};

// How the voices are shared out over the threads. Both give the bytes of one voice after another.
enum class VoiceSpread
{
    automatic, // tiles unless they would repeat too much work, otherwise packs
    // Each layer is cut into stretches of frames (tiles), one thread each, with no waiting between threads:
    // the thread plays every voice that reaches its tile, in list order, and adds the part inside it. A
    // voice that starts before the tile is played again from its start up to there. A thread left without
    // a tile takes over the far part of the tile with most frames still ahead.
    tiles,
    // One tile per layer, which the other threads split between them as they come to it: how a render goes
    // when all threads but one are held up.
    oneTile,
    // Consecutive voices in packs, side by side, into strips of shared memory, which are added into the
    // layers strictly in list order; a pack waits for the memory it reuses to have been added.
    packs
};

// Plays every voice into its layer on the pool, bit-identical to playing them one after another in list
// order: voices are played in packs that fill the kernel's lanes, each into a strip of its own, and every
// frame receives the strips' values in list order. `scratch` (may be null) is memory of `scratchFloats`
// floats that nothing reads until this returns, for the strips. With `clearFirst` every layer a voice plays
// into is cleared first, by the threads that then add into it: fresh memory costs one fault per page when it
// is written before it is read.
// A set cancel flag stops it before the next pack and throws RenderCancelled.
void playVoicesInParallel(const std::vector<LayerVoice>& voices,
                          std::array<juce::AudioBuffer<float>*, 2> layers, WorkerPool& pool,
                          const std::atomic<bool>* cancel = nullptr, float* scratch = nullptr,
                          size_t scratchFloats = 0, bool clearFirst = false,
                          VoiceSpread spread = VoiceSpread::automatic);

} // namespace clop
