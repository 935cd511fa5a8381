#pragma once

// Synthesised recordings, encoded byte images and small bank files for the sound-source tests.

#include "audio/sources/BankDirectory.h"
#include "model/Sample.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <lame/lame.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace clop::sourcetest
{

using Bytes = juce::MemoryBlock;

// A buffer of the given shape filled by fn(channel, frame).
inline juce::AudioBuffer<float> makeAudio(int channels, int frames, const std::function<float(int, int)>& fn)
{
    juce::AudioBuffer<float> audio(channels, frames);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < frames; ++i)
            audio.setSample(ch, i, fn(ch, i));
    return audio;
}

// Deterministic white noise in -1 ... 1.
class Noise
{
public:
    explicit Noise(std::uint32_t seed) : engine(seed) {}
    float operator()() { return dist(engine); }

private:
    std::mt19937 engine;
    std::uniform_real_distribution<float> dist{-1.0f, 1.0f};
};

// Adds a decaying noise burst (an impact) of the given peak starting at frame `at` to every channel.
inline void addImpact(juce::AudioBuffer<float>& audio, int at, float peak, double sampleRate,
                      double decaySeconds = 0.015, std::uint32_t seed = 1)
{
    Noise noise(seed);
    const int frames = std::min(audio.getNumSamples() - at, static_cast<int>(sampleRate * decaySeconds * 12));
    for (int i = 0; i < frames; ++i)
    {
        // The first frame carries the full peak so that the take's peak is known exactly.
        const float envelope = peak * static_cast<float>(std::exp(-i / (sampleRate * decaySeconds)));
        const float value = i == 0 ? peak : envelope * noise();
        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            audio.addSample(ch, at + i, value);
    }
}

inline Bytes encodeWith(juce::AudioFormat& format, const juce::AudioBuffer<float>& audio, double sampleRate,
                        int bits)
{
    Bytes bytes;
    auto* stream = new juce::MemoryOutputStream(bytes, false);
    std::unique_ptr<juce::AudioFormatWriter> writer(format.createWriterFor(
        stream, sampleRate, static_cast<unsigned int>(audio.getNumChannels()), bits, {}, 0));
    if (writer == nullptr)
    {
        delete stream;
        return {};
    }
    writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples());
    writer.reset(); // flushes the header into `bytes`
    return bytes;
}

inline Bytes wavBytes(const juce::AudioBuffer<float>& audio, double sampleRate, int bits = 16)
{
    juce::WavAudioFormat format;
    return encodeWith(format, audio, sampleRate, bits);
}

inline Bytes aiffBytes(const juce::AudioBuffer<float>& audio, double sampleRate, int bits = 16)
{
    juce::AiffAudioFormat format;
    return encodeWith(format, audio, sampleRate, bits);
}

inline Bytes flacBytes(const juce::AudioBuffer<float>& audio, double sampleRate, int bits = 16)
{
    juce::FlacAudioFormat format;
    return encodeWith(format, audio, sampleRate, bits);
}

// Constant-bit-rate MP3 of the first one or two channels, with the finished LAME info frame in front (as
// the exporter and every encoder on disk write it), so a gapless decoder can trim the encoder's delay.
inline Bytes mp3Bytes(const juce::AudioBuffer<float>& audio, int sampleRate, int kbps = 128)
{
    lame_global_flags* lame = lame_init();
    const bool stereo = audio.getNumChannels() > 1;
    lame_set_in_samplerate(lame, sampleRate);
    lame_set_out_samplerate(lame, sampleRate);
    lame_set_num_channels(lame, stereo ? 2 : 1);
    lame_set_mode(lame, stereo ? JOINT_STEREO : MONO);
    lame_set_brate(lame, kbps);
    lame_set_quality(lame, 7);
    lame_init_params(lame);

    const int frames = audio.getNumSamples();
    std::vector<unsigned char> out(static_cast<size_t>(frames * 5 / 4 + 7200 * 2));
    int written =
        lame_encode_buffer_ieee_float(lame, audio.getReadPointer(0), audio.getReadPointer(stereo ? 1 : 0),
                                      frames, out.data(), static_cast<int>(out.size()));
    written += lame_encode_flush(lame, out.data() + written, static_cast<int>(out.size()) - written);
    if (written > 0)
    {
        std::vector<unsigned char> tag(4096);
        const size_t tagBytes = lame_get_lametag_frame(lame, tag.data(), tag.size());
        if (tagBytes > 0 && tagBytes <= static_cast<size_t>(written))
            std::memcpy(out.data(), tag.data(), tagBytes);
    }
    lame_close(lame);

    Bytes bytes;
    if (written > 0)
        bytes.append(out.data(), static_cast<size_t>(written));
    return bytes;
}

// Offset of a RIFF chunk's id inside a WAV image, or -1.
inline int findChunk(const Bytes& wav, const char* id)
{
    const auto* data = static_cast<const char*>(wav.getData());
    for (size_t i = 12; i + 8 <= wav.getSize(); ++i)
        if (std::memcmp(data + i, id, 4) == 0)
            return static_cast<int>(i);
    return -1;
}

// Rewrites the channel count and sample rate in a WAV image's format chunk.
inline Bytes patchWavFormat(Bytes wav, std::uint16_t channels, std::uint32_t sampleRate)
{
    const int fmt = findChunk(wav, "fmt ");
    auto* data = static_cast<unsigned char*>(wav.getData());
    data[fmt + 10] = static_cast<unsigned char>(channels & 0xff);
    data[fmt + 11] = static_cast<unsigned char>(channels >> 8);
    for (int b = 0; b < 4; ++b)
        data[fmt + 12 + b] = static_cast<unsigned char>((sampleRate >> (8 * b)) & 0xff);
    return wav;
}

// One RIFF (little-endian) or AIFF (big-endian) chunk: its id, the size it claims, and what it holds (padded
// to an even length). A lying size claims more than it holds.
inline Bytes chunk(const char* id, std::uint32_t claimedSize, const Bytes& payload, bool bigEndian = false)
{
    Bytes out(id, 4);
    unsigned char size[4];
    for (int b = 0; b < 4; ++b)
        size[b] = static_cast<unsigned char>(claimedSize >> (bigEndian ? 24 - 8 * b : 8 * b));
    out.append(size, 4);
    out.append(payload.getData(), payload.getSize());
    if ((payload.getSize() & 1) != 0)
        out.append("", 1);
    return out;
}

inline Bytes honestChunk(const char* id, const Bytes& payload, bool bigEndian = false)
{
    return chunk(id, static_cast<std::uint32_t>(payload.getSize()), payload, bigEndian);
}

// A WAV or AIFF image with chunks put in before its audio data chunk and after everything, the container's
// size fixed to cover them.
inline Bytes withChunks(const Bytes& image, const std::vector<Bytes>& before, const std::vector<Bytes>& after)
{
    const auto* data = static_cast<const char*>(image.getData());
    const bool aiff = std::memcmp(data, "FORM", 4) == 0;
    const char* audioId = aiff ? "SSND" : "data";
    size_t at = 12;
    while (at + 8 <= image.getSize() && std::memcmp(data + at, audioId, 4) != 0)
    {
        const auto* p = reinterpret_cast<const unsigned char*>(data + at + 4);
        const std::uint32_t size =
            aiff ? (std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3])
                 : (std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0]);
        at += 8 + size + (size & 1);
    }
    Bytes out(data, at);
    for (const auto& c : before)
        out.append(c.getData(), c.getSize());
    out.append(data + at, image.getSize() - at);
    if ((out.getSize() & 1) != 0)
        out.append("", 1);
    for (const auto& c : after)
        out.append(c.getData(), c.getSize());
    const auto total = static_cast<std::uint32_t>(out.getSize() - 8);
    auto* bytes = static_cast<unsigned char*>(out.getData());
    for (int b = 0; b < 4; ++b)
        bytes[4 + b] = static_cast<unsigned char>(total >> (aiff ? 24 - 8 * b : 8 * b));
    return out;
}

// Metadata chunks whose counts and sizes lie, each claiming about 2 GB: cue points, sample loops, a
// broadcast extension, an associated-data list and ID3 tags for WAV; markers, instrument, application and
// ID3 chunks for AIFF. `lyingSize` makes the chunk's own size lie too.
inline std::vector<Bytes> lyingMetadata(bool aiff, bool lyingSize)
{
    constexpr std::uint32_t huge = 0x7ffffff0u;
    const auto field = [aiff](std::uint32_t value)
    {
        unsigned char b[4];
        for (int i = 0; i < 4; ++i)
            b[i] = static_cast<unsigned char>(value >> (aiff ? 24 - 8 * i : 8 * i));
        return Bytes(b, 4);
    };
    const auto counted = [&](std::uint32_t count, size_t filler)
    {
        auto payload = field(count);
        Bytes zeros(filler, true);
        payload.append(zeros.getData(), zeros.getSize());
        return payload;
    };
    const auto make = [&](const char* id, const Bytes& payload)
    { return lyingSize ? chunk(id, huge, payload, aiff) : honestChunk(id, payload, aiff); };
    if (aiff)
        return {make("MARK", counted(0xffffu << 16, 40)), make("INST", counted(huge, 16)),
                make("APPL", counted(huge, 32)), make("ID3 ", counted(huge, 64))};
    auto list = Bytes("adtl", 4);
    const auto label = chunk("labl", huge, counted(1, 8));
    list.append(label.getData(), label.getSize());
    Bytes smpl(28, true);
    const auto loops = counted(huge, 40);
    smpl.append(loops.getData(), loops.getSize());
    return {make("cue ", counted(huge, 48)), make("smpl", smpl), make("bext", Bytes(602, true)),
            make("LIST", list), make("id3 ", counted(huge, 64))};
}

// Rewrites the channel count and sample width in an AIFF image's COMM chunk (big-endian).
inline Bytes patchAiffComm(Bytes aiff, std::uint16_t channels, std::uint16_t bits)
{
    const auto* data = static_cast<const char*>(aiff.getData());
    size_t comm = 12;
    while (comm + 16 <= aiff.getSize() && std::memcmp(data + comm, "COMM", 4) != 0)
        ++comm;
    auto* bytes = static_cast<unsigned char*>(aiff.getData());
    bytes[comm + 8] = static_cast<unsigned char>(channels >> 8);
    bytes[comm + 9] = static_cast<unsigned char>(channels & 0xff);
    bytes[comm + 14] = static_cast<unsigned char>(bits >> 8);
    bytes[comm + 15] = static_cast<unsigned char>(bits & 0xff);
    return aiff;
}

// A temporary folder removed with its contents at the end of the test.
class TempFolder
{
public:
    TempFolder()
        : folder(juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getChildFile("clopwright-sources-" + juce::Uuid().toString()))
    {
        folder.createDirectory();
    }
    ~TempFolder() { folder.deleteRecursively(); }

    juce::File write(const juce::String& name, const Bytes& bytes) const
    {
        auto file = folder.getChildFile(name);
        file.replaceWithData(bytes.getData(), bytes.getSize());
        return file;
    }

    juce::File folder;
};

// A bank file and its directory table, built entry by entry.
class TestBank
{
public:
    void add(const std::string& name, const Bytes& bytes)
    {
        names.push_back(name);
        rows.push_back({names.back().c_str(), static_cast<std::int32_t>(data.getSize()),
                        static_cast<std::int32_t>(bytes.getSize())});
        data.append(bytes.getData(), bytes.getSize());
    }

    // Rows in the shipped layout: nine surfaces (15 entries for mud and sand) in text order of the names,
    // then the two saddle recordings. Every hoof entry is a short mono click whose peak identifies it.
    void addSurfaces(double sampleRate = 48000.0)
    {
        static const char* folders[] = {"dirt", "grass", "gravel", "mud", "sand",
                                        "snow", "stone", "water",  "wood"};
        int serial = 0;
        for (const char* folder : folders)
        {
            const int count = (std::string(folder) == "mud" || std::string(folder) == "sand") ? 15 : 16;
            for (const int n : textOrder(count))
            {
                auto audio = makeAudio(1, 2400, [](int, int) { return 0.0f; });
                addImpact(audio, 480, 0.05f + 0.005f * static_cast<float>(serial++ % 150), sampleRate);
                add("hoof_samples/" + std::string(folder) + "/hoof_" + folder + " (" + std::to_string(n) +
                        ").wav",
                    wavBytes(audio, sampleRate, 24));
            }
        }
    }

    // 1 ... count in plain text order of "(n)": 1, 10, 11, ..., 2, 3, ...
    static std::vector<int> textOrder(int count)
    {
        std::vector<std::string> texts;
        for (int n = 1; n <= count; ++n)
            texts.push_back("(" + std::to_string(n) + ").wav");
        std::sort(texts.begin(), texts.end());
        std::vector<int> order;
        for (const auto& t : texts)
            order.push_back(std::stoi(t.substr(1)));
        return order;
    }

    juce::File writeTo(const TempFolder& temp) const { return temp.write("sounds.bin", data); }

    std::span<const BankEntry> directory() const { return rows; }

    std::deque<std::string> names; // stable addresses for the rows' names
    std::vector<BankEntry> rows;
    Bytes data;
};

// Peak magnitude over all channels.
inline float peakOf(const juce::AudioBuffer<float>& audio)
{
    float peak = 0.0f;
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        peak = std::max(peak, audio.getMagnitude(ch, 0, audio.getNumSamples()));
    return peak;
}

} // namespace clop::sourcetest
