#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstring>
#include <dlfcn.h>
#include <optional>
#include <vector>

namespace clop::test
{

// Just enough of libsndfile, loaded at run time (its library comes with ffmpeg's; its headers are not
// installed), to read what an independent reader makes of our chunks.
struct SfInfo
{
    std::int64_t frames;
    int samplerate, channels, format, sections, seekable;
};
struct SfInstrument
{
    int gain;
    char basenote, detune, velocityLow, velocityHigh, keyLow, keyHigh;
    int loopCount;
    struct
    {
        int mode;
        std::uint32_t start, end, count;
    } loops[16];
};
struct SfBroadcastInfo
{
    char description[256];
    char originator[32];
    char originatorReference[32];
    char originationDate[10];
    char originationTime[8];
    std::uint32_t timeReferenceLow, timeReferenceHigh;
    short version;
    char umid[64];
    std::int16_t loudness[5];
    char reserved[180];
    std::uint32_t codingHistorySize;
    char codingHistory[256];
};
constexpr int sfmRead = 0x10, sfcGetInstrument = 0x10D0, sfcGetBroadcastInfo = 0x10F0, sfLoopForward = 801;

struct SndfileRead;

struct Libsndfile
{
    void* library = dlopen("libsndfile.so.1", RTLD_NOW);
    void* (*open)(const char*, int, SfInfo*) = nullptr;
    int (*command)(void*, int, void*, int) = nullptr;
    std::int64_t (*readFrames)(void*, float*, std::int64_t) = nullptr;
    int (*close)(void*) = nullptr;

    Libsndfile()
    {
        if (library == nullptr)
            return;
        open = reinterpret_cast<decltype(open)>(dlsym(library, "sf_open"));
        command = reinterpret_cast<decltype(command)>(dlsym(library, "sf_command"));
        readFrames = reinterpret_cast<decltype(readFrames)>(dlsym(library, "sf_readf_float"));
        close = reinterpret_cast<decltype(close)>(dlsym(library, "sf_close"));
    }
    ~Libsndfile()
    {
        if (library != nullptr)
            dlclose(library);
    }
    bool available() const { return open && command && readFrames && close; }
    SndfileRead read(const juce::File& file) const;
};

// What libsndfile reads of one file: its format, the loop and broadcast fields when it finds them, and the
// interleaved audio.
struct SndfileRead
{
    bool opened = false;
    SfInfo info{};
    std::optional<SfInstrument> instrument;
    std::optional<SfBroadcastInfo> broadcast;
    std::vector<float> samples;
};

inline SndfileRead Libsndfile::read(const juce::File& file) const
{
    SndfileRead read;
    void* handle = open(file.getFullPathName().toRawUTF8(), sfmRead, &read.info);
    if (handle == nullptr)
        return read;
    read.opened = true;
    SfInstrument instrument{};
    if (command(handle, sfcGetInstrument, &instrument, sizeof(SfInstrument)) == 1)
        read.instrument = instrument;
    SfBroadcastInfo broadcast{};
    if (command(handle, sfcGetBroadcastInfo, &broadcast, sizeof(SfBroadcastInfo)) == 1)
        read.broadcast = broadcast;
    read.samples.resize((size_t)(read.info.frames * read.info.channels));
    if (readFrames(handle, read.samples.data(), read.info.frames) != read.info.frames)
        read.samples.clear();
    close(handle);
    return read;
}

// A fixed-length text field up to its first zero byte.
inline juce::String field(const char* bytes, size_t size)
{
    return juce::String::fromUTF8(bytes, (int)strnlen(bytes, size));
}

} // namespace clop::test
