#pragma once

#include "model/ParameterSet.h"
#include "model/Sample.h"
#include "planner/PlanResult.h"
#include "settings/ExportFormats.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cmath>
#include <cstdint>

namespace clop
{

// The rate a render is made at: its export format's rate, so export never resamples (44100 for an index
// outside the table).
inline int outputSampleRate(int format)
{
    return format >= 0 && format < exportFormatCount ? exportFormat(format).sampleRate : 44100;
}

// Seconds to a frame position or count, ties to the even frame (the default floating-point rounding mode).
inline std::int64_t roundFramesHalfEven(double frames)
{
    return static_cast<std::int64_t>(std::nearbyint(frames));
}

// A direct-form biquad's coefficients in single precision.
struct Biquad
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;

    static Biquad from(const juce::IIRCoefficients& c)
    {
        return {c.coefficients[0], c.coefficients[1], c.coefficients[2], c.coefficients[3],
                c.coefficients[4]};
    }
};

// One event resolved against its sample and the settings: everything the frame loop needs. Reading the
// settings (which may throw) happens while resolving, so a resolved voice plays on any thread.
struct Voice
{
    enum class Kind
    {
        cleanHit,
        hit,
        saddle
    };

    Kind kind = Kind::cleanHit;
    const Sample* sample = nullptr;
    double outputRate = 48000.0;
    bool loop = false;
    double time = 0.0; // lead-in included
    double rate = 1.0;
    double pan = 0.0;
    double gain = 0.0;
    double sliceStart = 0.0;
    double onsetDelay = 0.0; // the onset's position in output seconds; 0 for the saddle
    double playLength = 0.0; // seconds of output
    std::array<Biquad, 3> filters{};
    // Hit envelope.
    double attack = 0.0;
    double decay = 0.0;
    double textureFloor = 1.0;
    // Saddle envelope.
    double fadeIn = 0.0;
    double fadeOut = 0.0;
};

Voice hitVoice(const Sample& sample, const Hit& hit, const ParameterSet& settings, double leadIn);
Voice saddleVoice(const Sample& recording, const SaddleEvent& event, const ParameterSet& settings,
                  double sliceStart, double leadIn);

// Adds a voice straight into a two-channel layer.
void playVoice(juce::AudioBuffer<float>& target, const Voice& voice);

// A voice played into buffers of its own: the exact values it would add, frame by frame, starting at layer
// frame `firstFrame` (and wrapping at the layer's end in loop mode). Adding them into the layer in frame
// order makes the same float additions as playVoice. A voice whose two channels are identical keeps one
// buffer and names it for both.
struct VoiceStrip
{
    std::int64_t firstFrame = 0;
    std::int64_t frames = 0;
    float* channel[2] = {nullptr, nullptr};

    bool shared() const { return channel[0] == channel[1]; }
};

// Where a voice lands in a layer of `layerFrames` frames: at most `frames` frames from layer frame
// `firstFrame` on (wrapping in loop mode); a voice whose source runs out early plays fewer.
struct VoiceSpan
{
    std::int64_t firstFrame = 0;
    std::int64_t frames = 0;
};

VoiceSpan voiceSpan(const Voice& voice, std::int64_t layerFrames);

// Plays one hoof hit into a two-channel layer: the sample's onset lands on `hit.time + leadIn`. Reads the
// settings' `format`, `loop`, `transient` and `body`; a missing key throws std::out_of_range. Only adds.
void renderHit(juce::AudioBuffer<float>& target, const Sample& sample, const Hit& hit,
               const ParameterSet& settings, double leadIn);

// Plays one saddle slice into a two-channel layer: the recording from `sliceStart` seconds on sounds from
// `event.time + leadIn`, for at most `event.duration`. Only adds.
void renderHit(juce::AudioBuffer<float>& target, const Sample& recording, const SaddleEvent& event,
               const ParameterSet& settings, double sliceStart, double leadIn);

} // namespace clop
