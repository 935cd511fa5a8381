/*
 * Builds small bank images with TestBank, writes them to a temporary folder and checks what
 * SoundBank decodes from them. A bank is one block of bytes plus directory rows giving each
 * entry's name, offset and size; the file is read at construction, and decoding works from that
 * image. Hoof samples come through loadSurfaceSamples and selectSurfaceSamples, whereas
 * ensureSaddleBank fills the saddle recordings and slices kept in the bank object. Failures are
 * compared by exception text, which is the entry's own name for undecodable data and "sounds.bin"
 * for a row that does not fit the image.
 */
#include "tests/sources/SourcesTestSupport.h"

#include "audio/sources/SoundBank.h"
#include "audio/sources/SurfaceSelection.h"
#include "settings/ParameterLists.h"

#include <gtest/gtest.h>

#include <thread>

using namespace clop;
using namespace clop::sourcetest;

namespace
{
constexpr double rate = 48000.0;

// Saddle-like movement: quiet noise with regular 40 ms bursts.
juce::AudioBuffer<float> saddleTake(double seconds, double period, int channels = 2)
{
    Noise noise(5);
    auto audio =
        makeAudio(channels, static_cast<int>(seconds * rate), [&](int, int) { return 0.01f * noise(); });
    // The 0.05 s margin keeps each 1920-frame (40 ms) burst inside the buffer, since setSample is
    // given no other bounds check. With 3 s and a period of 1 s, bursts start at 0.3, 1.3 and 2.3
    // s.
    for (double t = 0.3; t + 0.05 < seconds; t += period)
        for (int i = 0; i < 1920; ++i)
            for (int ch = 0; ch < channels; ++ch)
                audio.setSample(ch, static_cast<int>(t * rate) + i, 0.5f * noise());
    return audio;
}

// The shipped layout with the two saddle recordings as MP3, as in the real bank.
struct FullBank
{
    explicit FullBank(const Bytes& general, const Bytes& walk)
    {
        // The hoof entries must go in first: 7 surfaces of 16 and 2 of 15 make 142 rows, so the
        // saddle recordings land at indices 142 and 143, and later tests rely on that.
        bank.addSurfaces();
        bank.add("saddle_movement/saddle_movement.mp3", general);
        bank.add("saddle_movement/saddle_walk_movement.mp3", walk);
        file = bank.writeTo(temp);
    }

    // The general take has bursts every 0.4 s and the walk take every 0.7 s, so their slices can
    // be told apart.
    FullBank() : FullBank(mp3Bytes(saddleTake(6.0, 0.4), 48000), mp3Bytes(saddleTake(8.0, 0.7), 48000)) {}

    TempFolder temp;
    TestBank bank;
    // Lies inside temp, so the FullBank has to stay alive while a test still uses the path.
    juce::File file;
};

std::vector<juce::String> namesOf(const SampleList& samples)
{
    std::vector<juce::String> names;
    for (const auto& s : samples)
        names.push_back(s->name);
    return names;
}

// Turns a runtime_error into its text so that failures can be compared as strings. Other exception
// types pass through and fail the test.
std::string errorOf(const std::function<void()>& fn)
{
    try
    {
        fn();
    }
    catch (const std::runtime_error& e)
    {
        return e.what();
    }
    // Returned when nothing was thrown, so a missing error shows up as a readable mismatch.
    return "(no error)";
}

// Stands for a user's recording: ten silent frames, with builtIn left at its default, unlike
// samples from the bank.
SamplePtr imported(const juce::String& name)
{
    auto s = std::make_shared<Sample>();
    s->name = name;
    s->audio.setSize(1, 10);
    s->audio.clear();
    return s;
}
} // namespace

TEST(SoundBank, EverySurfaceYieldsItsSamplesInDirectoryOrder)
{
    const FullBank full;
    const SoundBank bank(full.file, full.bank.directory());
    // The whole file is held in memory, not just the parts the directory names.
    ASSERT_EQ(bank.bankData.getSize(), full.bank.data.getSize());

    for (int surface = 0; surface < 9; ++surface)
    {
        const std::string folder = surfaceNames[static_cast<size_t>(surface)];
        SCOPED_TRACE(folder);
        const auto samples = bank.loadSurfaceSamples(surface, false);
        const size_t count = folder == "mud" || folder == "sand" ? 15 : 16;
        ASSERT_EQ(samples.size(), count);

        std::vector<juce::String> expected;
        // The directory is in text order, where "(10)" sorts before "(2)". For the surfaces with
        // 15 samples the condition below drops number 16.
        for (const int n : {1, 10, 11, 12, 13, 14, 15, 16, 2, 3, 4, 5, 6, 7, 8, 9})
            if (static_cast<size_t>(n) <= count)
                expected.push_back(juce::String("hoof_") + folder + " (" + juce::String(n) + ").wav");
        EXPECT_EQ(namesOf(samples), expected);

        for (const auto& s : samples)
        {
            EXPECT_TRUE(s->builtIn);
            EXPECT_TRUE(s->features.isObject());
            EXPECT_EQ(s->audio.getNumChannels(), 1); // mono entries stay mono
            // Onsets are reported in steps of about 2 ms, so the tolerance is one step plus a
            // little.
            EXPECT_NEAR(s->onset, 0.01, 0.0021);
        }
    }

    // A surface index outside 0 to 8 gives an empty list instead of an exception.
    EXPECT_TRUE(bank.loadSurfaceSamples(9, false).empty());
    EXPECT_TRUE(bank.loadSurfaceSamples(-1, false).empty());
}

TEST(SoundBank, NormalisedSurfaceSamplesPeakAtMinusOneDecibelOrTheCapWithUnchangedFeatures)
{
    const FullBank full;
    const SoundBank bank(full.file, full.bank.directory());
    const auto plain = bank.loadSurfaceSamples(2, false);
    const auto normalised = bank.loadSurfaceSamples(2, true);
    ASSERT_EQ(plain.size(), normalised.size());

    int capped = 0;
    for (size_t i = 0; i < plain.size(); ++i)
    {
        const float peak = peakOf(plain[i]->audio);
        const float expected = std::min(0.89125f, 4.0f * peak);
        // Counts entries whose peak is below about 0.223, where even a fourfold boost falls short
        // of the target.
        capped += expected < 0.89125f ? 1 : 0;
        EXPECT_NEAR(peakOf(normalised[i]->audio), expected, 1e-5);
        EXPECT_EQ(plain[i]->onset, normalised[i]->onset);
        EXPECT_EQ(juce::JSON::toString(plain[i]->features), juce::JSON::toString(normalised[i]->features));
    }
    EXPECT_GT(capped, 0); // the fixture holds quiet entries that hit the +12 dB cap
}

TEST(SoundBank, MissingBankFileFailsEveryDecodeWithSoundsBin)
{
    const FullBank full;
    // Construction succeeds without the file; the error appears only when something is decoded.
    SoundBank bank(full.temp.folder.getChildFile("absent.bin"), full.bank.directory());
    EXPECT_EQ(bank.bankData.getSize(), 0u);
    EXPECT_EQ(errorOf([&] { bank.loadSurfaceSamples(0, false); }), "sounds.bin");
    EXPECT_EQ(errorOf([&] { bank.ensureSaddleBank(); }), "sounds.bin");
    // The failed load must not leave a half-filled slot behind.
    EXPECT_EQ(bank.saddleRecording[0], nullptr);

    // A folder where the file should be, or an empty file, reads as missing too.
    SoundBank folderBank(full.temp.folder, full.bank.directory());
    EXPECT_EQ(folderBank.bankData.getSize(), 0u);
    const auto emptyFile = full.temp.folder.getChildFile("empty.bin");
    ASSERT_TRUE(emptyFile.create().wasOk());
    SoundBank emptyBank(emptyFile, full.bank.directory());
    EXPECT_EQ(emptyBank.bankData.getSize(), 0u);
    EXPECT_EQ(errorOf([&] { emptyBank.loadSurfaceSamples(0, false); }), "sounds.bin");
}

// The bank is read once: a file replaced on disk while the bank is in use changes nothing until the next
// start.
TEST(SoundBank, ABankFileReplacedOnDiskKeepsTheImageItWasBuiltFrom)
{
    const FullBank full;
    const SoundBank bank(full.file, full.bank.directory());
    const auto before = bank.loadSurfaceSamples(2, false);

    TestBank other;
    // Built at 44.1 kHz, so a read from the replaced file would show up as a changed sample rate.
    other.addSurfaces(44100.0);
    ASSERT_TRUE(full.file.replaceWithData(other.data.getData(), other.data.getSize()));

    const auto after = bank.loadSurfaceSamples(2, false);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i)
    {
        EXPECT_EQ(after[i]->sampleRate, before[i]->sampleRate);
        EXPECT_EQ(peakOf(after[i]->audio), peakOf(before[i]->audio));
    }
    EXPECT_EQ(bank.bankData.getSize(), full.bank.data.getSize());
}

TEST(SoundBank, BadRowsFailWithTheirOwnTextsAndAbortTheSurface)
{
    TempFolder temp;
    TestBank test;
    auto click = makeAudio(1, 960, [](int, int i) { return i == 100 ? 0.5f : 0.0f; });
    test.add("hoof_samples/dirt/hoof_dirt (1).wav", wavBytes(click, rate));
    // 500 zero bytes form a row that fits the bank but that no decoder recognises.
    Bytes junk;
    junk.setSize(500, true);
    test.add("hoof_samples/dirt/hoof_dirt (10).wav", junk);
    test.add("hoof_samples/grass/hoof_grass (1).wav", wavBytes(click, rate));
    const auto file = test.writeTo(temp);

    // A row reaching one byte past the end, and rows with negative fields.
    std::vector<BankEntry> rows(test.rows.begin(), test.rows.end());
    // rows[2] is the last entry written, so one extra byte reaches past the end of the image.
    rows.push_back({"hoof_samples/snow/hoof_snow (1).wav", test.rows[2].offset, test.rows[2].size + 1});
    rows.push_back({"hoof_samples/stone/hoof_stone (1).wav", -1, 10});
    rows.push_back({"hoof_samples/water/hoof_water (1).wav", 0, -1});
    const SoundBank bank(file, rows);

    // The sample's name is the last part of the entry's path, and decoding errors use the same
    // short name.
    EXPECT_EQ(bank.loadBankEntry(rows[0], false, true)->name, "hoof_dirt (1).wav");
    EXPECT_EQ(errorOf([&] { bank.loadBankEntry(rows[1], false, true); }), "hoof_dirt (10).wav");
    // The first dirt row decodes, yet the bad second row makes the whole surface fail instead of
    // giving a shorter list.
    EXPECT_EQ(errorOf([&] { bank.loadSurfaceSamples(0, false); }), "hoof_dirt (10).wav");
    EXPECT_EQ(bank.loadSurfaceSamples(1, false).size(), 1u);
    // Surfaces 5, 6 and 7 are snow, stone and water, matching the three rows with impossible
    // ranges. They report the bank itself, because the range is wrong rather than the audio.
    EXPECT_EQ(errorOf([&] { bank.loadSurfaceSamples(5, false); }), "sounds.bin");
    EXPECT_EQ(errorOf([&] { bank.loadSurfaceSamples(6, false); }), "sounds.bin");
    EXPECT_EQ(errorOf([&] { bank.loadSurfaceSamples(7, false); }), "sounds.bin");

    // A row ending exactly at the end is fine.
    const BankEntry last{"hoof_samples/grass/hoof_grass (1).wav", test.rows[2].offset, test.rows[2].size};
    EXPECT_NO_THROW(bank.loadBankEntry(last, false, false));
}

TEST(SoundBank, SurfaceRowsMatchTheirFolderExactlyInTableOrder)
{
    TempFolder temp;
    TestBank test;
    const auto click = wavBytes(makeAudio(1, 960, [](int, int i) { return i == 100 ? 0.5f : 0.0f; }), rate);
    for (const char* name : {"hoof_samples/dirt/hoof_dirt (9).wav", "hoof_samples/Dirt/hoof_dirt (2).wav",
                             "hoof_samples/dirty/hoof_dirt (3).wav", "hoof_samples/grass/hoof_grass (1).wav",
                             "hoof_samples/dirt/hoof_dirt (1).wav", "xhoof_samples/dirt/hoof_dirt (5).wav",
                             "hoof_samples/dirt", "hoof_samples/dirt/sub/take.wav"})
        test.add(name, click);
    // Of these eight names only three belong to dirt. A different case, a longer folder name, a
    // prefix before the path and a name without a trailing slash all miss, while a subfolder still
    // counts. Table order is kept, so (9) comes before (1).
    const SoundBank bank(test.writeTo(temp), test.directory());

    EXPECT_EQ(namesOf(bank.loadSurfaceSamples(0, false)),
              (std::vector<juce::String>{"hoof_dirt (9).wav", "hoof_dirt (1).wav", "take.wav"}));
}

TEST(SoundBank, SurfaceSelectionKeepsImportedSamplesAndChangesNothingOnFailure)
{
    const FullBank full;
    const SoundBank bank(full.file, full.bank.directory());

    auto current = bank.loadSurfaceSamples(0, false);
    const auto a = imported("take a.wav");
    const auto b = imported("take b.wav #2");
    // One import sits among the built-in samples and one at the end, so keeping only the tail of
    // the list would lose the first.
    current.insert(current.begin() + 3, a);
    current.push_back(b);

    const auto snow = selectSurfaceSamples(bank, 5, false, current);
    ASSERT_TRUE(snow.has_value());
    ASSERT_EQ(snow->size(), 18u);
    for (size_t i = 0; i < 16; ++i)
        EXPECT_TRUE((*snow)[i]->name.startsWith("hoof_snow ("));
    // These compare pointers: the imported samples are carried over as the same objects, in their
    // old order, behind the 16 new ones.
    EXPECT_EQ((*snow)[16], a);
    EXPECT_EQ((*snow)[17], b);

    // Mud has fifteen.
    EXPECT_EQ(selectSurfaceSamples(bank, 3, true, *snow)->size(), 17u);

    const SoundBank missing(full.temp.folder.getChildFile("gone.bin"), full.bank.directory());
    // A copy of the pointer list, so the comparison below notices replaced, moved or removed
    // entries.
    const auto before = current;
    // The decoding error becomes an empty optional here, so the caller has no exception to handle
    // and can keep its current list.
    EXPECT_FALSE(selectSurfaceSamples(missing, 5, false, current).has_value());
    EXPECT_EQ(current, before);
}

TEST(SoundBank, SaddleBankLoadsBothRecordingsOnceWithTheirSlices)
{
    const FullBank full;
    SoundBank bank(full.file, full.bank.directory());
    bank.ensureSaddleBank();

    ASSERT_NE(bank.saddleRecording[0], nullptr);
    ASSERT_NE(bank.saddleRecording[1], nullptr);
    EXPECT_EQ(bank.saddleRecording[0]->name, "saddle_movement.mp3");
    EXPECT_EQ(bank.saddleRecording[1]->name, "saddle_walk_movement.mp3");
    EXPECT_TRUE(bank.saddleRecording[0]->features.isVoid()); // never analysed
    EXPECT_TRUE(bank.saddleRecording[1]->builtIn);

    // Bursts every 0.4 s (general) and 0.7 s (walk) from 0.3 s: one slice per burst that leaves enough
    // recording after it. The MP3 decoder's start-up delay shifts them by up to two envelope frames.
    EXPECT_GE(bank.saddleSlices[0].size(), 13u);
    EXPECT_GE(bank.saddleSlices[1].size(), 8u);
    // The second general burst is at 0.7 s and its slice starts 0.075 s earlier, at 0.625 s. The
    // walk recording uses a lead of 0.3 s, so its second burst at 1.0 s gives 0.7 s.
    EXPECT_NEAR(bank.saddleSlices[0][1], 0.7 - 0.075, 0.045);
    EXPECT_NEAR(bank.saddleSlices[1][1], 1.0 - 0.3, 0.045);
    EXPECT_TRUE(std::is_sorted(bank.saddleSlices[0].begin(), bank.saddleSlices[0].end()));

    // Holding this pointer keeps the first recording alive, so a reload could not reuse its
    // address and pass the check unnoticed.
    const auto first = bank.saddleRecording[0];
    bank.ensureSaddleBank();
    EXPECT_EQ(bank.saddleRecording[0], first);
}

TEST(SoundBank, SaddleGridFallbackAndSaddleErrors)
{
    // A general recording with too few bursts gets the grid; a walk recording of 0.6 s fails the load.
    const FullBank full(wavBytes(saddleTake(3.0, 1.0), rate), wavBytes(saddleTake(0.6, 10.0), rate));
    SoundBank bank(full.file, full.bank.directory());

    EXPECT_EQ(errorOf([&] { bank.ensureSaddleBank(); }), "saddle");
    // The general slot was finished before the walk recording failed, and it stays loaded despite
    // the exception.
    ASSERT_NE(bank.saddleRecording[0], nullptr);
    // Only three bursts fit in this 3 s take, so the slices come from the grid instead: 0.1, 0.75,
    // 1.4 and 2.05 s.
    ASSERT_EQ(bank.saddleSlices[0].size(), 4u);
    for (size_t k = 0; k < 4; ++k)
        EXPECT_NEAR(bank.saddleSlices[0][k], 0.1 + 0.65 * static_cast<double>(k), 1e-12);
    EXPECT_EQ(bank.saddleRecording[1], nullptr);
    EXPECT_TRUE(bank.saddleSlices[1].empty());

    // A failed slot is tried again by the next call.
    EXPECT_EQ(errorOf([&] { bank.ensureSaddleBank(); }), "saddle");

    // A directory without the saddle rows reads as a row outside the bank.
    std::vector<BankEntry> hoovesOnly(full.bank.rows.begin(), full.bank.rows.begin() + 142);
    // The first 142 rows are exactly the hoof samples, so neither saddle entry can be found.
    SoundBank partial(full.file, hoovesOnly);
    EXPECT_EQ(errorOf([&] { partial.ensureSaddleBank(); }), "sounds.bin");
}

TEST(SoundBank, ThreadsDecodeFromTheSameImageAtTheSameTime)
{
    const FullBank full;
    const SoundBank bank(full.file, full.bank.directory());
    // Decoded before the threads start, as the single-threaded result they are measured against.
    const auto reference = namesOf(bank.loadSurfaceSamples(6, false));

    std::vector<std::thread> threads;
    // Atomic because several threads may count at once; the test assertion itself stays on the
    // main thread after the joins.
    std::atomic<int> mismatches{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int round = 0; round < 5; ++round)
                {
                    // Even threads decode a whole surface of short samples while odd ones decode
                    // the long general saddle MP3 at index 142. That take lasts 6 s, so fewer than
                    // 240000 frames (5 s) means a truncated decode.
                    if (t % 2 == 0 && namesOf(bank.loadSurfaceSamples(6, false)) != reference)
                        ++mismatches;
                    if (t % 2 == 1 &&
                        bank.loadBankEntry(bank.directory()[142], false, false)->audio.getNumSamples() <
                            48000 * 5)
                        ++mismatches;
                }
            });
    // The threads hold references to bank, reference and mismatches, so they must finish before
    // these go out of scope.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}
