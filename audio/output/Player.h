#pragma once

#include "audio/output/SilentOutput.h"
#include "model/Render.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>

namespace clop
{

// Plays a Render's mix through the default audio output, resampling linearly to the device rate.
//
// The audio callback never waits: it only tries the lock, and a block that finds it taken (the message
// thread is in toggle or stop, a few assignments long) stays silent and leaves the position where it was.
// What the message thread polls many times a second (whether it plays, the clock) is read from atomics
// without the lock, so the lock is taken only when the user acts.
class Player : public juce::AudioIODeviceCallback
{
public:
    Player() = default;
    ~Player() override;

    // Opens the default output (no inputs, two outputs) and registers the callback only when that worked.
    // Returns the device manager's error text, empty on success; on failure the player stays silent and
    // every other operation still works. A machine without any output plays silently in real time.
    juce::String openDefaultDevice();

    // A different render starts from the beginning; the same render pauses or resumes where it was.
    void toggle(RenderPtr newRender, bool loop);
    void stop();
    bool isPlaying() const;
    // Read position in seconds of the held render; 0 when none is held.
    double clock() const;

    void audioDeviceIOCallbackWithContext(const float* const* inputChannelData, int numInputChannels,
                                          float* const* outputChannelData, int numOutputChannels,
                                          int numSamples,
                                          const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart(juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;

    juce::AudioDeviceManager deviceManager;

protected:
    // Held by toggle and stop, tried by the callback; guards the render and the loop flag, and orders every
    // write of the position and of the playing flag.
    juce::CriticalSection lock;

private:
    RenderPtr render;
    bool looping = false;
    std::atomic<double> position{0.0};    // read position in frames of the render's mix
    std::atomic<bool> playing{false};
    std::atomic<int> renderRate{0};       // the held render's sample rate, 0 when none is held (the clock)
    std::atomic<double> deviceRate{48000.0};
    // Drives the callback when the machine has no audio output; created once, by openDefaultDevice.
    std::unique_ptr<SilentOutput> silentOutput;

    JUCE_DECLARE_NON_COPYABLE(Player)
};

} // namespace clop
