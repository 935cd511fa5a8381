#pragma once

#include "model/Render.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace clop::test
{

// A fresh folder that is removed with everything in it when the test ends.
struct ScratchFolder
{
    juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getChildFile("clopwright-test-" + juce::Uuid().toString());
    ScratchFolder() { folder.createDirectory(); }
    ~ScratchFolder() { folder.deleteRecursively(); }

    juce::File operator/(const juce::String& name) const { return folder.getChildFile(name); }
    juce::String path(const juce::String& name) const { return (*this / name).getFullPathName(); }

    // Names of every entry in the folder, sorted.
    juce::StringArray names() const
    {
        juce::StringArray list;
        for (const auto& entry : folder.findChildFiles(juce::File::findFilesAndDirectories, false))
            list.add(entry.getFileName());
        list.sort(false);
        return list;
    }

    bool holdsTemporaryFile() const
    {
        for (const auto& name : names())
            if (name.contains("_temp") || name.startsWith(".clopwright-"))
                return true;
        return false;
    }
};

inline bool toolAvailable(const char* tool)
{
    return std::system((juce::String("command -v ") + tool + " > /dev/null 2>&1").toRawUTF8()) == 0;
}

// Runs a shell command; stdout goes to a file whose content is returned, or nullopt on a non-zero exit.
inline std::optional<juce::MemoryBlock> runTool(const juce::String& command)
{
    juce::TemporaryFile output;
    const auto line = command + " > " + output.getFile().getFullPathName().quoted() + " 2>/dev/null";
    if (std::system(line.toRawUTF8()) != 0)
        return std::nullopt;
    juce::MemoryBlock bytes;
    output.getFile().loadFileAsData(bytes);
    return bytes;
}

// ffprobe's description of the first audio stream of a file.
inline juce::var probeStream(const juce::File& file)
{
    const auto out = runTool("ffprobe -v error -select_streams a:0 -show_streams -count_packets -of json " +
                             file.getFullPathName().quoted());
    if (!out)
        return {};
    return juce::JSON::parse(out->toString())["streams"][0];
}

// Decodes a file with ffmpeg into interleaved stereo floats at its own rate.
inline std::vector<float> decodeWithFfmpeg(const juce::File& file)
{
    const auto out = runTool("ffmpeg -v error -i " + file.getFullPathName().quoted() + " -f f32le -ac 2 -");
    std::vector<float> samples;
    if (out)
    {
        samples.resize(out->getSize() / sizeof(float));
        std::memcpy(samples.data(), out->getData(), samples.size() * sizeof(float));
    }
    return samples;
}

// A stereo buffer of two different chirps (sharp autocorrelation, so alignment is unambiguous) under 0.98.
inline juce::AudioBuffer<float> chirpBuffer(int frames, double rate, float level = 0.5f)
{
    juce::AudioBuffer<float> buffer(2, frames);
    for (int c = 0; c < 2; ++c)
    {
        const double f0 = c == 0 ? 150.0 : 300.0, f1 = c == 0 ? 3000.0 : 5000.0;
        const double length = frames / rate;
        for (int i = 0; i < frames; ++i)
        {
            const double t = i / rate;
            const double phase =
                juce::MathConstants<double>::twoPi * (f0 * t + (f1 - f0) * t * t / (2.0 * length));
            buffer.setSample(c, i, level * (float)std::sin(phase));
        }
    }
    return buffer;
}

// A Render whose three buffers are told apart by level: hoof 0.3, saddle 0.2 and mix their sum.
inline RenderPtr layeredRender(int frames, int rate)
{
    auto render = std::make_shared<Render>();
    render->sampleRate = rate;
    render->hoofLayer = chirpBuffer(frames, rate, 0.3f);
    render->saddleLayer = chirpBuffer(frames, rate, 0.2f);
    render->mix.makeCopyOf(render->hoofLayer);
    for (int c = 0; c < 2; ++c)
        render->mix.addFrom(c, 0, render->saddleLayer, c, 0, frames);
    return render;
}

// Peak magnitude of a WAV file read back with JUCE (used to tell the layers apart).
inline float wavPeak(const juce::File& file, int* framesOut = nullptr)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader(
        wav.createReaderFor(file.createInputStream().release(), true));
    if (reader == nullptr)
        return -1.0f;
    if (framesOut != nullptr)
        *framesOut = (int)reader->lengthInSamples;
    juce::Range<float> ranges[2];
    reader->readMaxLevels(0, reader->lengthInSamples, ranges, 2);
    return juce::jmax(ranges[0].getEnd(), -ranges[0].getStart(), ranges[1].getEnd(), -ranges[1].getStart());
}

} // namespace clop::test
