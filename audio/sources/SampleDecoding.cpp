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

// False for NaN and infinity too.
bool allPlausible(const juce::AudioBuffer<float>& audio)
{
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
    {
        const float* data = audio.getReadPointer(ch);
        for (int i = 0; i < audio.getNumSamples(); ++i)
            if (!(std::abs(data[i]) <= maxSampleMagnitude))
                return false;
    }
    return true;
}

bool isUncompressed(const juce::AudioFormatReader& reader)
{
    return reader.getFormatName() == "WAV file" || reader.getFormatName() == "AIFF file";
}

// Readers whose length was counted from the data itself rather than taken from a header.
bool hasCountedLength(const juce::AudioFormatReader& reader)
{
    return isUncompressed(reader) || reader.getFormatName() == "MP3 file";
}

// A claimed length cut to what the stream's bytes can hold at the reader's frame width, for uncompressed
// data; readers past their data pad with silence, so a 44-byte header could otherwise claim minutes.
juce::int64 framesTheDataCanHold(const juce::AudioFormatReader& reader, juce::int64 length)
{
    if (!isUncompressed(reader) || reader.input == nullptr || reader.input->getTotalLength() < 0)
        return length;
    const auto bytesPerFrame = static_cast<juce::int64>(reader.numChannels) *
                               static_cast<juce::int64>((reader.bitsPerSample + 7) / 8);
    return std::min(length, reader.input->getTotalLength() / bytesPerFrame);
}

bool isSilent(const juce::AudioBuffer<float>& audio, int start, int count)
{
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
    {
        const float* data = audio.getReadPointer(ch, start);
        for (int i = 0; i < count; ++i)
            if (data[i] != 0.0f)
                return false;
    }
    return true;
}

// Reads frames 0 ... frames - 1 in blocks into a buffer that grows as the data arrives. Readers pad with
// silence past the end of their data, so a compressed stream whose header claims more than it holds is
// recognised by silence after its input is used up. Real recordings can end in digital silence too, so that
// is only taken as the end once the stream has yielded more than 64 frames per byte of its size, far more
// than any lossless or lossy coding of real sound achieves. Returns false on a failed read.
bool readBlockwise(juce::AudioFormatReader& reader, juce::AudioBuffer<float>& audio, int channels, int frames)
{
    constexpr int blockFrames = 1 << 16;
    constexpr juce::int64 plausibleFramesPerByte = 64;
    const bool counted = hasCountedLength(reader);
    const bool watchForTheEnd = !counted && reader.input != nullptr && reader.input->getTotalLength() >= 0;
    const juce::int64 plausibleFrames =
        watchForTheEnd ? plausibleFramesPerByte * reader.input->getTotalLength() : 0;

    int done = 0;
    audio.setSize(channels, counted ? frames : std::min(frames, blockFrames), false, true);

    while (done < frames)
    {
        const int count = std::min(blockFrames, frames - done);
        if (done + count > audio.getNumSamples())
            audio.setSize(channels, std::min(frames, std::max(done + count, 2 * audio.getNumSamples())), true,
                          true);
        if (!reader.read(&audio, done, count, done, true, true))
            return false;
        if (watchForTheEnd && done + count > plausibleFrames && reader.input->isExhausted() &&
            isSilent(audio, done, count))
            break;
        done += count;
    }

    if (done < audio.getNumSamples())
        audio.setSize(channels, done, true);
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
    const int frames = static_cast<int>(framesTheDataCanHold(*reader, length));

    if (frames <= 0 || !readBlockwise(*reader, sample->audio, channels, frames) ||
        sample->audio.getNumSamples() == 0)
        reject(name);
    reader.reset();

    // A float file can carry NaN, infinity or absurd values; such data would poison the analysis and every
    // mix it enters.
    if (!allPlausible(sample->audio))
        reject(name);

    if (analyse)
        clop::analyse(*sample);

    if (normalise)
        normaliseAudio(sample->audio);

    return sample;
}

} // namespace clop
