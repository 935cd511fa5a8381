#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

namespace clop
{

// One finished clip. Immutable once handed back by the render job; shared by the editor, the player and an
// export in progress.
struct Render
{
    juce::AudioBuffer<float> hoofLayer;   // 2 channels x N frames
    juce::AudioBuffer<float> saddleLayer; // 2 channels x N frames; marked silent when the layer is off
    juce::AudioBuffer<float> mix;         // hoofLayer + saddleLayer after the peak limit
    int sampleRate = 48000;               // 48000 or 44100
};

using RenderPtr = std::shared_ptr<const Render>;

} // namespace clop
