/*
 * Encodes synthetic impacts to MP3 in memory, decodes them through Mpg123AudioFormat and compares
 * length, rate, impact position and level with the source. One test goes through the format
 * registry to see which decoder is picked, and another reads out of order and from several
 * threads. The last one edits the bytes of a good stream and checks that each variant is refused
 * or yields no more frames than its limit. The helpers build readers, decode whole streams and
 * locate frame headers for those edits.
 */
#include "tests/sources/SourcesTestSupport.h"

#include "audio/sources/AudioFormats.h"
#include "audio/sources/Mpg123AudioFormat.h"
#include "audio/sources/SampleDecoding.h"

#include <gtest/gtest.h>

#include <thread>

using namespace clop;
using namespace clop::sourcetest;

namespace
{
// The stream keeps its own copy of the bytes, so the reader may outlive the argument. The last
// flag has the stream deleted when opening fails, and a null result then means that the data was
// refused.
std::unique_ptr<juce::AudioFormatReader> mp3Reader(const Bytes& bytes)
{
    Mpg123AudioFormat format;
    return std::unique_ptr<juce::AudioFormatReader>(
        format.createReaderFor(new juce::MemoryInputStream(bytes, true), true));
}

// Half a second of quiet noise with one impact at 0.2 s.
juce::AudioBuffer<float> impactAt(int channels, int sampleRate, double seconds = 0.5)
{
    Noise noise(8);
    // The noise stays far below the 0.8 impact, so the loudest frame marks the impact: near frame
    // 8820 at 44100 Hz.
    auto audio = makeAudio(channels, static_cast<int>(seconds * sampleRate),
                           [&](int, int) { return 0.002f * noise(); });
    addImpact(audio, static_cast<int>(0.2 * sampleRate), 0.8f, sampleRate, 0.01);
    return audio;
}

juce::AudioBuffer<float> decodeAll(juce::AudioFormatReader& reader)
{
    juce::AudioBuffer<float> audio(static_cast<int>(reader.numChannels),
                                   static_cast<int>(reader.lengthInSamples));
    EXPECT_TRUE(reader.read(&audio, 0, audio.getNumSamples(), 0, true, true));
    return audio;
}

// Looks at the first channel only. The strict comparison keeps the earliest of equal peaks, and
// empty audio gives 0.
int loudestFrame(const juce::AudioBuffer<float>& audio)
{
    int best = 0;
    for (int i = 0; i < audio.getNumSamples(); ++i)
        if (std::abs(audio.getSample(0, i)) > std::abs(audio.getSample(0, best)))
            best = i;
    return best;
}

// The edit works on a copy and may grow or shrink it, so many damaged variants can be made from
// one intact stream.
Bytes edited(const Bytes& original, const std::function<void(std::vector<unsigned char>&)>& edit)
{
    std::vector<unsigned char> bytes(static_cast<const unsigned char*>(original.getData()),
                                     static_cast<const unsigned char*>(original.getData()) +
                                         original.getSize());
    edit(bytes);
    return Bytes(bytes.data(), bytes.size());
}

// Offset of the n-th frame header (0 = the info frame) in a LAME stream without ID3 tags.
size_t frameOffset(const std::vector<unsigned char>& bytes, int n)
{
    size_t at = 0;
    for (int k = 0; k < n; ++k)
    {
        // The upper four bits of the third header byte select the bit rate. Index 15 lies outside
        // the table, so the headers walked over must still be valid.
        const int kbpsIndex = bytes[at + 2] >> 4;
        static constexpr int mpeg1Kbps[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
        const int padding = (bytes[at + 2] >> 1) & 1;
        // An MPEG-1 Layer III frame holds 1152 samples, which gives 144 bytes per bit of rate over
        // the sample rate. At 128 kbps and 44100 Hz that is 417 bytes after integer division, or
        // 418 with padding. Other sample rates would need another divisor.
        at += static_cast<size_t>(144000 * mpeg1Kbps[kbpsIndex] / 44100 + padding);
    }
    return at;
}
} // namespace

TEST(Mp3Decoding, TheRegistryDecodesMp3ThroughLibmpg123AndNothingElse)
{
    juce::AudioFormatManager formats;
    registerAudioFormats(formats);

    EXPECT_EQ(formats.getDefaultFormat()->getFormatName(), "WAV file");
    EXPECT_NE(dynamic_cast<Mpg123AudioFormat*>(formats.findFormatForFileExtension(".mp3")), nullptr);
    int mp3Formats = 0;
    for (auto* format : formats)
    {
        // Only the extension is looked at here, so the file need not exist. Counting the matches
        // shows that no second format claims MP3.
        mp3Formats += format->canHandleFile(juce::File("/x/take.mp3")) ? 1 : 0;
#if JUCE_USE_MP3AUDIOFORMAT
        // The JUCE class is declared only when this option is on, hence the guard around the
        // check.
        EXPECT_EQ(dynamic_cast<juce::MP3AudioFormat*>(format), nullptr);
#endif
    }
    EXPECT_EQ(mp3Formats, 1);
    for (const char* extension : {".wav", ".aif", ".aiff", ".flac"})
        EXPECT_NE(formats.findFormatForFileExtension(extension), nullptr) << extension;

    // Sniffing the content (the bank's entries have no file name) also ends at our decoder.
    const auto mp3 = mp3Bytes(impactAt(1, 44100), 44100);
    // The stream refers to the encoded bytes without copying them, so mp3 has to outlive the
    // reader.
    std::unique_ptr<juce::AudioFormatReader> reader(
        formats.createReaderFor(std::make_unique<juce::MemoryInputStream>(mp3, false)));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->getFormatName(), "MP3 file");
    EXPECT_TRUE(reader->usesFloatingPointData);
}

// MPEG-1, MPEG-2 and MPEG-2.5 Layer III at every rate: the right rate and channels, the encoder's delay
// and padding trimmed so that the length and the impact's position match the original.
TEST(Mp3Decoding, EveryLayer3RateDecodesAtItsLengthWithTheImpactInPlace)
{
    const int rates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
    for (const int rate : rates)
        for (const int channels : {1, 2})
        {
            SCOPED_TRACE(std::to_string(rate) + " Hz, " + std::to_string(channels) + " channels");
            const auto original = impactAt(channels, rate);
            // Rates below 32000 Hz belong to MPEG-2 and MPEG-2.5 and are encoded at the lower
            // setting.
            auto reader = mp3Reader(mp3Bytes(original, rate, rate < 32000 ? 64 : 128));
            ASSERT_NE(reader, nullptr);
            EXPECT_EQ(reader->sampleRate, rate);
            EXPECT_EQ(reader->numChannels, static_cast<unsigned int>(channels));
            EXPECT_EQ(reader->lengthInSamples, original.getNumSamples());

            const auto decoded = decodeAll(*reader);
            // The tolerance is one millisecond in frames, 8 at 8000 Hz and 48 at 48000 Hz, because
            // lossy coding can move the loudest frame slightly.
            EXPECT_NEAR(loudestFrame(decoded), loudestFrame(original), rate / 1000.0);
            EXPECT_GT(peakOf(decoded), 0.4f);
        }
}

TEST(Mp3Decoding, ReadsFromAnyPositionAndOnSeveralThreadsAlike)
{
    const auto mp3 = mp3Bytes(impactAt(2, 44100, 2.0), 44100);
    auto reader = mp3Reader(mp3);
    ASSERT_NE(reader, nullptr);
    const auto whole = decodeAll(*reader);

    // Out of order: a late range first, then an early one, then past the end (silence).
    auto other = mp3Reader(mp3);
    // The order forces a jump forward, one back and one forward again on the same reader, so
    // leftover decoder state would show up as differing samples.
    for (const int start : {60000, 1000, 30000})
    {
        SCOPED_TRACE(start);
        juce::AudioBuffer<float> part(2, 4000);
        ASSERT_TRUE(other->read(&part, 0, 4000, start, true, true));
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 4000; i += 7)
                ASSERT_NEAR(part.getSample(ch, i), whole.getSample(ch, start + i), 1e-4f) << i;
    }
    // A new AudioBuffer is not cleared, so the zero peak shows that the read itself wrote the
    // silence.
    juce::AudioBuffer<float> beyond(2, 512);
    ASSERT_TRUE(other->read(&beyond, 0, 512, other->lengthInSamples + 10, true, true));
    EXPECT_EQ(peakOf(beyond), 0.0f);

    // All four buffers exist before the threads start, so the references they capture stay valid.
    // Each thread opens its own reader and shares only the encoded bytes, which nobody writes.
    std::vector<juce::AudioBuffer<float>> results(4);
    std::vector<std::thread> threads;
    for (auto& result : results)
        threads.emplace_back(
            [&mp3, &result]
            {
                // A failed open leaves the buffer empty, which the length check after the joins
                // reports.
                if (auto r = mp3Reader(mp3))
                {
                    result.setSize(2, static_cast<int>(r->lengthInSamples));
                    r->read(&result, 0, result.getNumSamples(), 0, true, true);
                }
            });
    for (auto& t : threads)
        t.join();
    for (const auto& result : results)
    {
        ASSERT_EQ(result.getNumSamples(), whole.getNumSamples());
        // These decodes all start at frame 0, like the reference, so the samples have to match bit
        // for bit.
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ(std::memcmp(result.getReadPointer(ch), whole.getReadPointer(ch),
                                  sizeof(float) * static_cast<size_t>(whole.getNumSamples())),
                      0);
    }
}

// What damaged or disguised files do: refused outright where they are not MP3 at all, otherwise decoded
// without fault and never longer than the frames that are really there.
TEST(Mp3Decoding, DamagedStreamsAreRefusedOrDecodedWithinTheirData)
{
    const auto original = impactAt(1, 44100, 1.0);
    const auto mp3 = mp3Bytes(original, 44100);
    const int frames = original.getNumSamples();
    // Every frame in the stream, delay and padding included: what a decoder without the info frame yields.
    const int everyFrame = 1152 * (frames / 1152 + 2);
    const auto wav = wavBytes(original, 44100.0);
    const auto text = juce::String::repeatedString("no audio here ", 200);
    const Bytes textBytes(text.toRawUTF8(), text.getNumBytesAsUTF8());

    const auto withId3 = [&](std::uint8_t sizeByte)
    {
        return edited(mp3,
                      [&](auto& b)
                      {
                          // The last size byte carries seven bits, so sizeByte must stay below
                          // 128. A value of 100 adds a 10-byte header and 100 zero bytes.
                          const unsigned char tag[10] = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, sizeByte};
                          b.insert(b.begin(), tag, tag + 10);
                          b.insert(b.begin() + 10, sizeByte, 0);
                      });
    };

    enum class Opens
    {
        no,
        yes,
        // Refusing and decoding are both acceptable for streams cut this short; the frame limit
        // applies if they open.
        either
    };
    struct Case
    {
        const char* what;
        Bytes bytes;
        Opens opens;
        juce::int64 maxFrames; // of the decoded Sample, when one is made
    };
    // The limits of the cut streams leave out frame 0, which carries the info tag and no audio.
    // Cutting 100 bytes into frame 5 leaves frames 1 to 4 whole, hence 4 * 1152 = 4608.
    const Case cases[] = {
        {"intact", mp3, Opens::yes, frames},
        {"behind an ID3v2 tag", withId3(100), Opens::yes, frames},
        {"an ID3v2 tag alone", Bytes(withId3(0).getData(), 10), Opens::no, 0},
        {"an ID3v2 tag claiming more than the file", edited(withId3(10), [](auto& b) { b[6] = 0x7f; }),
         Opens::no, 0},
        {"a WAV file", wav, Opens::no, 0},
        {"text", textBytes, Opens::no, 0},
        {"empty", Bytes(), Opens::no, 0},
        {"junk before the first frame", edited(mp3, [](auto& b) { b.insert(b.begin(), 7, 0x55); }), Opens::no,
         0},
        {"a Layer II header",
         edited(mp3, [](auto& b) { b[1] = static_cast<unsigned char>((b[1] & ~0x06) | 0x04); }), Opens::no,
         0},
        {"a reserved rate", edited(mp3, [](auto& b) { b[2] |= 0x0c; }), Opens::no, 0},
        {"the second header broken", edited(mp3, [](auto& b) { b[frameOffset(b, 1)] = 0; }), Opens::no, 0},
        {"cut after two frames", edited(mp3, [](auto& b) { b.resize(frameOffset(b, 2)); }), Opens::either,
         1152},
        {"cut inside a frame", edited(mp3, [](auto& b) { b.resize(frameOffset(b, 5) + 100); }), Opens::either,
         4 * 1152},
        {"cut in half", edited(mp3, [](auto& b) { b.resize(b.size() / 2); }), Opens::yes, frames / 2 + 1152},
        {"an info frame claiming 2^31 frames",
         edited(mp3,
                [](auto& b)
                {
                    const auto tag =
                        std::search(b.begin(), b.begin() + 200, std::begin("Info"), std::end("Info") - 1);
                    // The tag's four letters and four flag bytes come before the frame count,
                    // which is stored with its highest byte first.
                    const auto at = static_cast<size_t>(tag - b.begin()) + 8;
                    b[at] = 0x7f, b[at + 1] = 0xff, b[at + 2] = 0xff, b[at + 3] = 0xff;
                }),
         Opens::yes, everyFrame},
        {"flipped bits in the audio",
         edited(mp3,
                [](auto& b)
                {
                    // Starting at frame 3 keeps the headers needed for opening intact. The step of
                    // 37 is odd, so the flipped bit moves through all eight positions.
                    for (size_t i = frameOffset(b, 3); i < b.size(); i += 37)
                        b[i] ^= static_cast<unsigned char>(1 << (i % 8));
                }),
         Opens::yes, frames + 1152},
        {"garbage frames in the middle",
         edited(mp3,
                [](auto& b)
                {
                    Noise noise(5);
                    std::vector<unsigned char> junk(3000);
                    // A false frame start is planted at every 417th byte, the length of an
                    // unpadded 128 kbps frame. In 3000 bytes that makes eight, at 0 to 2919, and
                    // the limit allows eight extra frames for them.
                    for (size_t i = 0; i < junk.size(); ++i)
                        junk[i] = i % 417 == 0   ? 0xff
                                  : i % 417 == 1 ? 0xfb
                                                 : static_cast<unsigned char>(128 + 127 * noise());
                    b.insert(b.begin() + static_cast<std::ptrdiff_t>(frameOffset(b, 10)), junk.begin(),
                             junk.end());
                }),
         Opens::yes, frames + 8 * 1152},
        {"a later frame switching to 48 kHz and stereo",
         edited(mp3,
                [](auto& b)
                {
                    const auto at = frameOffset(b, 12);
                    // The two rate bits become 01, which means 48000 Hz in MPEG-1. The sample must
                    // still report the 44100 Hz of the first frames.
                    b[at + 2] = static_cast<unsigned char>((b[at + 2] & ~0x0c) | 0x04);
                    // Clearing the top two bits sets the channel mode to plain stereo in a stream
                    // that began as mono.
                    b[at + 3] &= 0x3f;
                }),
         Opens::yes, frames + 1152},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto reader = mp3Reader(c.bytes);
        if (c.opens != Opens::either)
        {
            ASSERT_EQ(reader != nullptr, c.opens == Opens::yes);
        }
        if (reader == nullptr)
            continue;
        // An opened reader does not guarantee a sample: makeSample may still throw, and the
        // message must then be exactly the name it was given.
        try
        {
            const auto sample = makeSample(std::move(reader), "damaged.mp3", false, true);
            EXPECT_LE(sample->audio.getNumSamples(), c.maxFrames);
            EXPECT_EQ(sample->sampleRate, 44100.0);
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ(e.what(), "damaged.mp3");
        }
    }
}
