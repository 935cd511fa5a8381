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

// Plays every voice into its layer on the pool, bit-identical to playing them one after another in list
// order: consecutive voices are played in packs that fill the kernel's lanes, each into a strip of its own,
// packs side by side, and the strips are added into the layers strictly in list order, so every frame
// receives the same float additions in the same order.
// A set cancel flag stops it before the next voice and throws RenderCancelled.
void playVoicesInParallel(const std::vector<LayerVoice>& voices,
                          std::array<juce::AudioBuffer<float>*, 2> layers, WorkerPool& pool,
                          const std::atomic<bool>* cancel = nullptr);

} // namespace clop
