/*
 * Runs writeAudioFile on known buffers and reads the results back by independent routes: ffprobe
 * and ffmpeg, JUCE's own WAV classes, and a small walker over MPEG frame headers. The format index
 * ties it together: 0 to 2 must give WAV and 3 to 5 MP3, with the expected rate and depth or bit
 * rate held in the parameter tables. WAV output is compared within one quantisation step or byte
 * for byte, while MP3 output is first aligned by correlation and then judged by its relative
 * error. The remaining tests cover mono input, refused targets and formats, a write cut short by a
 * file size cap, and replacing a longer file.
 */
#include "tests/export/ExportTestSupport.h"

#include "audio/output/AudioFileWriter.h"
#include "tests/export/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <bit>
#include <limits>

namespace clop::test
{
namespace
{

// What one WAV format index must produce; codec is the name ffprobe reports for the sample
// encoding.
struct WavCase
{
    int format;
    int rate;
    int bits;
    const char* codec;
};

class WavFormat : public testing::TestWithParam<WavCase>
{
};

TEST_P(WavFormat, DecodesToTheBufferAtTheFormatsRateDepthAndLength)
{
    // Both tools come from outside the build, so a machine without them skips the test instead of
    // failing it.
    if (!toolAvailable("ffprobe") || !toolAvailable("ffmpeg"))
        GTEST_SKIP() << "ffprobe/ffmpeg not installed";

    const auto [format, rate, bits, codec] = GetParam();
    ScratchFolder scratch;
    const auto file = scratch / "clip.wav";
    // Gives 24017 frames at 48000 Hz and 22067 at 44100 Hz.
    const int frames = rate / 2 + 17; // not a multiple of any block size
    // A level of 0.9 stays below full scale, so clipping cannot add to the error measured below.
    const auto buffer = chirpBuffer(frames, rate, 0.9f);

    ASSERT_TRUE(writeAudioFile(file, buffer, format));

    const auto stream = probeStream(file);
    EXPECT_EQ(stream["codec_name"].toString(), codec);
    // ffprobe prints the sample rate as a JSON string but the channel count and bit depth as
    // numbers, hence the different conversions.
    EXPECT_EQ(stream["sample_rate"].toString().getIntValue(), rate);
    EXPECT_EQ((int)stream["channels"], 2);
    EXPECT_EQ((int)stream["bits_per_sample"], bits);
    // duration_ts counts ticks of the stream's time base, which for WAV is one tick per frame, so
    // it must equal the frame count exactly.
    EXPECT_EQ(stream["duration_ts"].toString().getLargeIntValue(), frames);

    const auto decoded = decodeWithFfmpeg(file);
    // decodeWithFfmpeg returns an empty vector on failure, so this has to stop the test before the
    // loop indexes the samples.
    ASSERT_EQ(decoded.size(), (size_t)frames * 2);
    // One step of the integer grid: 1/32768 at 16 bits and 1/8388608 at 24 bits.
    const float quantum = 1.0f / (float)(1 << (bits - 1));
    float worst = 0.0f;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c)
            worst = std::max(worst, std::abs(decoded[(size_t)(i * 2 + c)] - buffer.getSample(c, i)));
    EXPECT_LE(worst, quantum); // rounding to the grid, no dither
}

INSTANTIATE_TEST_SUITE_P(AudioFileWriter, WavFormat,
                         testing::Values(WavCase{0, 48000, 24, "pcm_s24le"},
                                         WavCase{1, 48000, 16, "pcm_s16le"},
                                         WavCase{2, 44100, 16, "pcm_s16le"}));

// The MPEG audio frame headers of a file, walked from its first byte.
struct Mp3Frames
{
    // Empty when the data does not begin with an accepted frame header.
    std::vector<int> bitRates; // kbit/s of every frame
    int sampleRate = 0;
    // Also true for empty data, where start and end coincide, so a caller must check bitRates as
    // well.
    bool coversWholeFile = false; // no leading ID3v2 and no trailing ID3v1 or junk
    // Stays empty if the data ends before those four bytes.
    juce::String firstFrameTag;   // the four bytes after the first frame's side information
};

// Reads a header, works out the frame's length from it and jumps to where the next header must be.
// Anything else found there ends the walk early with coversWholeFile still false, which is how
// tags and junk show up.
Mp3Frames walkMp3Frames(const juce::MemoryBlock& data)
{
    // Indexed by the four bit rate bits. Entries 0 and 15 name no fixed rate and hold 0, which the
    // walk rejects.
    static constexpr int mpeg1Layer3Rates[16] = {0,   32,  40,  48,  56,  64,  80,  96,
                                                 112, 128, 160, 192, 224, 256, 320, 0};
    // Indexed by two header bits; the reserved fourth value is 0 and is rejected too.
    static constexpr int mpeg1SampleRates[4] = {44100, 48000, 32000, 0};
    const auto* bytes = static_cast<const unsigned char*>(data.getData());
    const size_t size = data.getSize();
    Mp3Frames frames;
    size_t position = 0;

    // One to three leftover bytes end the loop with position below size, and a truncated last
    // frame ends it with position above size. Both leave coversWholeFile false.
    while (position + 4 <= size)
    {
        const auto* h = bytes + position;
        // The sync word is eleven set bits: the whole first byte and the top three bits of the
        // second.
        const bool sync = h[0] == 0xFF && (h[1] & 0xE0) == 0xE0;
        // Version bits 3 mean MPEG-1 and layer bits 1 mean Layer III. A second byte of 0xFB, for
        // example, gives 3 and 1.
        const bool mpeg1Layer3 = ((h[1] >> 3) & 3) == 3 && ((h[1] >> 1) & 3) == 1;
        const int rate = mpeg1Layer3Rates[h[2] >> 4];
        const int sampleRate = mpeg1SampleRates[(h[2] >> 2) & 3];
        // Refusing a zero sample rate here also protects the division in the frame length below.
        if (!sync || !mpeg1Layer3 || rate == 0 || sampleRate == 0)
            return frames;

        if (frames.bitRates.empty())
        {
            // The protection bit is inverted: 0 means that a two-byte CRC follows the header.
            const bool crc = (h[1] & 1) == 0;
            const bool mono = (h[3] >> 6) == 3;
            // Side information takes 17 bytes in mono and 32 otherwise, so a stereo frame without
            // CRC has its tag 36 bytes in.
            const size_t tagAt = position + 4 + (crc ? 2 : 0) + (mono ? 17 : 32);
            if (tagAt + 4 <= size)
                frames.firstFrameTag = juce::String(reinterpret_cast<const char*>(bytes + tagAt), 4);
            frames.sampleRate = sampleRate;
        }
        frames.bitRates.push_back(rate);
        // Frame length in bytes, rounded down, plus the padding bit. At 320 kbit/s and 44100 Hz
        // this is 1044 or 1045 bytes, at 128 kbit/s 417 or 418.
        position += (size_t)(144 * rate * 1000 / sampleRate + ((h[2] >> 1) & 1));
    }
    frames.coversWholeFile = position == size;
    return frames;
}

// The lag (in frames) at which `decoded` best matches `original` on the left channel.
int bestLag(const std::vector<float>& decoded, const juce::AudioBuffer<float>& original, int maxLag)
{
    int best = 0;
    // Lower than any score audio samples can reach, so lag 0 is accepted first even if its sum is
    // negative.
    double bestScore = -1.0e300;
    const int frames = original.getNumSamples();
    for (int lag = 0; lag <= maxLag; ++lag)
    {
        double score = 0.0;
        // Plain cross-correlation. The factor 2 picks the left channel out of the interleaved
        // samples, and taking every third frame cuts the work. The second condition stops at the
        // end of the decoded data, so a late lag may sum fewer products.
        for (int i = 0; i < frames && (size_t)(i + lag) * 2 < decoded.size(); i += 3)
            score += decoded[(size_t)(i + lag) * 2] * original.getSample(0, i);
        // The strict comparison keeps the smallest lag when scores tie.
        if (score > bestScore)
            bestScore = score, best = lag;
    }
    return best;
}

// What one MP3 format index must produce; kbps has to hold for each frame, not just on average.
struct Mp3Case
{
    int format;
    int kbps;
    double maxRelativeError; // residual RMS over signal RMS after aligning the encoder delay
};

class Mp3Format : public testing::TestWithParam<Mp3Case>
{
};

TEST_P(Mp3Format, IsConstantBitRateWithoutInfoFrameAndDecodesCloseToTheBuffer)
{
    if (!toolAvailable("ffprobe") || !toolAvailable("ffmpeg"))
        GTEST_SKIP() << "ffprobe/ffmpeg not installed";

    const auto [format, kbps, maxRelativeError] = GetParam();
    ScratchFolder scratch;
    const auto file = scratch / "clip.mp3";
    // 48201 frames, which is 41 MP3 frames of 1152 samples and a remainder of 969.
    const int frames = 44100 + 4096 + 5; // several blocks and a short last one
    const auto buffer = chirpBuffer(frames, 44100.0, 0.5f);

    ASSERT_TRUE(writeAudioFile(file, buffer, format));

    juce::MemoryBlock data;
    ASSERT_TRUE(file.loadFileAsData(data));
    const auto walked = walkMp3Frames(data);
    ASSERT_FALSE(walked.bitRates.empty());
    EXPECT_TRUE(walked.coversWholeFile);
    EXPECT_EQ(walked.sampleRate, 44100);
    // The assertion stops at the first deviating frame instead of reporting hundreds of them.
    for (const int rate : walked.bitRates)
        ASSERT_EQ(rate, kbps);
    // Encoders mark an info frame with Xing or Info, and decoders may use it to trim the delay, so
    // neither may appear in the first frame.
    EXPECT_NE(walked.firstFrameTag, "Xing");
    EXPECT_NE(walked.firstFrameTag, "Info");

    const auto stream = probeStream(file);
    EXPECT_EQ(stream["codec_name"].toString(), "mp3");
    EXPECT_EQ(stream["sample_rate"].toString().getIntValue(), 44100);
    EXPECT_EQ((int)stream["channels"], 2);
    // ffprobe reports bits per second, so 192 kbit/s is expected as 192000.
    EXPECT_EQ(stream["bit_rate"].toString().getIntValue(), kbps * 1000);

    // Without an info frame the decoder cannot know the encoder delay; find it and compare from there.
    const auto decoded = decodeWithFfmpeg(file);
    const int lag = bestLag(decoded, buffer, 3000);
    // A lag near zero would mean that the delay had been trimmed or that the alignment had failed.
    EXPECT_GT(lag, 500);
    // Guards the indexing below and shows that the encoder was flushed: despite the delay, the
    // last input frame must still come out.
    ASSERT_GE(decoded.size(), (size_t)(frames + lag) * 2);

    double signal = 0.0, residual = 0.0;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c)
        {
            const double x = buffer.getSample(c, i), y = decoded[(size_t)(i + lag) * 2 + (size_t)c];
            signal += x * x;
            residual += (y - x) * (y - x);
        }
    // Both sums run over the same samples, so their ratio needs no division by the count. A limit
    // of 0.1 puts the error 20 dB below the signal.
    EXPECT_LT(std::sqrt(residual / signal), maxRelativeError);
}

INSTANTIATE_TEST_SUITE_P(AudioFileWriter, Mp3Format,
                         testing::Values(Mp3Case{3, 320, 0.1}, Mp3Case{4, 192, 0.1}, Mp3Case{5, 128, 0.15}));

// Every value a mix could hold, and some it never should, in blocks that do not line up with four.
juce::AudioBuffer<float> awkwardSamples()
{
    // Signed zeros, full scale and its nearest neighbours, values past full scale, infinities,
    // NaNs with differing bits, and tiny values around half steps of the integer grids, where
    // rounding methods disagree. bit_cast sets NaN patterns that quiet_NaN would not give.
    const float specials[] = {0.0f,
                              -0.0f,
                              1.0f,
                              -1.0f,
                              1.5f,
                              -1.5f,
                              0.99999994f,
                              -0.99999994f,
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::quiet_NaN(),
                              std::bit_cast<float>(0x7fc00123u),
                              std::bit_cast<float>(0xffc00001u),
                              std::numeric_limits<float>::denorm_min(),
                              0.5f / 2147483647.0f,
                              1.5f / 2147483647.0f,
                              2.5f / 8388607.0f,
                              1.0e-3f};
    // 32775 frames, which leaves three over after groups of four.
    const int frames = 2 * 16384 + 7;
    juce::AudioBuffer<float> buffer(2, frames);
    // The fixed seed gives the same samples on each run.
    juce::Random random(7);
    // The random values reach 1.2 either way, so some clip, and every third one is scaled down to
    // about 1e-4 to exercise small values.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
            buffer.setSample(c, i, (random.nextFloat() * 2.4f - 1.2f) * (i % 3 == 0 ? 1.0e-4f : 1.0f));
    // Spacing of 3 from the front and 5 from the back, shifted by one for the right channel, moves
    // the specials through different positions within a group of four. The front set ends at index
    // 52 and the back set starts 87 frames before the end, so they do not overlap.
    for (int i = 0; i < (int)std::size(specials); ++i)
        for (int c = 0; c < 2; ++c)
        {
            buffer.setSample(c, 3 * i + c, specials[i]);
            buffer.setSample(c, frames - 1 - 5 * i - c, specials[i]);
        }
    return buffer;
}

TEST(AudioFileWriter, WavBytesAreExactlyTheFrameworksOwnForEveryKindOfSample)
{
    ScratchFolder scratch;
    const auto buffer = awkwardSamples();
    for (const int format : {0, 1, 2})
    {
        SCOPED_TRACE(format);
        const auto file = scratch / ("clip" + juce::String(format) + ".wav");
        ASSERT_TRUE(writeAudioFile(file, buffer, format));

        juce::MemoryBlock expected;
        {
            // The writer must be destroyed before the comparison, because its destructor completes
            // the WAV header and the stream's destructor trims the block to the bytes written.
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer(
                wav.createWriterFor(new juce::MemoryOutputStream(expected, false),
                                    (double)(format == 2 ? 44100 : 48000), 2, format == 0 ? 24 : 16, {}, 0));
            ASSERT_NE(writer, nullptr);
            ASSERT_TRUE(
                writer->writeFromFloatArrays(buffer.getArrayOfReadPointers(), 2, buffer.getNumSamples()));
        }
        juce::MemoryBlock actual;
        ASSERT_TRUE(file.loadFileAsData(actual));
        // The comparison covers the header as well as the samples; the sizes tell a length
        // mismatch from differing content.
        EXPECT_TRUE(actual == expected) << actual.getSize() << " bytes against " << expected.getSize();
    }
}

TEST(AudioFileWriter, WritesAMonoBufferToBothChannels)
{
    ScratchFolder scratch;
    const auto file = scratch / "mono.wav";
    juce::AudioBuffer<float> mono(1, 1000);
    for (int i = 0; i < 1000; ++i)
        mono.setSample(0, i, 0.5f * std::sin(static_cast<float>(i) * 0.05f));

    ASSERT_TRUE(writeAudioFile(file, mono, 0));

    juce::WavAudioFormat wav;
    // The reader takes over the released stream and deletes it.
    std::unique_ptr<juce::AudioFormatReader> reader(
        wav.createReaderFor(file.createInputStream().release(), true));
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(reader->numChannels, 2u);
    juce::AudioBuffer<float> back(2, 1000);
    reader->read(&back, 0, 1000, 0, true, true);
    // Both channels come from one source sample, so they must be identical, not just close.
    for (int i = 0; i < 1000; i += 7)
        EXPECT_EQ(back.getSample(0, i), back.getSample(1, i));
    // The tolerance is about eight steps of the 24-bit grid.
    EXPECT_NEAR(back.getSample(0, 100), mono.getSample(0, 100), 1.0e-6);
}

TEST(AudioFileWriter, FailsWhenTheFileCannotBeWrittenOrTheFormatIsUnknown)
{
    ScratchFolder scratch;
    const auto buffer = chirpBuffer(100, 48000.0);
    const auto folder = scratch / "a folder";
    folder.createDirectory();
    // A folder stands where the file should go, tried once with a WAV format and once with an MP3
    // format.
    EXPECT_FALSE(writeAudioFile(folder, buffer, 0));
    EXPECT_FALSE(writeAudioFile(folder, buffer, 3));
    // 6 is the first index past the formats exercised above.
    EXPECT_FALSE(writeAudioFile(scratch / "x.wav", buffer, 6));
    // A default buffer has no channels, so there is nothing to write.
    EXPECT_FALSE(writeAudioFile(scratch / "x.wav", juce::AudioBuffer<float>(), 0));
}

TEST(AudioFileWriter, FailsWhenTheDiskTakesOnlyPartOfTheLastWrite)
{
    // Both files fit the stream buffer whole, so only the final flush reaches the disk, and it is cut short.
    ScratchFolder scratch;
    // Used for the MP3 case: one second at 192 kbit/s is about 24000 bytes against a cap of 2000.
    // The WAV cases write 4000 frames, 16000 bytes of samples, against 8000.
    const auto buffer = chirpBuffer(44100, 44100.0);
    for (const int format : {1, 2, 4})
    {
        SCOPED_TRACE(format);
        const auto file = scratch / ("clip" + juce::String(format));
        bool written = true;
        {
            // The cap applies to the whole process, so it is lifted at the end of this block,
            // before the test framework may have to write a failure to a log file.
            FileSizeLimit limit(format < 3 ? 8000 : 2000);
            ASSERT_TRUE(limit.active);
            written = writeAudioFile(file, format < 3 ? chirpBuffer(4000, 48000.0) : buffer, format);
        }
        EXPECT_FALSE(written);
    }
}

TEST(AudioFileWriter, ReplacesALongerFileCompletely)
{
    ScratchFolder scratch;
    const auto file = scratch / "clip.wav";
    // The temporary vector lives until the end of the full expression, so its pointer stays valid
    // during the call.
    ASSERT_TRUE(file.replaceWithData(std::vector<char>(1 << 20, 'x').data(), 1 << 20));
    ASSERT_TRUE(writeAudioFile(file, chirpBuffer(10, 48000.0), 1));
    int frames = 0;
    // wavPeak returns -1 for a file it cannot read, so this also proves that the header is valid.
    EXPECT_GT(wavPeak(file, &frames), 0.0f);
    EXPECT_EQ(frames, 10);
    EXPECT_LT(file.getSize(), 1024); // nothing of the old content is left over
}

} // namespace
} // namespace clop::test
