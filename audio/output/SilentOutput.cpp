#include "audio/output/SilentOutput.h"

namespace clop
{

namespace
{
constexpr int blockFrames = 480; // 10 ms at 48 kHz, a usual device block
}

SilentOutput::SilentOutput(juce::AudioIODeviceCallback& target, double rate)
    : juce::Thread("Silent audio output"), callback(target), sampleRate(rate), block(2, blockFrames)
{
    startThread(juce::Thread::Priority::high);
}

SilentOutput::~SilentOutput()
{
    stopThread(2000);
}

void SilentOutput::run()
{
    // Frames are owed by the wall clock, so late wake-ups catch up instead of slowing playback down.
    const double start = juce::Time::getMillisecondCounterHiRes();
    juce::int64 framesDone = 0;
    const juce::AudioIODeviceCallbackContext context{};
    while (!threadShouldExit())
    {
        const auto framesDue =
            static_cast<juce::int64>((juce::Time::getMillisecondCounterHiRes() - start) * 0.001 * sampleRate);
        while (framesDone + blockFrames <= framesDue && !threadShouldExit())
        {
            callback.audioDeviceIOCallbackWithContext(nullptr, 0, block.getArrayOfWritePointers(), 2,
                                                      blockFrames, context);
            framesDone += blockFrames;
        }
        wait(5);
    }
}

} // namespace clop
