/*
 * Tests importRecordings on files in a temporary folder. Helpers synthesise recordings with a
 * known number of impacts and encode them as WAV, AIFF, FLAC or MP3 images, some of them cut short
 * or given headers that claim more audio than they hold. The fixture writes these images out, and
 * the tests hand the paths to the import. They then check both halves of its result: the samples,
 * with their names, order and levels, and the skipped files with their reasons. Several tests also
 * bound how many frames a file may decode to, so that a false claim cannot cost memory.
 */
#include "tests/sources/SourcesTestSupport.h"

#include "audio/sources/RecordingImport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>

using namespace clop;
using namespace clop::sourcetest;

namespace
{
constexpr double rate = 48000.0;

// Lays impacts 0.6 s apart on silence, the first at 0.3 s, so that a splitter finds a clear gap
// between neighbours. Three footfalls at 48 kHz give 2.3 s of audio with impacts at 0.3, 0.9 and
// 1.5 s.
juce::AudioBuffer<float> footfalls(int count, int channels = 1, float peak = 0.4f, double sampleRate = rate)
{
    auto audio = makeAudio(channels, static_cast<int>((0.5 + 0.6 * count) * sampleRate),
                           [](int, int) { return 0.0f; });
    // The second impact gets half the peak of the others, so a test can tell whether relative
    // levels survive the import.
    for (int k = 0; k < count; ++k)
        addImpact(audio, static_cast<int>((0.3 + 0.6 * k) * sampleRate), k == 1 ? peak / 2 : peak, sampleRate,
                  0.015, static_cast<std::uint32_t>(k + 1));
    return audio;
}

std::vector<juce::String> namesOf(const SampleList& samples)
{
    std::vector<juce::String> names;
    for (const auto& s : samples)
        names.push_back(s->name);
    return names;
}

// A bare 44-byte WAV header whose data chunk claims 120 s of 384 kHz 16-bit stereo and holds nothing.
Bytes lyingWavHeader()
{
    // Two channels of two bytes make 4 bytes a frame, so the claim is 184,320,000 bytes, which
    // still fits a signed 32-bit int.
    constexpr std::uint32_t claimed = 120u * 384000u * 4u;
    juce::MemoryOutputStream out;
    out.write("RIFF", 4);
    // The RIFF size counts what follows its first eight bytes: 4 for WAVE, 24 for the format
    // chunk, 8 for the data chunk's header, then the claimed data. JUCE's writeInt and writeShort
    // store little-endian, as RIFF needs.
    out.writeInt(static_cast<int>(36 + claimed));
    out.write("WAVEfmt ", 8);
    out.writeInt(16);
    out.writeShort(1); // PCM
    out.writeShort(2);
    out.writeInt(384000);
    out.writeInt(384000 * 4);
    out.writeShort(4);
    out.writeShort(16);
    out.write("data", 4);
    out.writeInt(static_cast<int>(claimed));
    return out.getMemoryBlock();
}

// A FLAC image whose stream info claims two minutes while its frames hold a fraction of a second.
Bytes lyingFlac(const juce::AudioBuffer<float>& audio)
{
    auto flac = flacBytes(audio, rate, 16);
    // The pointer reaches into the block itself, so the edits below change the image that is
    // returned.
    auto* b = static_cast<unsigned char*>(flac.getData());
    constexpr std::uint32_t claimed = 120u * 48000u; // total samples: the low 36 bits of bytes 21 ... 25
    // Only the low four bits of this byte belong to the sample count; the upper four are part of
    // the sample width and must stay as encoded.
    b[21] &= 0xf0;
    // Stores the low 32 bits with the highest byte first: 5,760,000 is 0x0057e400, so bytes 22 to
    // 25 become 00 57 e4 00.
    for (int k = 0; k < 4; ++k)
        b[22 + k] = static_cast<unsigned char>((claimed >> (24 - 8 * k)) & 0xff);
    return flac;
}

// Puts one value into the middle sample of the first channel. The buffer is taken by value, so the
// caller's take stays unchanged and can serve several cases.
juce::AudioBuffer<float> withValue(juce::AudioBuffer<float> audio, float value)
{
    audio.setSample(0, audio.getNumSamples() / 2, value);
    return audio;
}

struct RecordingImport : ::testing::Test
{
    // No test here creates this bank file, so the imports have to work without a bank's recordings
    // behind them.
    RecordingImport() : bank(temp.folder.getChildFile("no-bank.bin"), {}) {}

    // Returns the full path because the import refuses relative ones with notAbsolutePath.
    juce::String write(const juce::String& name, const Bytes& bytes)
    {
        return temp.write(name, bytes).getFullPathName();
    }

    // Must stay declared before the bank: members are initialised in declaration order, and the
    // bank's constructor argument is taken from this folder.
    TempFolder temp;
    SoundBank bank;
};
} // namespace

TEST_F(RecordingImport, SplitAndOneHitPerFile)
{
    const auto take = write("gallop take 3.wav", wavBytes(footfalls(3, 2), rate));
    // The audio is built for 48 kHz but labelled 44.1 kHz, so the rate checked at the end can only
    // have come from the file.
    const auto single = write("one.aiff", aiffBytes(footfalls(1), 44100.0));

    const auto split = importRecordings(bank, {take, single}, ImportMode::split, false);
    EXPECT_TRUE(split.skipped.empty());
    // Pieces are numbered from 1 only when a file yields several; a file with a single hit keeps
    // its plain name. The samples follow the order of the paths.
    EXPECT_EQ(namesOf(split.samples),
              (std::vector<juce::String>{"gallop take 3.wav #1", "gallop take 3.wav #2",
                                         "gallop take 3.wav #3", "one.aiff"}));

    const auto whole = importRecordings(bank, {take, single}, ImportMode::oneHitPerFile, false);
    // An assertion rather than an expectation, because the checks below index the first two
    // samples.
    ASSERT_EQ(namesOf(whole.samples), (std::vector<juce::String>{"gallop take 3.wav", "one.aiff"}));
    for (const auto& s : whole.samples)
    {
        EXPECT_FALSE(s->builtIn);
        EXPECT_TRUE(s->features.isObject());
    }
    EXPECT_EQ(whole.samples[0]->audio.getNumChannels(), 2);
    EXPECT_EQ(whole.samples[1]->sampleRate, 44100.0);
}

TEST_F(RecordingImport, NormalisationHappensBeforeSplittingSoPiecesKeepTheirRelativeLevels)
{
    // Written with 32 bits, since the rounding of a 16-bit file, about 3e-5 a step, would exceed
    // the tolerance of 1e-6 used below.
    const auto take = write("take.wav", wavBytes(footfalls(3, 1, 0.4f), rate, 32));
    const auto result = importRecordings(bank, {take}, ImportMode::split, true);
    ASSERT_EQ(result.samples.size(), 3u);
    // The whole take gets one gain: its loudest peak of 0.4 is raised to 0.89125, about 2.23
    // times, which takes the second impact from 0.2 to 0.4456. Were each piece normalised by
    // itself, all three would end at 0.89125.
    EXPECT_NEAR(peakOf(result.samples[0]->audio), 0.89125f, 1e-6);
    EXPECT_NEAR(peakOf(result.samples[1]->audio), 0.89125f / 2, 1e-6);
    EXPECT_NEAR(peakOf(result.samples[2]->audio), 0.89125f, 1e-6);
}

TEST_F(RecordingImport, SizeLimitIsCheckedOnDiskBeforeDecoding)
{
    // A valid WAV followed by zeros outside its RIFF chunk, so the file decodes whatever its size.
    const auto wav = wavBytes(footfalls(1), rate);
    const auto exact = write("exact.wav", wav);
    const auto over = write("over.wav", wav);
    // Growing a file with resize_file fills it with zeros. The limit is inclusive: a file of
    // exactly the maximum size is imported, and one byte more is refused as tooLarge.
    std::filesystem::resize_file(exact.toStdString(), static_cast<std::uintmax_t>(maxRecordingFileBytes));
    std::filesystem::resize_file(over.toStdString(), static_cast<std::uintmax_t>(maxRecordingFileBytes + 1));

    const auto result = importRecordings(bank, {exact, over}, ImportMode::oneHitPerFile, false);
    EXPECT_EQ(namesOf(result.samples), (std::vector<juce::String>{"exact.wav"}));
    ASSERT_EQ(result.skippedCount(), 1);
    EXPECT_EQ(result.skipped[0].path, over);
    EXPECT_EQ(result.skipped[0].reason, ImportSkip::tooLarge);
}

TEST_F(RecordingImport, BadFilesAreSkippedAndCountedWhileGoodOnesAreKeptInOrder)
{
    const auto good = footfalls(2);
    const auto wav = wavBytes(good, rate);

    Bytes empty;
    Bytes random;
    Noise noise(4);
    for (int i = 0; i < 20000; ++i)
    {
        // Maps a noise value around zero onto a byte around the middle of the range; a value of 0
        // gives 127.
        const auto byte = static_cast<unsigned char>((noise() + 1.0f) * 127.0f);
        random.append(&byte, 1);
    }
    Bytes headerOnly(wav.getData(), 30); // cut inside the format chunk
    auto eightyBytes = juce::String::repeatedString("not audio ", 8);

    // Of these 22 paths only a.wav, b.flac and c.mp3 are to be imported, with two footfalls each.
    // Intact audio under the wrong extension counts as undecodable too. The last check picks
    // paths[1] and paths[2] by position, so new entries belong after those.
    const juce::StringArray paths{
        write("a.wav", wav),
        write("empty.wav", empty),
        write("random.wav", random),
        write("random.mp3", random),
        write("header.wav", headerOnly),
        write("no channels.wav", patchWavFormat(wav, 0, 48000)),
        // Frames wider than the readers' work buffer used to make them loop for ever.
        write("3000 channels.wav", patchWavFormat(wav, 3000, 48000)),
        write("3000 channels.aiff", patchAiffComm(aiffBytes(good, rate), 3000, 16)),
        write("negative width.aiff", patchAiffComm(aiffBytes(good, rate), 1, 0xfff8)),
        write("absurd rate.wav", patchWavFormat(wav, 1, 2000000000)),
        write("zero rate.wav", patchWavFormat(wav, 1, 0)),
        write("low rate.wav", patchWavFormat(wav, 1, 999)),
        write("notes.txt", Bytes(eightyBytes.toRawUTF8(), eightyBytes.getNumBytesAsUTF8())),
        write("wav named.flac", wav),
        write("wav named.mp3", wav),
        write("mp3 named.wav", mp3Bytes(good, 44100)),
        write("b.flac", flacBytes(good, rate, 24)),
        temp.folder.getChildFile("missing.wav").getFullPathName(),
        temp.folder.getFullPathName(),
        "relative/path.wav",
        "",
        write("c.mp3", mp3Bytes(good, 44100)),
    };

    const auto result = importRecordings(bank, paths, ImportMode::split, false);
    EXPECT_EQ(namesOf(result.samples), (std::vector<juce::String>{"a.wav #1", "a.wav #2", "b.flac #1",
                                                                  "b.flac #2", "c.mp3 #1", "c.mp3 #2"}));
    // Every other file is skipped, in order; what is no file at all is refused before anything is opened.
    std::vector<std::pair<juce::String, ImportSkip>> expected;
    // Derives the expected list from the same paths, so that a new bad file needs an entry here
    // only if its reason differs from undecodable. The order is part of the comparison.
    for (const auto& path : paths)
    {
        // A string without a slash comes back whole, so the empty path gives an empty name and
        // still reaches the list.
        const auto name = path.fromLastOccurrenceOf("/", false, false);
        if (name == "a.wav" || name == "b.flac" || name == "c.mp3")
            continue;
        // (Writing no bytes leaves no file, so empty.wav is absent like missing.wav.)
        const bool noFile =
            name == "missing.wav" || name == "empty.wav" || path == temp.folder.getFullPathName();
        // The test for an absolute path comes first because it settles the relative and the empty
        // path whatever their names are. The missing file, the empty one and the folder are then
        // notRegularFile.
        const auto reason = !path.startsWith("/") ? ImportSkip::notAbsolutePath
                            : noFile              ? ImportSkip::notRegularFile
                                                  : ImportSkip::undecodable;
        expected.emplace_back(path, reason);
    }
    std::vector<std::pair<juce::String, ImportSkip>> skipped;
    for (const auto& file : result.skipped)
        skipped.emplace_back(file.path, file.reason);
    EXPECT_EQ(skipped, expected);

    // Nothing usable: no samples, every file counted.
    const auto none = importRecordings(bank, {paths[1], paths[2]}, ImportMode::oneHitPerFile, true);
    EXPECT_TRUE(none.samples.empty());
    EXPECT_EQ(none.skippedCount(), 2);
}

TEST_F(RecordingImport, TruncatedAudioDataDecodesWhatIsThere)
{
    // Cut in the middle of the audio data: the decoder pads the missing frames with silence.
    const auto wav = wavBytes(footfalls(2), rate);
    // Two footfalls last 1.7 s, so half the file ends near 0.85 s, just before the second impact
    // at 0.9 s. One hit is left, which is why the sample's name carries no number.
    const auto path = write("cut.wav", Bytes(wav.getData(), wav.getSize() / 2));
    const auto result = importRecordings(bank, {path}, ImportMode::split, false);
    EXPECT_TRUE(result.skipped.empty());
    EXPECT_EQ(namesOf(result.samples), (std::vector<juce::String>{"cut.wav"}));
}

TEST_F(RecordingImport, FifosAndDevicesAreSkippedWithoutBlocking)
{
    const auto good = write("good.wav", wavBytes(footfalls(1), rate));
    const auto fifo = temp.folder.getChildFile("take.wav").getFullPathName();
    // Creating the FIFO is asserted because without it the path would be refused as missing, and
    // the test would pass without trying a FIFO.
    ASSERT_EQ(::mkfifo(fifo.toRawUTF8(), 0600), 0);
    const auto linkToFifo = temp.folder.getChildFile("link to fifo.wav").getFullPathName();
    const auto linkToGood = temp.folder.getChildFile("link to good.wav").getFullPathName();
    std::filesystem::create_symlink(fifo.toStdString(), linkToFifo.toStdString());
    std::filesystem::create_symlink(good.toStdString(), linkToGood.toStdString());

    struct Case
    {
        juce::String path;
        bool imported;
    };
    // Links are judged by what they point to: the one to the FIFO is refused and the one to the
    // WAV is imported.
    const Case cases[] = {{fifo, false},        {linkToFifo, false}, {"/dev/zero", false},
                          {"/dev/null", false}, {linkToGood, true},  {good, true}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path.toStdString());
        // The import runs on its own thread so that this one can give up waiting. Each path gets
        // its own import, so a blocked one is named by the trace.
        auto import =
            std::async(std::launch::async,
                       [&] { return importRecordings(bank, {c.path}, ImportMode::oneHitPerFile, false); });
        if (import.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
        {
            // Release a reader stuck on the FIFO so that the test fails instead of hanging.
            const int fd = ::open(fifo.toRawUTF8(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
            ADD_FAILURE() << "the import blocked";
        }
        const auto result = import.get();
        EXPECT_EQ(result.samples.size(), c.imported ? 1u : 0u);
        EXPECT_EQ(result.skippedCount(), c.imported ? 0 : 1);
        for (const auto& skipped : result.skipped)
            EXPECT_EQ(skipped.reason, ImportSkip::notRegularFile);
    }
}

// Metadata is never read: chunks whose counts lie, or whose sizes claim about 2 GB, cost nothing, wherever
// they stand. A lying size before the audio data hides the data, so that file is refused.
TEST_F(RecordingImport, MetadataChunksAreSteppedOverUnread)
{
    const auto take = footfalls(1, 2);
    struct Case
    {
        juce::String name;
        Bytes bytes;
        bool imported;
    };
    std::vector<Case> cases;
    for (const bool aiff : {false, true})
    {
        const auto image = aiff ? aiffBytes(take, rate, 16) : wavBytes(take, rate, 16);
        const juce::String ext = aiff ? ".aiff" : ".wav";
        // Holds the chunks with false counts, which must be harmless on either side of the audio
        // data.
        const auto lyingCounts = lyingMetadata(aiff, false);
        cases.push_back({"counts before the data" + ext, withChunks(image, lyingCounts, {}), true});
        cases.push_back({"counts after the data" + ext, withChunks(image, {}, lyingCounts), true});
        int n = 0;
        // The chunks with false sizes are tried one at a time, so that each proves its own effect.
        // Behind the audio data they do no harm; in front of it they make the file unusable.
        for (const auto& lying : lyingMetadata(aiff, true))
        {
            const auto number = juce::String(++n);
            cases.push_back(
                {"size " + number + " after the data" + ext, withChunks(image, {}, {lying}), true});
            cases.push_back(
                {"size " + number + " before the data" + ext, withChunks(image, {lying}, {}), false});
        }
        // Cut inside the audio data, behind the metadata: what is there is imported.
        const auto cut = withChunks(image, lyingCounts, {});
        // A 16-bit stereo frame takes 4 bytes, so dropping one byte per frame removes a quarter of
        // the audio data.
        cases.push_back(
            {"cut" + ext, Bytes(cut.getData(), cut.getSize() - (size_t)take.getNumSamples()), true});
    }
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto result =
            importRecordings(bank, {write(c.name, c.bytes)}, ImportMode::oneHitPerFile, false);
        ASSERT_EQ(result.samples.size(), c.imported ? 1u : 0u);
        if (c.imported)
        {
            // The bounds hold for whole and cut files alike: never more frames than were written,
            // and more than half of them, since the cut leaves about three quarters.
            EXPECT_LE(result.samples[0]->audio.getNumSamples(), take.getNumSamples());
            EXPECT_GT(result.samples[0]->audio.getNumSamples(), take.getNumSamples() / 2);
            EXPECT_EQ(result.samples[0]->audio.getNumChannels(), 2);
        }
    }
}

// A header cannot make a file decode to more than its data holds, and float data that no recording
// carries (beyond +-1e4, as well as NaN) is refused.
TEST_F(RecordingImport, LyingHeadersAreBoundedByTheirDataAndAbsurdFloatsAreRefused)
{
    const auto take = footfalls(1);
    const auto aiff = aiffBytes(take, rate);
    struct Case
    {
        const char* name;
        Bytes bytes;
        bool imported;
        int maxFrames;
    };
    // For imported files the last value is an upper bound on frames, not an exact length. The AIFF
    // cut to 64 bytes could hold 32 mono 16-bit frames even if all of it were audio, and the FLAC
    // bound grows with the size of the file instead of its claim. The values around 1e4 show that
    // the limit is inclusive: -10000 passes and 10001 does not, while 2.5, though beyond full
    // scale, is kept.
    const Case cases[] = {
        // No audio data at all behind the claim of two minutes.
        {"header only.wav", lyingWavHeader(), false, 0},
        // 40 bytes of data hold 10 stereo 16-bit frames; the rest of the claim is not there.
        {"header and a little data.wav",
         []
         {
             auto b = lyingWavHeader();
             b.append(Bytes(40, true).getData(), 40);
             return b;
         }(),
         true, 10},
        {"cut after its header.aiff", Bytes(aiff.getData(), 64), true, 32}, // mono 16-bit
        {"short frames, long claim.flac", lyingFlac(take), true,
         64 * static_cast<int>(lyingFlac(take).getSize()) + 65536},
        {"3e38.wav", wavBytes(withValue(take, 3e38f), rate, 32), false, 0},
        {"-3e38.wav", wavBytes(withValue(take, -3e38f), rate, 32), false, 0},
        {"10001.wav", wavBytes(withValue(take, 10001.0f), rate, 32), false, 0},
        {"nan.wav", wavBytes(withValue(take, std::numeric_limits<float>::quiet_NaN()), rate, 32), false, 0},
        {"10000.wav", wavBytes(withValue(take, -1.0e4f), rate, 32), true, take.getNumSamples()},
        {"2.5.wav", wavBytes(withValue(take, 2.5f), rate, 32), true, take.getNumSamples()},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto result =
            importRecordings(bank, {write(c.name, c.bytes)}, ImportMode::oneHitPerFile, false);
        // Must be an assertion, since the frame check below reads the first sample.
        ASSERT_EQ(result.samples.size(), c.imported ? 1u : 0u);
        if (c.imported)
        {
            EXPECT_LE(result.samples[0]->audio.getNumSamples(), c.maxFrames);
        }
    }

    // Twenty lying headers used to claim over 7 GB between them; what they hold fits in a few kilobytes.
    juce::StringArray paths;
    for (int i = 0; i < 20; ++i)
        paths.add(write("lying " + juce::String(i) + ".wav", lyingWavHeader()));
    const auto result = importRecordings(bank, paths, ImportMode::split, false);
    // Adds up the memory of the decoded floats, the cost that the false claims would otherwise
    // drive up.
    size_t bytes = 0;
    for (const auto& sample : result.samples)
        bytes += sizeof(float) *
                 static_cast<size_t>(sample->audio.getNumChannels() * sample->audio.getNumSamples());
    // Each file ends up either as one sample or as one skipped entry, so the two counts add up to
    // the number of paths.
    EXPECT_EQ(result.samples.size() + result.skipped.size(), 20u);
    // Each file is 44 bytes long, and 16-bit samples double in size as floats, so even if the
    // headers themselves were taken for audio the total could not pass 1760 bytes.
    EXPECT_LE(bytes, 20u * 44u * 2u);
}
