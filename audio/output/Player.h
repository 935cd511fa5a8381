#pragma once

#include "audio/output/SilentOutput.h"
#include "model/Render.h"

#include <juce_audio_devices/juce_audio_devices.h>

namespace clop
{

// Plays a Render's mix through the default audio output, resampling linearly to the device rate. Every
// member below the lock is shared with the audio thread and guarded by it.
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

private:
    juce::CriticalSection lock;
    RenderPtr render;
    double position = 0.0;
    double deviceRate = 48000.0;
    bool playing = false;
    bool looping = false;
    // Drives the callback when the machine has no audio output; created once, by openDefaultDevice.
    std::unique_ptr<SilentOutput> silentOutput;

    JUCE_DECLARE_NON_COPYABLE(Player)
};

} // namespace clop
