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

    // Memory that the render's buffers may refer to instead of owning their own.
    std::shared_ptr<void> storage;

    Render() = default;
    Render(Render&&) = default;
    Render& operator=(Render&&) = default;

    // A copy owns copies of the buffers, never the original's memory: a framework buffer copied from one
    // that refers to memory would refer to the same memory, and changing the copy would change the original.
    Render(const Render& other) : sampleRate(other.sampleRate) { copyBuffersOf(other); }
    Render& operator=(const Render& other)
    {
        if (this != &other)
        {
            sampleRate = other.sampleRate;
            copyBuffersOf(other);
        }
        return *this;
    }

private:
    void copyBuffersOf(const Render& other)
    {
        hoofLayer.makeCopyOf(other.hoofLayer);
        saddleLayer.makeCopyOf(other.saddleLayer);
        mix.makeCopyOf(other.mix);
    }
};

using RenderPtr = std::shared_ptr<const Render>;

} // namespace clop
