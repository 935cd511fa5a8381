/*
 * Turns one hit or one saddle event into a Voice: source, timing, gain, pan, envelope times and
 * filters, all worked out before rendering. Each renderHit overload builds such a voice and passes
 * it straight to playVoice with the target buffer. A voice points to its sample instead of owning
 * it, so the sample must outlive every voice built from it.
 */
#include "audio/render/HitSynthesis.h"
#include "model/Decibels.h"

#include <algorithm>

namespace clop
{
using Kind = Voice::Kind;

Voice hitVoice(const Sample& sample, const Hit& hit, const ParameterSet& settings, double leadIn)
{
    Voice voice;
    voice.sample = &sample;
    voice.outputRate = outputSampleRate(settings.format);
    voice.loop = settings.loop;
    voice.time = hit.time + leadIn;
    voice.rate = hit.rate;
    voice.pan = hit.pan;
    voice.gain = hit.gain;
    voice.onsetDelay = sample.onset / hit.rate;
    // Length in output seconds: 96000 frames at 48000 Hz last 2 s, or 1 s at rate 2.
    voice.playLength = (static_cast<double>(sample.audio.getNumSamples()) / sample.sampleRate) / hit.rate;

    // A clean hit leaves before the envelope and filters are set, so those fields keep their Voice
    // defaults.
    if (hit.clean)
    {
        voice.kind = Kind::cleanHit;
        return voice;
    }

    voice.kind = Kind::hit;
    const double outputRate = voice.outputRate;
    const double transientSetting = settings.value("transient");
    const double bodySetting = settings.value("body");
    // The floor keeps the power and the log2 below finite when the ratio is zero or negative.
    const double massRatio = std::max(hit.massRatio, 0.1);
    voice.attack = 0.0012 + 0.0015 * (1.0 - transientSetting / 200.0);
    voice.decay = std::pow(massRatio, 0.15) * (0.045 + 0.085 * bodySetting / 200.0);
    voice.textureFloor = 0.9 + 0.1 * hit.preserveTexture;

    // Keeps the low-pass between 100 Hz and just under half the output rate: 23040 Hz at 48000 Hz.
    const double cutOff = hit.filterFreq < 100.0 ? 100.0 : std::min(hit.filterFreq, 0.48 * outputRate);
    voice.filters[0] = Biquad::from(juce::IIRCoefficients::makeHighShelf(
        outputRate, 2600.0, 0.707, gainFromDecibels(3.5 * hit.transient)));
    // Each doubling of the mass ratio adds 2 dB of low shelf.
    voice.filters[1] = Biquad::from(juce::IIRCoefficients::makeLowShelf(
        outputRate, 180.0, 0.707, gainFromDecibels(3.0 * hit.body + 2.0 * std::log2(massRatio))));
    voice.filters[2] = Biquad::from(juce::IIRCoefficients::makeLowPass(outputRate, cutOff));
    return voice;
}

Voice saddleVoice(const Sample& recording, const SaddleEvent& event, const ParameterSet& settings,
                  double sliceStart, double leadIn)
{
    const bool walk = event.isWalk();

    Voice voice;
    voice.kind = Kind::saddle;
    voice.sample = &recording;
    voice.outputRate = outputSampleRate(settings.format);
    voice.loop = settings.loop;
    voice.time = event.time + leadIn;
    voice.rate = event.rate;
    voice.pan = event.pan;
    voice.gain = event.gain;
    voice.sliceStart = sliceStart;
    // sliceStart counts seconds of the recording at its own speed, so it is subtracted before
    // dividing by the rate.
    const double available =
        (static_cast<double>(recording.audio.getNumSamples()) / recording.sampleRate - sliceStart) /
        event.rate;
    voice.playLength = std::min({available, event.duration, (walk ? 1.48 : 0.78) / event.rate});
    // The fades take at most 15% and 30% of the length, so they cannot overlap: a 0.2 s walk slice
    // gets 0.03 s and 0.06 s.
    voice.fadeIn = std::min(0.15 * voice.playLength, walk ? 0.14 : 0.014);
    voice.fadeOut = std::min(0.3 * voice.playLength, walk ? 0.38 : 0.11);

    const double outputRate = voice.outputRate;
    voice.filters[0] = Biquad::from(juce::IIRCoefficients::makeHighPass(outputRate, walk ? 48.0 : 75.0));
    voice.filters[1] = Biquad::from(juce::IIRCoefficients::makeLowPass(outputRate, walk ? 8200.0 : 12800.0));
    return voice;
}

void renderHit(juce::AudioBuffer<float>& target, const Sample& sample, const Hit& hit,
               const ParameterSet& settings, double leadIn)
{
    playVoice(target, hitVoice(sample, hit, settings, leadIn));
}

void renderHit(juce::AudioBuffer<float>& target, const Sample& recording, const SaddleEvent& event,
               const ParameterSet& settings, double sliceStart, double leadIn)
{
    playVoice(target, saddleVoice(recording, event, settings, sliceStart, leadIn));
}

} // namespace clop
