#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace clop
{

// Stands in for an audio device on a machine that has none: a thread that calls the callback in real time
// with stereo blocks that go nowhere, so playback still advances, ends and loops as it would with sound.
// The blocks are allocated before the thread starts; the loop itself never allocates.
class SilentOutput : private juce::Thread
{
public:
    SilentOutput(juce::AudioIODeviceCallback& callback, double sampleRate);
    ~SilentOutput() override;

private:
    void run() override;

    juce::AudioIODeviceCallback& callback;
    const double sampleRate;
    juce::AudioBuffer<float> block;
};

} // namespace clop
