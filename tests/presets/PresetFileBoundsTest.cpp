/*
 * Exercises the edges of preset file handling: which paths may be read, where a save may land and
 * which seeds survive a load and a save. Each test works in its own ScratchFolder. Refused files
 * must yield no bytes, no loaded preset and the one status text the user sees.
 */
#include "presets/PresetFile.h"
#include "session/StatusTexts.h"
#include "settings/ParameterDefaults.h"
#include "tests/export/ExportTestSupport.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace clop
{
namespace
{

using test::ScratchFolder;

// A preset of exactly the given size: the object, then spaces.
void writePresetOfSize(const juce::File& file, int bytes)
{
    // The text is ASCII without line breaks, so its padded length in characters is also its length
    // in bytes.
    file.replaceWithText(juce::String(R"({"tempo": 61})").paddedRight(' ', bytes));
}

TEST(PresetFileBounds, OnlySmallRegularFilesAreRead)
{
    ScratchFolder dir;
    writePresetOfSize(dir / "limit.clopwright", (int)maximumPresetFileBytes);
    writePresetOfSize(dir / "over.clopwright", (int)maximumPresetFileBytes + 1);
    mkfifo((dir / "fifo.clopwright").getFullPathName().toRawUTF8(), 0600);
    // ftruncate sets the length to 4 * 2^30 = 4294967296 bytes without writing them. The low 32
    // bits of that size are zero, so a size cut to 32 bits would pass for an empty file.
    const int fd = open((dir / "sparse.clopwright").getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, (off_t)4 << 30), 0);
    close(fd);

    struct Case
    {
        juce::File file;
        bool readable;
    };
    // The first two cases make the limit inclusive: exactly the maximum is read, one byte more is
    // not. /dev/zero has no end, so reading it to the end would never return.
    const Case cases[] = {
        {dir / "limit.clopwright", true},    {dir / "over.clopwright", false},
        {dir / "sparse.clopwright", false},  {dir / "fifo.clopwright", false}, // no writer: must not block
        {juce::File("/dev/zero"), false},    {dir.folder, false},
        {dir / "missing.clopwright", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file.getFullPathName());
        const auto bytes = readPresetFileBytes(c.file);
        EXPECT_EQ(bytes.has_value(), c.readable);
        const auto outcome = loadPresetFile(c.file, {}, [](int, bool) { return SampleList{}; });
        EXPECT_EQ(outcome.loaded(), c.readable);
        if (c.readable)
            EXPECT_EQ(outcome.settings.values.at("tempo"), 61.0);
        else
            EXPECT_EQ(presetLoadStatusText(outcome.status, false), "Preset file error.");
    }
}

TEST(PresetFileBounds, SavingRefusesFoldersAndKeepsDotFilesWhole)
{
    ScratchFolder dir;
    const auto settings = makeDefaultParameterSet();

    const auto intoFolder = savePresetFile(dir.folder, settings, {});
    EXPECT_FALSE(intoFolder.saved());
    EXPECT_EQ(presetSaveStatusText(intoFolder.status, false), "Preset file error.");
    // A refused save must not append the extension to the folder's own path and write a file
    // beside it.
    EXPECT_FALSE(dir.folder.getSiblingFile(dir.folder.getFileName() + ".clopwright").exists());

    const auto dotFile = savePresetFile(dir / ".mine", settings, {});
    EXPECT_TRUE(dotFile.saved());
    // The leading dot belongs to the name, so ".mine" gains the extension instead of being
    // replaced by it.
    EXPECT_EQ(dotFile.file, dir / ".mine.clopwright");
}

TEST(PresetFileBounds, ALoadedSeedKeepsTheEnginesThirtyOneBitsAndIsSavedThatWay)
{
    ScratchFolder dir;
    struct Case
    {
        const char* seed;
        int loaded;
    };
    // Out-of-range seeds saturate to 32 bits, then keep the low 31. So -5 gives 2147483648 - 5 =
    // 2147483643, 2147483648 saturates to 2147483647, and -1e300 saturates to -2147483648, whose
    // low 31 bits are 0.
    for (const auto& c :
         {Case{"-5", 2147483643}, Case{"2147483648", 2147483647}, Case{"-1e300", 0}, Case{"7", 7}})
    {
        SCOPED_TRACE(c.seed);
        const auto first = readPreset(juce::String(R"({"tempo": 60, "seed": )") + c.seed + "}", {},
                                      [](int, bool) { return SampleList{}; });
        ASSERT_TRUE(first.loaded());
        EXPECT_EQ(first.settings.seed, c.loaded);
        ASSERT_TRUE(savePresetFile(dir / "again", first.settings, {}).saved());
        EXPECT_EQ((int)juce::JSON::parse((dir / "again.clopwright").loadFileAsString())["seed"], c.loaded);
    }
}

} // namespace
} // namespace clop
