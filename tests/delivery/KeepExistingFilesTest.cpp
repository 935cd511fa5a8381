#include "audio/output/SafeWrite.h"
#include "tests/export/ExportTestSupport.h"

#include <gtest/gtest.h>

namespace clop::test
{
namespace
{

// --no-clobber checks before anything is written, but a file may appear between that check and the commit:
// the commit itself must then keep it, all files of the set staying as they were.
TEST(KeepExistingFiles, AFileThatAppearsBeforeTheCommitIsKeptAndNothingIsCommitted)
{
    ScratchFolder scratch;
    StagedWrite staged;
    staged.keepExistingFiles();
    auto& first = staged.add(scratch / "a.wav");
    auto& second = staged.add(scratch / "a.txt");
    ASSERT_TRUE(first.write("new audio", 9).wasOk());
    ASSERT_TRUE(second.write("new labels", 10).wasOk());
    ASSERT_TRUE((scratch / "a.txt").replaceWithText("someone else's")); // appears after the check

    const auto result = staged.commit();
    EXPECT_TRUE(result.failed());
    EXPECT_TRUE(result.getErrorMessage().contains("a.txt")) << result.getErrorMessage();
    EXPECT_EQ((scratch / "a.txt").loadFileAsString(), "someone else's");
    EXPECT_EQ(scratch.names(), juce::StringArray{"a.txt"}) << "the audio is taken back, no temporary stays";

    // Where nothing is in the way the set is committed; the single-file form keeps an existing file too.
    StagedWrite fresh;
    fresh.keepExistingFiles();
    ASSERT_TRUE(fresh.add(scratch / "b.wav").write("audio", 5).wasOk());
    EXPECT_TRUE(fresh.commit().wasOk());
    EXPECT_EQ((scratch / "b.wav").loadFileAsString(), "audio");
    EXPECT_TRUE(writeNewFileSafely(scratch / "b.wav", juce::String("other")).failed());
    EXPECT_EQ((scratch / "b.wav").loadFileAsString(), "audio");
    EXPECT_TRUE(writeNewFileSafely(scratch / "c.json", juce::String("{}")).wasOk());
}

} // namespace
} // namespace clop::test
