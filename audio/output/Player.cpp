#include "audio/output/Player.h"

#include <cmath>
#include <memory>

namespace clop
{

Player::~Player()
{
    // After this no callback runs, so the render can be released without the audio thread.
    silentOutput.reset();
    deviceManager.removeAudioCallback(this);
    deviceManager.closeAudioDevice();
}

juce::String Player::openDefaultDevice()
{
    auto error = deviceManager.initialiseWithDefaultDevices(0, 2);
    if (error.isEmpty())
        deviceManager.addAudioCallback(this);
    // Without any output the device manager reports no error but never calls back; playback then runs
    // silently in real time, so the clock, the playhead and the end of a clip behave as with sound.
    if (error.isEmpty() && deviceManager.getCurrentAudioDevice() == nullptr)
        silentOutput = std::make_unique<SilentOutput>(*this, deviceRate);
    return error;
}

void Player::toggle(RenderPtr newRender, bool loop)
{
    RenderPtr released; // a replaced render is freed after the lock is let go, not while the device waits
    const juce::ScopedLock sl(lock);
    bool nowPlaying = playing.load();
    if (newRender != render)
    {
        position = 0.0;
        released = std::move(render);
        render = std::move(newRender);
        renderRate = render != nullptr ? render->sampleRate : 0;
        nowPlaying = false;
    }
    looping = loop;
    playing = render != nullptr && !nowPlaying;
}

void Player::stop()
{
    RenderPtr released;
    const juce::ScopedLock sl(lock);
    playing = false;
    position = 0.0;
    renderRate = 0;
    released = std::move(render);
}

bool Player::isPlaying() const
{
    return playing.load();
}

double Player::clock() const
{
    const int rate = renderRate.load();
    return rate > 0 ? position.load() / rate : 0.0;
}

void Player::audioDeviceIOCallbackWithContext(const float* const*, int, float* const* outputChannelData,
                                              int numOutputChannels, int numSamples,
                                              const juce::AudioIODeviceCallbackContext&)
{
    for (int k = 0; k < numOutputChannels; ++k)
        if (outputChannelData[k] != nullptr)
            juce::FloatVectorOperations::clear(outputChannelData[k], juce::jmax(0, numSamples));

    // Never wait for the message thread: while it holds the lock this block stays silent.
    const juce::ScopedTryLock sl(lock);
    if (!sl.isLocked())
        return;
    const double rate = deviceRate.load();
    if (render == nullptr || !playing.load() || rate <= 0.0 || numSamples <= 0)
        return;

    const auto& mix = render->mix;
    const int sourceChannels = mix.getNumChannels();
    // A mix without channels has nothing to play, like one without frames.
    const int length = sourceChannels > 0 ? mix.getNumSamples() : 0;
    const double step = render->sampleRate / rate;
    const int outputs = juce::jmin(numOutputChannels, 2);

    double at = position.load();
    for (int i = 0; i < numSamples; ++i)
    {
        if (at >= length)
        {
            // An empty render stops even when looping: there is no period to wrap into.
            if (!looping || length == 0)
            {
                playing = false;
                at = 0.0;
                break;
            }
            at = std::fmod(at, static_cast<double>(length));
        }

        if (numOutputChannels > 0)
        {
            const int i0 = static_cast<int>(at);
            const float fraction = static_cast<float>(at - i0);
            const int i1 = i0 + 1 < length ? i0 + 1 : (looping ? 0 : i0);
            for (int k = 0; k < outputs; ++k)
            {
                if (outputChannelData[k] == nullptr)
                    continue;
                const float* s = mix.getReadPointer(juce::jmin(k, sourceChannels - 1));
                outputChannelData[k][i] = s[i0] + (s[i1] - s[i0]) * fraction;
            }
        }

        at += step;
    }
    position = at;
}

void Player::audioDeviceAboutToStart(juce::AudioIODevice* device)
{
    deviceRate = device->getCurrentSampleRate();
}

void Player::audioDeviceStopped()
{
    playing = false;
}

} // namespace clop
