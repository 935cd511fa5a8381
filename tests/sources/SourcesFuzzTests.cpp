#include "tests/sources/SourcesTestSupport.h"

#include "audio/sources/AudioFormats.h"
#include "audio/sources/ImpactSplitting.h"
#include "audio/sources/RecordingImport.h"
#include "audio/sources/RecordingReader.h"
#include "audio/sources/SampleDecoding.h"

#include <gtest/gtest.h>

using namespace clop;
using namespace clop::sourcetest;

namespace
{
// A short take with three impacts, so that decoding, analysis and splitting all have work to do.
juce::AudioBuffer<float> seedTake(int channels, double sampleRate)
{
    Noise noise(21);
    auto audio =
        makeAudio(channels, static_cast<int>(0.6 * sampleRate), [&](int, int) { return 0.001f * noise(); });
    for (const double t : {0.05, 0.25, 0.45})
        addImpact(audio, static_cast<int>(t * sampleRate), 0.7f, sampleRate, 0.01);
    return audio;
}

std::vector<Bytes> seedImages()
{
    return {
        wavBytes(seedTake(2, 22050.0), 22050.0, 16),
        wavBytes(seedTake(1, 16000.0), 16000.0, 24),
        wavBytes(seedTake(1, 8000.0), 8000.0, 32),
        aiffBytes(seedTake(2, 11025.0), 11025.0, 16),
        flacBytes(seedTake(1, 22050.0), 22050.0, 16),
        mp3Bytes(seedTake(1, 22050), 22050),
        mp3Bytes(seedTake(2, 32000.0), 32000),
        // MPEG-2.5, MPEG-2 and MPEG-1 Layer III, mono and stereo.
        mp3Bytes(seedTake(1, 8000.0), 8000, 32),
        mp3Bytes(seedTake(2, 11025.0), 11025, 48),
        mp3Bytes(seedTake(1, 16000.0), 16000, 64),
        mp3Bytes(seedTake(2, 24000.0), 24000, 96),
        mp3Bytes(seedTake(2, 48000.0), 48000, 192),
        // Metadata with lying counts before the audio, and chunks whose sizes lie after it.
        withChunks(wavBytes(seedTake(2, 22050.0), 22050.0, 16), lyingMetadata(false, false),
                   {lyingMetadata(false, true)[1]}),
        withChunks(wavBytes(seedTake(1, 16000.0), 16000.0, 24), {lyingMetadata(false, false)[0]},
                   {lyingMetadata(false, true)[3]}),
        withChunks(aiffBytes(seedTake(2, 11025.0), 11025.0, 16), lyingMetadata(true, false),
                   {lyingMetadata(true, true)[0]}),
        withChunks(aiffBytes(seedTake(1, 22050.0), 22050.0, 24), {lyingMetadata(true, false)[3]},
                   {lyingMetadata(true, true)[3]}),
    };
}

// A few deterministic damages of the kinds real broken files show: flipped bits, overwritten header
// fields, cut-off ends, inserted garbage, and for compressed streams forged frame headers and lost
// stretches.
Bytes mutate(const Bytes& original, juce::Random& random)
{
    std::vector<unsigned char> bytes(static_cast<const unsigned char*>(original.getData()),
                                     static_cast<const unsigned char*>(original.getData()) +
                                         original.getSize());
    const int edits = 1 + random.nextInt(6);
    for (int e = 0; e < edits && !bytes.empty(); ++e)
    {
        const auto size = static_cast<int>(bytes.size());
        switch (random.nextInt(8))
        {
        case 0: // flip a bit anywhere
            bytes[static_cast<size_t>(random.nextInt(size))] ^=
                static_cast<unsigned char>(1 << random.nextInt(8));
            break;
        case 1: // a random byte in the header area
            bytes[static_cast<size_t>(random.nextInt(std::min(size, 128)))] =
                static_cast<unsigned char>(random.nextInt(256));
            break;
        case 2: // an extreme 32-bit field in the header area
        {
            const std::uint32_t values[] = {0u, 1u, 0xffffffffu, 0x7fffffffu, 0x80000000u, 0xffffu, 384001u};
            const auto value = values[random.nextInt(7)];
            const int at = random.nextInt(std::max(1, std::min(size, 128) - 4));
            for (int b = 0; b < 4 && at + b < size; ++b)
                bytes[static_cast<size_t>(at + b)] = static_cast<unsigned char>((value >> (8 * b)) & 0xff);
            break;
        }
        case 3: // cut off the end
            bytes.resize(static_cast<size_t>(random.nextInt(size)));
            break;
        case 4: // insert garbage
        {
            const int at = random.nextInt(size);
            std::vector<unsigned char> junk(static_cast<size_t>(1 + random.nextInt(64)));
            for (auto& b : junk)
                b = static_cast<unsigned char>(random.nextInt(256));
            bytes.insert(bytes.begin() + at, junk.begin(), junk.end());
            break;
        }
        case 6: // a forged MPEG frame header: a sync word with random version, layer, rate and mode bits
        {
            const int at = random.nextInt(size);
            const unsigned char header[4] = {0xff, static_cast<unsigned char>(0xe0 | random.nextInt(32)),
                                             static_cast<unsigned char>(random.nextInt(256)),
                                             static_cast<unsigned char>(random.nextInt(256))};
            for (int b = 0; b < 4 && at + b < size; ++b)
                bytes[static_cast<size_t>(at + b)] = header[b];
            break;
        }
        case 7: // a lost stretch in the middle
        {
            const int at = random.nextInt(size);
            const int count = std::min(size - at, 1 + random.nextInt(2000));
            bytes.erase(bytes.begin() + at, bytes.begin() + at + count);
            break;
        }
        default: // smear a run of bytes
        {
            const int at = random.nextInt(size);
            const int count = std::min(size - at, 1 + random.nextInt(256));
            const auto value = static_cast<unsigned char>(random.nextInt(256));
            std::fill_n(bytes.begin() + at, count, value);
            break;
        }
        }
    }
    return Bytes(bytes.data(), bytes.size());
}

void expectSound(const Sample& s)
{
    ASSERT_GE(s.audio.getNumChannels(), 1);
    ASSERT_LE(s.audio.getNumChannels(), 2);
    ASSERT_GE(s.audio.getNumSamples(), 1);
    ASSERT_GE(s.sampleRate, 1000.0);
    ASSERT_LE(s.sampleRate, 384000.0);
    ASSERT_TRUE(s.features.isObject());
    for (const auto& property : s.features.getDynamicObject()->getProperties())
        ASSERT_TRUE(std::isfinite(static_cast<double>(property.value))) << property.name.toString();
    ASSERT_TRUE(std::isfinite(s.onset));
}
} // namespace

// Damaged recordings through every registered decoder, the analysis and the splitter: each either comes out
// as sound Samples or is rejected with an exception, never a fault.
TEST(SourcesFuzz, DamagedRecordingsAreDecodedOrRejectedWithoutFault)
{
    juce::AudioFormatManager formats;
    registerAudioFormats(formats);
    const auto seeds = seedImages();
    for (const auto& seed : seeds)
    {
        ASSERT_GT(seed.getSize(), 100u);
        const auto intact =
            openRecordingReader(formats, std::make_unique<juce::MemoryInputStream>(seed, false));
        ASSERT_NE(intact, nullptr);
    }

    juce::Random random(20240611);
    int accepted = 0, rejected = 0;
    // CLOPWRIGHT_FUZZ_ITERATIONS or CLOPWRIGHT_FUZZ_SECONDS run a longer hunt by hand.
    const int iterations =
        juce::SystemStats::getEnvironmentVariable("CLOPWRIGHT_FUZZ_ITERATIONS", "2500").getIntValue();
    const double seconds =
        juce::SystemStats::getEnvironmentVariable("CLOPWRIGHT_FUZZ_SECONDS", "0").getDoubleValue();
    const auto started = juce::Time::getMillisecondCounterHiRes();
    const auto more = [&](int i)
    {
        if (seconds > 0.0)
            return juce::Time::getMillisecondCounterHiRes() - started < seconds * 1000.0;
        return i < iterations;
    };

    int i = 0;
    for (; more(i); ++i)
    {
        const auto image = mutate(seeds[static_cast<size_t>(i) % seeds.size()], random);
        auto stream = std::make_unique<juce::MemoryInputStream>(image.getData(), image.getSize(), false);
        auto reader = openRecordingReader(formats, std::move(stream));

        try
        {
            SamplePtr sample = makeSample(std::move(reader), "fuzz.wav", i % 2 == 0, true);
            expectSound(*sample);
            for (const auto& piece : splitImpacts(sample))
                expectSound(*piece);
            ++accepted;
        }
        catch (const std::exception&)
        {
            ++rejected;
        }
        if (::testing::Test::HasFatalFailure())
            FAIL() << "iteration " << i;
    }

    // Both outcomes must actually occur, or the mutations are too weak or too strong to mean anything.
    RecordProperty("iterations", i);
    RecordProperty("accepted", accepted);
    EXPECT_GT(accepted, i / 20);
    EXPECT_GT(rejected, i / 20);
}

// The same damage through the import routine, which opens files by their extension.
TEST(SourcesFuzz, DamagedFilesAreCountedAsSkippedOrImported)
{
    TempFolder temp;
    const SoundBank bank(temp.folder.getChildFile("no-bank.bin"), {});
    const auto seeds = seedImages();
    const char* extensions[] = {".wav", ".wav", ".wav", ".aiff", ".flac", ".mp3", ".mp3", ".mp3",
                                ".mp3", ".mp3", ".mp3", ".mp3",  ".wav",  ".wav", ".aif", ".aiff"};

    juce::Random random(77);
    for (int i = 0; i < 300; ++i)
    {
        const size_t s = static_cast<size_t>(i) % seeds.size();
        const auto path = temp.write("damaged" + juce::String(i) + extensions[s], mutate(seeds[s], random));
        const auto result = importRecordings(bank, {path.getFullPathName()}, ImportMode::split, i % 3 == 0);
        EXPECT_EQ(result.skippedCount() + (result.samples.empty() ? 0 : 1), 1);
        for (const auto& sample : result.samples)
            expectSound(*sample);
        path.deleteFile();
    }
}
