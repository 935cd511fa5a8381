/*
 * Checks how makeSample turns an audio reader into a Sample: which headers and data it refuses,
 * which channels it keeps, and what its two flags, normalise and analyse, change. Readers come by
 * two routes. FakeReader announces whatever header a test wants, while readerFor decodes an
 * encoded image held in memory through the registered formats. Either way the reader is moved into
 * makeSample, so a test can judge only the returned Sample, the exception, or the flag that
 * FakeReader sets as it dies. The gain step is also tested directly on a buffer through
 * normaliseAudio.
 */
#include "tests/sources/SourcesTestSupport.h"

#include "audio/sources/AudioFormats.h"
#include "audio/sources/SampleAnalysis.h"
#include "audio/sources/SampleDecoding.h"

#include <gtest/gtest.h>

#include <limits>

using namespace clop;
using namespace clop::sourcetest;

namespace
{
// A reader with any header values; reports its deletion and can fail its reads.
class FakeReader : public juce::AudioFormatReader
{
public:
    // The null stream leaves the base class nothing to delete. The flag is held by reference and
    // written in the destructor, so the caller's bool must outlive the reader.
    FakeReader(double rate, juce::int64 length, unsigned int channels, bool& deletedFlag,
               bool failing = false)
        : juce::AudioFormatReader(nullptr, "fake"), deleted(deletedFlag), failReads(failing)
    {
        sampleRate = rate;
        lengthInSamples = length;
        numChannels = channels;
        bitsPerSample = 32;
        // Tells the base class that the int pointers passed to readSamples really point at floats,
        // which is why the values below are written as raw float bits.
        usesFloatingPointData = true;
    }
    ~FakeReader() override { deleted = true; }

    bool readSamples(int* const* dest, int numDest, int offset, juce::int64 start, int count) override
    {
        if (failReads)
            return false;
        // The start position is ignored because each channel is constant. Null destinations are
        // channels the caller does not want. With six channels, the first two read 0.125 and 0.25.
        for (int ch = 0; ch < numDest; ++ch)
            if (dest[ch] != nullptr)
                for (int i = 0; i < count; ++i)
                {
                    // Channel c carries the value (c + 1) / 8 so that channel selection is visible.
                    const float v = static_cast<float>(ch + 1) / 8.0f;
                    // Copying the bytes stores the float's bit pattern; a plain assignment to the
                    // int would convert 0.125 to 0.
                    std::memcpy(dest[ch] + offset + i, &v, sizeof v);
                }
        return true;
    }

private:
    bool& deleted;
    bool failReads;
};

std::unique_ptr<juce::AudioFormatReader> readerFor(const Bytes& bytes)
{
    juce::AudioFormatManager formats;
    registerAudioFormats(formats);
    // The stream keeps its own copy of the bytes (the true argument), so the reader may outlive a
    // temporary image passed in. An image no format recognises gives a null reader.
    return std::unique_ptr<juce::AudioFormatReader>(
        formats.createReaderFor(std::make_unique<juce::MemoryInputStream>(bytes, true)));
}

// 0.2 s at 48 kHz: faint noise with an impact at frame 1200, which is 25 ms in.
juce::AudioBuffer<float> impactTake(int channels, float peak)
{
    Noise noise(3);
    auto audio = makeAudio(channels, 9600, [&](int, int) { return 0.002f * noise(); });
    addImpact(audio, 1200, peak, 48000.0, 0.03);
    return audio;
}
} // namespace

TEST(SampleDecoding, RejectsOutOfRangeHeadersWithTheNameAndAlwaysDeletesTheReader)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        double rate;
        juce::int64 length;
        unsigned int channels;
        bool failReads;
        bool accepted;
    };
    // Each limit is tried on both sides: 1000 and 384000 Hz pass, while 999 and 384001 fail.
    // Length is bounded by duration, since 120000 frames at 1000 Hz last exactly 120 s and one
    // more frame is too many. NaN needs its own row because it compares false with both rate
    // limits. The last row has a valid header but fails while reading.
    const Case cases[] = {
        {999.0, 100, 1, false, false},    {1000.0, 100, 1, false, true},    {384000.0, 100, 2, false, true},
        {384001.0, 100, 1, false, false}, {nan, 100, 1, false, false},      {48000.0, 0, 1, false, false},
        {48000.0, -5, 1, false, false},   {1000.0, 120000, 1, false, true}, {1000.0, 120001, 1, false, false},
        {48000.0, 100, 0, false, false},  {48000.0, 100, 1, true, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(c.rate) + " Hz, " + std::to_string(c.length) + " frames, " +
                     std::to_string(c.channels) + " channels");
        bool deleted = false;
        auto reader = std::make_unique<FakeReader>(c.rate, c.length, c.channels, deleted, c.failReads);
        if (c.accepted)
        {
            auto sample = makeSample(std::move(reader), "ok.wav", false, true);
            EXPECT_EQ(sample->audio.getNumSamples(), c.length);
            EXPECT_EQ(sample->sampleRate, c.rate);
        }
        else
        {
            try
            {
                makeSample(std::move(reader), "bad (3).wav", false, true);
                ADD_FAILURE() << "accepted";
            }
            catch (const std::runtime_error& e)
            {
                // The message is exactly the name passed in, with no added text.
                EXPECT_STREQ(e.what(), "bad (3).wav");
            }
        }
        // The reader was moved away, so this flag is the one remaining sign that it was destroyed,
        // on success and on failure alike.
        EXPECT_TRUE(deleted);
    }

    EXPECT_THROW(makeSample(nullptr, "none.wav", true, true), std::runtime_error);

    // Frame layouts that only a damaged header announces.
    bool deleted = false;
    EXPECT_NO_THROW(makeSample(std::make_unique<FakeReader>(48000.0, 10, 64, deleted), "64", false, false));
    EXPECT_THROW(makeSample(std::make_unique<FakeReader>(48000.0, 10, 65, deleted), "65", false, false),
                 std::runtime_error);
    auto wide = std::make_unique<FakeReader>(48000.0, 10, 1, deleted);
    // The constructor sets 32 bits, so the depth is overwritten before the reader is handed over.
    wide->bitsPerSample = 65;
    EXPECT_THROW(makeSample(std::move(wide), "65 bit", false, false), std::runtime_error);
    auto narrow = std::make_unique<FakeReader>(48000.0, 10, 1, deleted);
    narrow->bitsPerSample = 4;
    EXPECT_THROW(makeSample(std::move(narrow), "4 bit", false, false), std::runtime_error);
}

TEST(SampleDecoding, MonoStaysMonoAndWiderRecordingsKeepTheirFirstTwoChannels)
{
    bool deleted = false;
    auto mono = makeSample(std::make_unique<FakeReader>(48000.0, 64, 1, deleted), "m", false, false);
    EXPECT_EQ(mono->audio.getNumChannels(), 1);

    auto wide = makeSample(std::make_unique<FakeReader>(48000.0, 64, 6, deleted), "w", false, false);
    ASSERT_EQ(wide->audio.getNumChannels(), 2);
    EXPECT_EQ(wide->audio.getSample(0, 10), 1.0f / 8.0f);
    EXPECT_EQ(wide->audio.getSample(1, 10), 2.0f / 8.0f);

    // The same through a real WAV file.
    auto fromWav = makeSample(readerFor(wavBytes(impactTake(1, 0.5f), 48000.0)), "m.wav", false, true);
    EXPECT_EQ(fromWav->audio.getNumChannels(), 1);
    EXPECT_EQ(fromWav->audio.getNumSamples(), 9600);
}

TEST(SampleDecoding, UnanalysedSampleHasNoFeatures)
{
    auto sample = makeSample(readerFor(wavBytes(impactTake(2, 0.5f), 44100.0)), "s.wav", false, false);
    // The take does contain an impact, so void features and a zero onset show that analysis was
    // skipped, not that it found nothing.
    EXPECT_TRUE(sample->features.isVoid());
    EXPECT_EQ(sample->onset, 0.0);
    EXPECT_EQ(sample->sampleRate, 44100.0);
    EXPECT_FALSE(sample->builtIn);
}

TEST(SampleDecoding, NormalisationPeaksAtMinusOneDecibelWithinTheBoostCapAndKeepsTheFeatures)
{
    // A quiet take would need about 8.9x, so the +12 dB cap holds it at 4x; loud takes are attenuated.
    for (const float level : {0.5f, 0.1f, 1.0f, 0.25f})
    {
        SCOPED_TRACE(level);
        const auto bytes = wavBytes(impactTake(2, level), 48000.0, 32);
        auto plain = makeSample(readerFor(bytes), "n.wav", false, true);
        auto normalised = makeSample(readerFor(bytes), "n.wav", true, true);

        // The expected gain starts from the decoded peak, not the nominal level, because noise
        // lies under the impact. A peak of 0.1 is capped at 0.4, whereas 0.25 needs only about
        // 3.6x and reaches 0.89125.
        const float peak = peakOf(plain->audio);
        EXPECT_NEAR(peakOf(normalised->audio), std::min(0.89125f, 4.0f * peak), 1e-6);
        EXPECT_EQ(plain->onset, normalised->onset);
        EXPECT_EQ(juce::JSON::toString(plain->features), juce::JSON::toString(normalised->features));
    }

    // Silence stays silent rather than blowing up.
    auto silent = makeAudio(1, 480, [](int, int) { return 0.0f; });
    auto sample = makeSample(readerFor(wavBytes(silent, 48000.0, 32)), "z.wav", true, true);
    EXPECT_EQ(peakOf(sample->audio), 0.0f);
}

TEST(SampleDecoding, NonFiniteSampleDataIsRejected)
{
    auto audio = makeAudio(1, 480, [](int, int) { return 0.1f; });
    audio.setSample(0, 100, std::numeric_limits<float>::quiet_NaN());
    EXPECT_THROW(makeSample(readerFor(wavBytes(audio, 48000.0, 32)), "nan.wav", false, true),
                 std::runtime_error);

    // The infinity takes the opposite flags from the NaN above: normalised but not analysed.
    audio.setSample(0, 100, std::numeric_limits<float>::infinity());
    EXPECT_THROW(makeSample(readerFor(wavBytes(audio, 48000.0, 32)), "inf.wav", true, false),
                 std::runtime_error);
}

TEST(SampleDecoding, AGainOfOneWithinFloatPrecisionLeavesTheDataUntouched)
{
    // Peaks one float step either side of the target give gains of 1 +- 1 ulp; a take normalised once
    // must not be rescaled by them.
    for (const float peak : {std::nextafter(0.89125f, 0.0f), 0.89125f, std::nextafter(0.89125f, 1.0f)})
    {
        SCOPED_TRACE(peak);
        auto audio =
            makeAudio(2, 64, [](int ch, int i) { return 0.0123457f * static_cast<float>(i - 30 + ch); });
        // The filler stays below 0.42 in magnitude, so this sample sets the peak. Being negative
        // and in the second channel, it counts only if the peak is taken by magnitude across both
        // channels.
        audio.setSample(1, 40, -peak);
        const juce::AudioBuffer<float> before(audio);
        normaliseAudio(audio);
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ(std::memcmp(audio.getReadPointer(ch), before.getReadPointer(ch), 64 * sizeof(float)),
                      0);
    }
}

// Compressed data is read in blocks; the whole recording must arrive, a long digitally silent end included,
// which a stream padding past its real end also shows.
TEST(SampleDecoding, CompressedRecordingsArriveWholeAcrossBlocksSilentEndsIncluded)
{
    Noise noise(12);
    const int loud = 150000;
    auto audio = makeAudio(2, 300000, [&](int, int i) { return i < loud ? 0.5f * noise() : 0.0f; });
    // At 24 bits one step is about 1.2e-7, so the 1e-6 tolerance below allows for rounding but not
    // for lost or shifted audio.
    auto sample = makeSample(readerFor(flacBytes(audio, 48000.0, 24)), "long.flac", false, false);
    ASSERT_EQ(sample->audio.getNumSamples(), audio.getNumSamples());
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < audio.getNumSamples(); i += 101)
            ASSERT_NEAR(sample->audio.getSample(ch, i), audio.getSample(ch, i), 1e-6f) << i;
}
