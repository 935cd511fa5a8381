#include "audio/sources/SampleDecoding.h"

#include "audio/sources/SampleAnalysis.h"

#include <cmath>
#include <stdexcept>

namespace clop
{
namespace
{
[[noreturn]] void reject(const juce::String& name)
{
    throw std::runtime_error(name.toStdString());
}

bool allFinite(const juce::AudioBuffer<float>& audio)
{
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
    {
        const float* data = audio.getReadPointer(ch);
        for (int i = 0; i < audio.getNumSamples(); ++i)
            if (!std::isfinite(data[i]))
                return false;
    }
    return true;
}
} // namespace

void normaliseAudio(juce::AudioBuffer<float>& audio)
{
    float peak = 0.0f;
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        peak = std::max(peak, audio.getMagnitude(ch, 0, audio.getNumSamples()));

    const float gain = std::min(normalisePeak / std::max(peak, 1e-8f), maxNormaliseGain);
    // A take already at the target (say, normalised once before) must come back bit for bit, not rescaled
    // by a gain one float step away from 1.
    if (!juce::approximatelyEqual(gain, 1.0f))
        audio.applyGain(gain);
}

std::shared_ptr<Sample> makeSample(std::unique_ptr<juce::AudioFormatReader> reader, const juce::String& name,
                                   bool normalise, bool analyse)
{
    if (reader == nullptr)
        reject(name);

    const double rate = reader->sampleRate;
    const juce::int64 length = reader->lengthInSamples;

    // Written as negated comparisons so that a NaN rate is rejected too.
    if (!(rate >= minSampleRate && rate <= maxSampleRate) || length <= 0 ||
        static_cast<double>(length) > maxSampleSeconds * rate || reader->numChannels == 0)
        reject(name);

    // Damaged headers can announce thousands of channels, absurd sample widths or frames narrower than a
    // byte; JUCE's WAV and AIFF readers then never finish, or divide by zero, when they read.
    if (reader->numChannels > maxHeaderChannels || reader->bitsPerSample > maxHeaderBitsPerSample ||
        reader->numChannels * reader->bitsPerSample < 8)
        reject(name);

    auto sample = std::make_shared<Sample>();
    sample->name = name;
    sample->sampleRate = rate;

    const int channels = static_cast<int>(std::min<unsigned int>(reader->numChannels, 2));
    const int frames = static_cast<int>(length);
    sample->audio.setSize(channels, frames, false, true);

    if (!reader->read(&sample->audio, 0, frames, 0, true, true))
        reject(name);
    reader.reset();

    // A float file can carry NaN or infinity; such data would poison the analysis and every mix it enters.
    if (!allFinite(sample->audio))
        reject(name);

    if (analyse)
        clop::analyse(*sample);

    if (normalise)
        normaliseAudio(sample->audio);

    return sample;
}

} // namespace clop
