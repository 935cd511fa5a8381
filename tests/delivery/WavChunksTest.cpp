/*
 * Appends loop and broadcast chunks to a written WAV and checks that independent readers,
 * libsndfile and ffprobe, find the fields and still decode the same audio. The fixture writes a
 * plain file and a marked copy, so each test can compare the two. Tests that need an outside tool
 * or library skip themselves when it is not installed. The last two tests need neither: they check
 * the chunk bytes at their offsets and the date stamp directly.
 */
#include "audio/output/AudioFileWriter.h"
#include "audio/output/BroadcastChunk.h"
#include "audio/output/LoopPointChunk.h"
#include "tests/delivery/Libsndfile.h"
#include "tests/export/ExportTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>

namespace clop::test
{
namespace
{

// A written WAV with chunks appended after its data, as the cue chunks are, and the RIFF size mended.
juce::MemoryBlock withChunks(const juce::File& plain, std::initializer_list<juce::MemoryBlock> chunks)
{
    juce::MemoryBlock wav;
    plain.loadFileAsData(wav);
    for (const auto& chunk : chunks)
    {
        // RIFF chunks start on even offsets, so an odd length is padded by one byte before the
        // next chunk. Without it readers would look for the chunk header one byte off.
        if ((wav.getSize() & 1) != 0)
            wav.append("", 1);
        wav.append(chunk.getData(), chunk.getSize());
    }
    // The RIFF size counts everything after its own field, so it leaves out the first 8 bytes. It
    // sits little-endian at offset 4 and can be set only once all chunks are appended.
    const auto riffSize = juce::ByteOrder::swapIfBigEndian((juce::uint32)(wav.getSize() - 8));
    wav.copyFrom(&riffSize, 4, 4);
    return wav;
}

class WavChunks : public ::testing::Test
{
protected:
    // Three seconds plus 17 frames, 144017 in all, so a length rounded to whole seconds would show
    // up.
    static constexpr int frames = 48000 * 3 + 17;
    // Must stay declared before the two files, whose initialisers use it.
    ScratchFolder scratch;
    juce::File plain = scratch / "plain.wav";
    juce::File marked = scratch / "marked.wav";

    void SetUp() override
    {
        ASSERT_TRUE(writeAudioFile(plain, chirpBuffer(frames, 48000.0), 0));
        BroadcastInfo info;
        info.description = broadcastDescription("trot", "gravel", "Heavy horse", 40);
        info.originator = broadcastOriginator("2.1.0");
        // The text fixes the time to 2023-11-14 22:13:20 and takes precedence over the clock value
        // of 0, so the expected fields do not depend on the day of the run.
        const auto stamp = originationStamp("1700000000", 0);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a
        // half-built pair of files.
        ASSERT_TRUE(stamp);
        info.originationDate = stamp->date;
        info.originationTime = stamp->time;
        const auto wav = withChunks(plain, {loopPointChunk(frames, 48000), broadcastChunk(info)});
        ASSERT_TRUE(marked.replaceWithData(wav.getData(), wav.getSize()));
    }
};

TEST_F(WavChunks, LibsndfileReadsTheLoopAndTheBroadcastFieldsAndTheSameAudio)
{
    Libsndfile sf;
    if (!sf.available())
        GTEST_SKIP() << "libsndfile.so.1 not installed";

    const auto readAll = [&](const juce::File& file, SfInfo& info, SfInstrument* instrument,
                             SfBroadcastInfo* broadcast, bool& hasInstrument, bool& hasBroadcast)
    {
        const auto read = sf.read(file);
        EXPECT_TRUE(read.opened);
        info = read.info;
        hasInstrument = read.instrument.has_value();
        hasBroadcast = read.broadcast.has_value();
        if (read.instrument)
            *instrument = *read.instrument;
        if (read.broadcast)
            *broadcast = *read.broadcast;
        return read.samples;
    };

    SfInfo info{}, plainInfo{};
    SfInstrument instrument{}, unused{};
    SfBroadcastInfo broadcast{}, unusedBroadcast{};
    // Each flag starts as the opposite of what is expected, so one that is never set fails its
    // check.
    bool hasInstrument = false, hasBroadcast = false, plainInstrument = true, plainBroadcast = true;
    const auto audio = readAll(marked, info, &instrument, &broadcast, hasInstrument, hasBroadcast);
    const auto plainAudio =
        readAll(plain, plainInfo, &unused, &unusedBroadcast, plainInstrument, plainBroadcast);

    EXPECT_EQ(info.frames, frames);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(audio, plainAudio) << "the chunks change nothing of the audio";
    EXPECT_FALSE(plainInstrument);
    EXPECT_FALSE(plainBroadcast);

    ASSERT_TRUE(hasInstrument);
    // Must hold before loops[0] is read; otherwise that entry holds no loop.
    ASSERT_EQ(instrument.loopCount, 1);
    EXPECT_EQ(instrument.loops[0].mode, sfLoopForward);
    EXPECT_EQ(instrument.loops[0].start, 0u);
    // The chunk holds the last frame played; libsndfile reports the end one past it.
    EXPECT_EQ(instrument.loops[0].end, (std::uint32_t)frames);
    // A play count of 0 means the loop repeats without end.
    EXPECT_EQ(instrument.loops[0].count, 0u);

    ASSERT_TRUE(hasBroadcast);
    EXPECT_EQ(field(broadcast.description, 256), "trot, gravel, Heavy horse, seed 40");
    EXPECT_EQ(field(broadcast.originator, 32), "Clopwright 2.1.0");
    EXPECT_EQ(field(broadcast.originationDate, 10), "2023-11-14");
    EXPECT_EQ(field(broadcast.originationTime, 8), "22:13:20");
    EXPECT_EQ(broadcast.timeReferenceLow, 0u);
    EXPECT_EQ(broadcast.timeReferenceHigh, 0u);
    EXPECT_EQ(broadcast.version, 1);
}

TEST_F(WavChunks, FfprobeShowsTheBroadcastFieldsAndDecodesTheSameAudio)
{
    if (!toolAvailable("ffprobe") || !toolAvailable("ffmpeg"))
        GTEST_SKIP() << "ffprobe/ffmpeg not installed";
    // The path is quoted because it becomes part of a command line.
    const auto out = runTool("ffprobe -v error -show_format -of json " + marked.getFullPathName().quoted());
    ASSERT_TRUE(out);
    // ffprobe shows the fields under its own generic names.
    const auto tags = juce::JSON::parse(out->toString())["format"]["tags"];
    EXPECT_EQ(tags["comment"].toString(), "trot, gravel, Heavy horse, seed 40");
    EXPECT_EQ(tags["encoded_by"].toString(), "Clopwright 2.1.0");
    EXPECT_EQ(tags["date"].toString(), "2023-11-14");
    EXPECT_EQ(tags["creation_time"].toString(), "22:13:20");
    EXPECT_EQ(tags["time_reference"].toString(), "0");
    // For this WAV the duration is counted in sample frames, so it must equal the frame count
    // exactly.
    EXPECT_EQ(probeStream(marked)["duration_ts"].toString(), juce::String(frames));
    EXPECT_EQ(decodeWithFfmpeg(marked), decodeWithFfmpeg(plain));
}

TEST(WavChunkFields, LoopPointsFollowTheClipAndTextIsCutToAsciiFields)
{
    // The loop's end is the last frame; the sample period is the rate's, in nanoseconds.
    const auto chunk = loopPointChunk(441000, 44100);
    // 8 bytes of chunk header, then 36 fixed bytes and 24 for the single loop.
    ASSERT_EQ(chunk.getSize(), 8u + 60u);
    const auto word = [&chunk](size_t offset)
    { return juce::ByteOrder::littleEndianInt(static_cast<const char*>(chunk.getData()) + offset); };
    EXPECT_EQ(word(4), 60u);
    // 1000000000 / 44100 is 22675.7, rounded to 22676.
    EXPECT_EQ(word(8 + 8), 22676u);
    EXPECT_EQ(word(8 + 28), 1u);
    EXPECT_EQ(word(8 + 36 + 8), 0u);
    // Offset 36 is where the loop entry begins, and 12 bytes into it is the end: the last of
    // 441000 frames counted from 0.
    EXPECT_EQ(word(8 + 36 + 12), 440999u);
    // With no frames there is no last frame to point at, so no chunk is made.
    EXPECT_EQ(loopPointChunk(0, 48000).getSize(), 0u);

    BroadcastInfo info;
    info.description = juce::String::repeatedString("a", 300);
    // The accented letter takes two bytes in UTF-8 but becomes a single '?'. "Ko? " is then 4
    // characters, which leaves 28 for the b's in the 32-byte field.
    info.originator = juce::String::fromUTF8("Ko\xc5\x84 ") + juce::String::repeatedString("b", 40);
    // More than 32 bits on purpose: the chunk stores it as two words, low 2 and then high 1.
    info.timeReference = 0x100000002ull;
    const auto bext = broadcastChunk(info);
    ASSERT_EQ(bext.getSize(), 8u + 602u);
    const auto* bytes = static_cast<const char*>(bext.getData());
    // Read with an explicit length, since a field filled to the end has no zero byte after it.
    EXPECT_EQ(juce::String(bytes + 8, 256), juce::String::repeatedString("a", 256));
    EXPECT_EQ(juce::String(bytes + 8 + 256, 32), "Ko? " + juce::String::repeatedString("b", 28));
    // 338 is the sum of the text fields before it: 256 + 32 + 32 + 10 + 8.
    EXPECT_EQ(juce::ByteOrder::littleEndianInt(bytes + 8 + 338), 2u);
    EXPECT_EQ(juce::ByteOrder::littleEndianInt(bytes + 8 + 342), 1u);
}

TEST(WavChunkFields, TheOriginationStampComesFromSourceDateEpochWhenSet)
{
    const std::time_t now = 86400 * 365 + 3661; // 1971-01-01 01:01:01
    struct Case
    {
        const char* variable;
        const char* date;
        const char* time;
    };
    // An unset or empty variable falls back to the given time, while "0" is a real value and gives
    // the epoch. 951782400 falls on a leap day, and 253402300799 is the last second with a
    // four-digit year.
    for (const auto& c : std::initializer_list<Case>{{nullptr, "1971-01-01", "01:01:01"},
                                                     {"", "1971-01-01", "01:01:01"},
                                                     {"0", "1970-01-01", "00:00:00"},
                                                     {"951782400", "2000-02-29", "00:00:00"},
                                                     {"253402300799", "9999-12-31", "23:59:59"}})
    {
        SCOPED_TRACE(c.variable != nullptr ? c.variable : "(unset)");
        const auto stamp = originationStamp(c.variable, now);
        ASSERT_TRUE(stamp);
        EXPECT_EQ(stamp->date, c.date);
        EXPECT_EQ(stamp->time, c.time);
    }
    // The whole text must be digits. One second past the limit would need a five-digit year, which
    // does not fit the 10-character date, and the last value overflows 64 bits.
    for (const char* bad : {"12a", "-5", " 5", "1.5", "253402300800", "99999999999999999999"})
        EXPECT_FALSE(originationStamp(bad, now)) << bad;
}

} // namespace
} // namespace clop::test
