/*
 * Tests the on-disk cache of decoded saddle recordings and their slices, which a SoundBank fills
 * on its first load and reads on later ones. The helpers build small synthetic banks, point the
 * process-wide cache folder at a temporary place and compare banks and renders exactly. The tests
 * mostly load one bank cold, alter the cache or its folder, and load a fresh SoundBank, whose
 * sound must not change. The last test does the same across separate programs that share a cache
 * folder. As the cache folder is state of the whole process, a CacheFolder has to be alive before
 * any bank loads in a test.
 */
#include "tests/render/RenderTestSupport.h"
#include "tests/sources/SourcesTestSupport.h"

#include "audio/render/RenderClip.h"
#include "audio/sources/SaddleCache.h"
#include "audio/sources/SoundBank.h"
#include "settings/ParameterDefaults.h"
#include "settings/ParameterOps.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace clop;
using namespace clop::sourcetest;
using clop::test::identicalAudio;

namespace
{

// Every test process, and every program it starts, keeps its saddle cache in the build folder rather than
// in the user's cache folder.
class BuildCacheFolder : public testing::Environment
{
public:
    // Runs before the first test, and replaces a value inherited from the shell. Child processes
    // inherit the setting.
    void SetUp() override
    {
        const auto folder = juce::File(CLOPWRIGHT_BIN_DIR).getChildFile("test-cache");
        setenv("XDG_CACHE_HOME", folder.getFullPathName().toRawUTF8(), 1);
    }
};

// Registering from a static initialiser puts the environment in place before the tests are run.
// GoogleTest owns the object and deletes it, so the pointer must not be deleted here; it exists
// only to make the call happen.
[[maybe_unused]] testing::Environment* const buildCacheFolder =
    testing::AddGlobalTestEnvironment(new BuildCacheFolder);

constexpr double rate = 48000.0;

// Makes a quiet noise floor with louder bursts of 1920 frames, 40 ms, every `period` seconds from
// 0.3 s on. Floor and bursts draw on one noise stream, so the seed decides both.
juce::AudioBuffer<float> saddleTake(double seconds, double period, std::uint32_t seed)
{
    Noise noise(seed);
    auto audio = makeAudio(1, static_cast<int>(seconds * rate), [&](int, int) { return 0.01f * noise(); });
    // The margin of 0.05 s keeps a whole 40 ms burst inside the buffer. With 6 s and a period of
    // 0.4 s the last burst starts at 5.9 s, which makes 15 of them.
    for (double t = 0.3; t + 0.05 < seconds; t += period)
        for (int i = 0; i < 1920; ++i)
            audio.setSample(0, static_cast<int>(t * rate) + i, 0.5f * noise());
    return audio;
}

// A bank in the shipped layout whose saddle recordings differ with `seed`.
struct SmallBank
{
    explicit SmallBank(std::uint32_t seed = 5)
    {
        // The surfaces go in first and the two saddle recordings after them. The cold load test
        // picks its key's recordings by row number, 142 and 143, so a change in the order or
        // number of rows has to be carried over there.
        bank.addSurfaces();
        // The entries are named as MP3 but hold WAV bytes. The two takes use neighbouring seeds,
        // so banks meant to differ need seeds more than one apart, as 5 and 9 are.
        bank.add("saddle_movement/saddle_movement.mp3", wavBytes(saddleTake(6.0, 0.4, seed), rate));
        bank.add("saddle_movement/saddle_walk_movement.mp3", wavBytes(saddleTake(8.0, 0.7, seed + 1), rate));
        file = bank.writeTo(temp);
    }

    TempFolder temp;
    TestBank bank;
    juce::File file;
};

// Points this process's cache into a fresh folder for one test.
struct CacheFolder
{
    TempFolder temp;
    // Only named here, not created, so a test starts with no cache folder at all. It is derived
    // from `temp`, which must therefore stay declared above it.
    juce::File folder = temp.folder.getChildFile("cache");
    CacheFolder() { setSaddleCacheFolder(folder); }
    ~CacheFolder()
    {
        // One test case makes the folder read-only, and its contents could not be deleted then.
        // This body runs before the members are destroyed, so the permission is back in time for
        // the clean-up. The folder may also have become a plain file, hence the check.
        if (folder.isDirectory())
            chmod(folder.getFullPathName().toRawUTF8(), 0755);
        setSaddleCacheFolder({});
    }
    juce::File file() const { return saddleCacheFile(); }
};

// The span points into the bank's own data, so it is valid only while the bank lives and nothing
// is added to it.
std::span<const std::byte> rowBytes(const TestBank& bank, size_t row)
{
    return {static_cast<const std::byte*>(bank.data.getData()) + bank.rows[row].offset,
            static_cast<size_t>(bank.rows[row].size)};
}

// Sets an environment variable for the scope, for this process and the programs it starts.
struct ScopedEnvironment
{
    std::string name;
    std::optional<std::string> previous;

    ScopedEnvironment(const char* variable, const juce::String& value) : name(variable)
    {
        if (const char* old = std::getenv(variable))
            previous = old;
        setenv(variable, value.toRawUTF8(), 1);
    }
    ~ScopedEnvironment()
    {
        if (previous.has_value())
            setenv(name.c_str(), previous->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
};

bool sameSaddleBank(const SoundBank& a, const SoundBank& b)
{
    for (size_t i = 0; i < 2; ++i)
    {
        // A recording that is missing on either side counts as a difference, so two banks that
        // both failed to load never pass as equal. Slices are compared exactly, since the cache
        // has to return the very values that were stored.
        if (a.saddleRecording[i] == nullptr || b.saddleRecording[i] == nullptr ||
            a.saddleSlices[i] != b.saddleSlices[i] ||
            a.saddleRecording[i]->name != b.saddleRecording[i]->name ||
            a.saddleRecording[i]->sampleRate != b.saddleRecording[i]->sampleRate ||
            a.saddleRecording[i]->builtIn != b.saddleRecording[i]->builtIn ||
            !identicalAudio(a.saddleRecording[i]->audio, b.saddleRecording[i]->audio))
            return false;
    }
    return true;
}

ParameterSet gallopWithSaddle()
{
    // The settings are the same on each call, seed included, so two renders can differ only
    // through their banks.
    auto settings = makeDefaultParameterSet();
    settings.seed = 777;
    settings.terrain = 0;
    selectGait(settings, 3);
    // Set after selectGait, so nothing that call writes can replace this duration.
    settings.values["duration"] = 6.0;
    settings.saddle = true;
    settings.format = 0;
    return settings;
}

RenderPtr renderWith(SoundBank& bank)
{
    // Loads the saddle recordings, from the cache or by decoding, before the render that uses
    // them.
    bank.ensureSaddleBank();
    const auto settings = gallopWithSaddle();
    return renderClip(settings, bank.loadSurfaceSamples(0, false), bank);
}

bool sameRender(const Render& a, const Render& b)
{
    // Compares the layers as well as the mix, so a difference shows in the layer it comes from.
    return a.sampleRate == b.sampleRate && identicalAudio(a.hoofLayer, b.hoofLayer) &&
           identicalAudio(a.saddleLayer, b.saddleLayer) && identicalAudio(a.mix, b.mix);
}

juce::MemoryBlock bytesOf(const juce::File& file)
{
    // Stays empty if the file cannot be read, so two missing files would compare equal; a caller
    // has to rule that out itself.
    juce::MemoryBlock bytes;
    file.loadFileAsData(bytes);
    return bytes;
}

void truncate(const juce::File& file, juce::int64 size)
{
    // Copies the file into memory and writes back its first `size` bytes. `size` must not exceed
    // the file's length, or the write would read past the block. With 0, JUCE's replaceWithData
    // deletes the file.
    const auto bytes = bytesOf(file);
    file.replaceWithData(bytes.getData(), static_cast<size_t>(size));
}

} // namespace

TEST(SaddleCache, AColdLoadFillsTheCacheAndLaterLoadsTrustOnlyAWholeCacheOfTheirOwnBank)
{
    const SmallBank small;
    const CacheFolder cache;

    // Nothing is cached yet, so this bank has to decode its recordings and write the cache.
    SoundBank cold(small.file, small.bank.directory());
    const auto coldRender = renderWith(cold);
    ASSERT_TRUE(cache.file().existsAsFile());
    EXPECT_EQ(cache.folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1); // no leftovers

    SoundBank warm(small.file, small.bank.directory());
    EXPECT_TRUE(sameRender(*coldRender, *renderWith(warm)));
    EXPECT_TRUE(sameSaddleBank(cold, warm));

    // A whole cache of this bank is used as it is: one written with changed slices shows in the next load.
    const auto key = saddleCacheKey(rowBytes(small.bank, 142), rowBytes(small.bank, 143), cold.formats);
    SaddleBankContents changed{cold.saddleRecording, cold.saddleSlices};
    // No decoding of these takes gave this single slice, so finding it in the next bank shows that
    // the cache was read and not rebuilt.
    changed.slices[0] = {0.25};
    ASSERT_TRUE(writeSaddleCache(cache.file(), key, changed));
    // The warm bank plays its recordings from the file it read, which the write above replaced.
    EXPECT_TRUE(sameSaddleBank(cold, warm));
    SoundBank trusting(small.file, small.bank.directory());
    trusting.ensureSaddleBank();
    EXPECT_EQ(trusting.saddleSlices[0], std::vector<double>{0.25});
}

TEST(SaddleCache, ADamagedStaleOrUnwritableCacheGivesTheSameRenderAsNoCache)
{
    const SmallBank small;
    RenderPtr reference;
    // Declared outside the block because each case below compares with this bank and its render,
    // long after the blocked cache folder is gone.
    std::unique_ptr<SoundBank> decoded;
    {
        // Decoded with no cache at all: its folder cannot be made.
        const CacheFolder none;
        none.folder.replaceWithText("");
        decoded = std::make_unique<SoundBank>(small.file, small.bank.directory());
        reference = renderWith(*decoded);
        // The file standing where the folder should be is still there: a load that cannot cache
        // leaves it alone.
        EXPECT_TRUE(none.folder.existsAsFile());
    }

    // Each case spoils a freshly filled cache, or its folder, before a new bank loads.
    const auto flipByte = [](const juce::File& file, juce::int64 at)
    {
        auto bytes = bytesOf(file);
        // Changes one bit and keeps the length, so the damage cannot be noticed from the file's
        // size.
        static_cast<unsigned char*>(bytes.getData())[at] ^= 0x10;
        file.replaceWithData(bytes.getData(), bytes.getSize());
    };
    struct Case
    {
        const char* name;
        std::function<void(const juce::File& cacheFile)> spoil;
        // True where a whole cache can take the place of the spoilt one. It is false where a
        // folder, a read-only parent or a plain file stands in the way; such cases check only the
        // sound and ask nothing about the cache.
        bool rebuilt;
    };
    const Case cases[] = {
        {"truncated to half", [](const juce::File& f) { truncate(f, f.getSize() / 2); }, true},
        {"last byte missing", [](const juce::File& f) { truncate(f, f.getSize() - 1); }, true},
        {"one byte longer", [](const juce::File& f) { f.appendData("x", 1); }, true},
        {"empty", [](const juce::File& f) { truncate(f, 0); }, true},
        {"bit flipped in the audio", [&](const juce::File& f) { flipByte(f, f.getSize() / 2); }, true},
        {"bit flipped in a count", [&](const juce::File& f) { flipByte(f, 24 + 4 + 19 + 4 + 8 + 1); }, true},
        {"bit flipped in the checksum", [&](const juce::File& f) { flipByte(f, f.getSize() - 3); }, true},
        {"from another bank",
         [](const juce::File&)
         {
             // The cache folder belongs to the process, not to a bank, so this second bank writes
             // to the same path. Its seeds, 9 and 10, differ from the 5 and 6 of the bank under
             // test.
             const SmallBank other(9);
             SoundBank otherBank(other.file, other.bank.directory());
             otherBank.ensureSaddleBank(); // replaces the cache with its own
         },
         true},
        // Not files at all: opened without blocking, never mapped, replaced by the rebuilt cache.
        {"a FIFO",
         [](const juce::File& f)
         {
             // The filled cache has to go first, since mkfifo fails on a path that exists.
             f.deleteFile();
             mkfifo(f.getFullPathName().toRawUTF8(), 0600);
         },
         true},
        {"a link to a FIFO",
         [](const juce::File& f)
         {
             f.deleteFile();
             const auto fifo = f.getSiblingFile("fifo");
             mkfifo(fifo.getFullPathName().toRawUTF8(), 0600);
             symlink(fifo.getFullPathName().toRawUTF8(), f.getFullPathName().toRawUTF8());
         },
         true},
        {"the zero device, where the system lets us make one",
         [](const juce::File& f)
         {
             f.deleteFile();
             // Making a device node usually needs special rights; without them a FIFO stands in,
             // so the case still tests something that is no regular file.
             if (mknod(f.getFullPathName().toRawUTF8(), S_IFCHR | 0666, makedev(1, 5)) != 0)
                 mkfifo(f.getFullPathName().toRawUTF8(), 0600);
         },
         true},
        {"a folder",
         [](const juce::File& f)
         {
             f.deleteFile();
             f.createDirectory();
         },
         false},
        {"read-only folder",
         [](const juce::File& f)
         {
             // Deleted before the permission changes, because a read-only folder no longer lets
             // its entries be removed.
             f.deleteFile();
             chmod(f.getParentDirectory().getFullPathName().toRawUTF8(), 0555);
         },
         false},
        {"folder is a file",
         [](const juce::File& f)
         {
             const auto folder = f.getParentDirectory();
             folder.deleteRecursively();
             folder.replaceWithText("");
         },
         false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so no damage carries over. It is declared before the banks
        // because they look for the cache in it.
        const CacheFolder cache;
        SoundBank filling(small.file, small.bank.directory());
        filling.ensureSaddleBank();
        // The spoilers change or replace an existing file, so a case without a filled cache would
        // prove nothing.
        ASSERT_TRUE(cache.file().existsAsFile());
        c.spoil(cache.file());

        SoundBank bank(small.file, small.bank.directory());
        EXPECT_TRUE(sameRender(*reference, *renderWith(bank)));
        EXPECT_TRUE(sameSaddleBank(*decoded, bank));
        if (c.rebuilt)
        {
            // Rebuilt: the next bank finds a whole cache again.
            SoundBank again(small.file, small.bank.directory());
            EXPECT_TRUE(sameRender(*reference, *renderWith(again)));
            // The 6 s recording alone takes 1,152,000 bytes as 4-byte mono samples. A FIFO or
            // device left at this path would not report such a size.
            EXPECT_GT(cache.file().getSize(), 6 * 48000 * 4);
        }
    }
}

// A writer killed mid-write leaves at most a hidden temporary; the next start removes those older than an
// hour, in the current naming and the earlier one, and keeps younger ones, which may be another writer's.
TEST(SaddleCache, StaleTemporariesAreRemovedAtStart)
{
    const SmallBank small;
    const CacheFolder cache;
    // The folder does not exist until a cache is written, and the temporaries must be there before
    // the bank loads.
    cache.folder.createDirectory();
    const auto make = [&cache](const char* name, int ageSeconds)
    {
        const auto file = cache.folder.getChildFile(name);
        file.replaceWithText("partial");
        // Sets the access and modification times back after the write, which had just set them to
        // now.
        const timespec times[2] = {{std::time(nullptr) - ageSeconds, 0},
                                   {std::time(nullptr) - ageSeconds, 0}};
        utimensat(AT_FDCWD, file.getFullPathName().toRawUTF8(), times, 0);
        return file;
    };
    // The ages lie well to either side of the hour: 7200 s is two hours and 60 s one minute. The
    // last file is old enough to go but has neither naming, so it must survive.
    const auto stale = make(".clopwright-0123456789ab.tmp", 7200);
    const auto legacy = make(".saddle.cache.1700000000000-1a2b3c.tmp", 7200);
    const auto young = make(".clopwright-ba9876543210.tmp", 60);
    const auto other = make("notes.tmp", 7200);

    SoundBank bank(small.file, small.bank.directory());
    bank.ensureSaddleBank();
    EXPECT_FALSE(stale.exists());
    EXPECT_FALSE(legacy.exists());
    EXPECT_TRUE(young.exists());
    EXPECT_TRUE(other.exists());
    EXPECT_TRUE(cache.file().existsAsFile());
}

TEST(SaddleCache, ErrorsOfTheRecordingsStayTheDecodersAndNothingIsCached)
{
    TestBank bank;
    bank.addSurfaces();
    bank.add("saddle_movement/saddle_movement.mp3", wavBytes(saddleTake(3.0, 1.0, 5), rate)); // grid
    // Only 0.6 s long with a single burst, this is the recording that makes the load fail.
    bank.add("saddle_movement/saddle_walk_movement.mp3", wavBytes(saddleTake(0.6, 10.0, 6), rate));
    const TempFolder temp;
    const auto file = bank.writeTo(temp);
    const CacheFolder cache;

    SoundBank failing(file, bank.directory());
    EXPECT_THROW(
        {
            try
            {
                failing.ensureSaddleBank();
            }
            catch (const std::runtime_error& e)
            {
                // The message is checked in here and the exception thrown on, because EXPECT_THROW
                // sees only its type. Without the second throw it would report that nothing was
                // thrown.
                EXPECT_STREQ(e.what(), "saddle");
                throw;
            }
        },
        std::runtime_error);
    // The first recording was loaded before the second failed. Such a half-loaded bank must not
    // reach the cache, or later loads would find it there.
    EXPECT_NE(failing.saddleRecording[0], nullptr);
    EXPECT_EQ(failing.saddleRecording[1], nullptr);
    EXPECT_FALSE(cache.file().existsAsFile());
}

// Two programs that find no cache at once both render, and leave one whole cache that a third one uses.
TEST(SaddleCache, TwoProgramsFillingTheCacheAtOnceBothSucceed)
{
    const auto renderer = juce::File(CLOPWRIGHT_BIN_DIR).getChildFile("clopwright-render");
    if (!renderer.existsAsFile())
        GTEST_SKIP() << "clopwright-render was not built";
    const TempFolder temp;
    const auto cacheHome = temp.folder.getChildFile("xdg");
    const juce::String previous =
        std::getenv("XDG_CACHE_HOME") != nullptr ? std::getenv("XDG_CACHE_HOME") : "";
    setenv("XDG_CACHE_HOME", cacheHome.getFullPathName().toRawUTF8(), 1);

    // The runs differ only in their output name. The fixed seed is what allows their files to be
    // compared byte for byte.
    const auto start = [&](juce::ChildProcess& process, const juce::String& name)
    {
        return process.start(juce::StringArray{renderer.getFullPathName(), "--gait", "gallop", "--set",
                                               "duration=4", "--saddle", "--seed", "4242", "-o",
                                               temp.folder.getChildFile(name).getFullPathName()});
    };
    juce::ChildProcess first, second, third;
    // Both programs are started before either is waited for, so that they can overlap while the
    // cache is still missing.
    ASSERT_TRUE(start(first, "first.wav"));
    ASSERT_TRUE(start(second, "second.wav"));
    // Reads until the program closes its output. Left unread, a full pipe could stall it, and the
    // wait below would run into its limit of two minutes.
    first.readAllProcessOutput();
    second.readAllProcessOutput();
    EXPECT_TRUE(first.waitForProcessToFinish(120000));
    EXPECT_TRUE(second.waitForProcessToFinish(120000));
    EXPECT_EQ(first.getExitCode(), 0u);
    EXPECT_EQ(second.getExitCode(), 0u);

    const auto folder = cacheHome.getChildFile("Clopwright");
    // This listing leaves out hidden files and the count below includes them, so together they
    // show one visible cache file and no hidden temporary beside it.
    const auto files =
        folder.findChildFiles(juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false, "*",
                              juce::File::FollowSymlinks::no);
    const auto all = folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*");
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0].getFileName(), "saddle.cache");
    EXPECT_EQ(all, 1); // no temporary file left behind

    // The cache is whole: a third program reads it and writes the same bytes as the first two.
    const auto before = files[0].getLastModificationTime();
    ASSERT_TRUE(start(third, "third.wav"));
    third.readAllProcessOutput();
    EXPECT_TRUE(third.waitForProcessToFinish(120000));
    EXPECT_EQ(third.getExitCode(), 0u);
    EXPECT_EQ(files[0].getLastModificationTime(), before);

    const auto reference = bytesOf(temp.folder.getChildFile("first.wav"));
    // More than a bare 44-byte WAV header, so the comparisons below cannot pass on missing or
    // silent-less empty files.
    EXPECT_GT(reference.getSize(), 44u);
    EXPECT_TRUE(reference == bytesOf(temp.folder.getChildFile("second.wav")));
    EXPECT_TRUE(reference == bytesOf(temp.folder.getChildFile("third.wav")));
}
