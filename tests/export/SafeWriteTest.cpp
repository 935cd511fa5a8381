/*
 * Tests the layer that replaces files whole or not at all: writeFileSafely for one file,
 * StagedFile for content held back until commit, and StagedWrite for a set committed together.
 * Failures are provoked with writers that fail or throw, a file size cap and a tiny mounted file
 * system, and after each the old content must still be there with nothing temporary beside it.
 * Symlinks, FIFOs and device nodes must stay what they are while receiving the content. Tests that
 * need rights the process lacks, or that root would defeat, skip themselves.
 */
#include "tests/export/ExportTestSupport.h"

#include "audio/output/SafeWrite.h"
#include "tests/export/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

namespace clop::test
{
namespace
{

// Uses lstat, so a symlink is reported as a link and not as what it points to. The result is 0,
// which matches no file type, if the path cannot be examined.
mode_t typeOf(const juce::File& file)
{
    struct stat info = {};
    return lstat(file.getFullPathName().toRawUTF8(), &info) == 0 ? info.st_mode & S_IFMT : 0;
}

// A tiny file system of its own, so that a full disk is real; unavailable without the right to mount.
struct TinyDisk
{
    // Declared before folder, whose initialiser uses it. It is also destroyed after the destructor
    // body below has unmounted the disk, so the recursive delete meets an ordinary folder.
    ScratchFolder scratch;
    juce::File folder = scratch / "disk";
    // Must be checked before use: when it is false, folder is a plain directory without a size
    // limit.
    bool mounted = false;

    explicit TinyDisk(int kilobytes)
    {
        folder.createDirectory();
        const auto options = "size=" + std::to_string(kilobytes) + "k";
        mounted = mount("tmpfs", folder.getFullPathName().toRawUTF8(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~TinyDisk()
    {
        // A detached unmount succeeds even if something still holds a file open there.
        if (mounted)
            umount2(folder.getFullPathName().toRawUTF8(), MNT_DETACH);
    }
};

juce::MemoryBlock bytes(size_t size, char fill)
{
    juce::MemoryBlock block(size);
    block.fillWith((juce::uint8)fill);
    return block;
}

// Each case prepares a target, the shared loop writes the same content to it, and check looks at
// what became of the target. In the long name case 251 letters and .wav make 255 bytes, so a
// temporary name made by extending the target's name would not fit.
TEST(SafeWrite, PutsTheWholeContentInPlaceAndKeepsWhatTheTargetIs)
{
    struct Case
    {
        const char* name;
        std::function<juce::File(ScratchFolder&)> setUp; // returns the target
        std::function<void(ScratchFolder&, const juce::File&)> check;
    };
    // Letters outside ASCII and mixed line endings reveal any conversion on the way to the disk.
    const juce::String content = juce::String::fromUTF8("zażółć\r\n{}\n");

    const Case cases[] = {
        {"new file", [](ScratchFolder& s) { return s / "new.json"; },
         [&](ScratchFolder&, const juce::File& target) { EXPECT_EQ(target.loadFileAsString(), content); }},
        {"overwrite keeps permissions",
         [](ScratchFolder& s)
         {
             const auto file = s / "old.json";
             file.replaceWithText("an older and longer content than the new one, surely");
             // Set explicitly, so that the mode can be kept only by carrying it over to the new
             // content.
             chmod(file.getFullPathName().toRawUTF8(), 0640);
             return file;
         },
         [&](ScratchFolder&, const juce::File& target)
         {
             EXPECT_EQ(target.loadFileAsString(), content);
             struct stat info = {};
             stat(target.getFullPathName().toRawUTF8(), &info);
             EXPECT_EQ(info.st_mode & 0777, 0640u);
         }},
        {"symlink survives and its target gets the content",
         [](ScratchFolder& s)
         {
             (s / "real").createDirectory();
             (s / "real").getChildFile("plan.json").replaceWithText("old");
             // A relative link is resolved from the folder it lies in, so replacing the file must
             // not depend on the working directory.
             symlink("real/plan.json", (s / "link.json").getFullPathName().toRawUTF8());
             return s / "link.json";
         },
         [&](ScratchFolder& s, const juce::File& target)
         {
             EXPECT_EQ(typeOf(target), (mode_t)S_IFLNK);
             EXPECT_EQ((s / "real").getChildFile("plan.json").loadFileAsString(), content);
             // The check for temporary files in the loop below sees only the top folder, so the
             // subfolder is counted here.
             EXPECT_EQ((s / "real").findChildFiles(juce::File::findFiles, false).size(), 1);
         }},
        {"a name of 255 bytes, the longest a folder takes",
         [](ScratchFolder& s) { return s / (juce::String::repeatedString("n", 251) + ".wav"); },
         [&](ScratchFolder&, const juce::File& target) { EXPECT_EQ(target.loadFileAsString(), content); }},
        {"dangling symlink creates its destination",
         [](ScratchFolder& s)
         {
             // The link's destination does not exist yet; the write has to create it and leave the
             // link in place.
             symlink((s / "later.json").getFullPathName().toRawUTF8(),
                     (s / "dangling").getFullPathName().toRawUTF8());
             return s / "dangling";
         },
         [&](ScratchFolder& s, const juce::File& target)
         {
             EXPECT_EQ(typeOf(target), (mode_t)S_IFLNK);
             EXPECT_EQ((s / "later.json").loadFileAsString(), content);
         }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScratchFolder scratch;
        const auto target = c.setUp(scratch);
        // The assertion message carries the error text, and the trace above names the case.
        const auto result = writeFileSafely(target, content);
        ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();
        c.check(scratch, target);
        EXPECT_FALSE(scratch.holdsTemporaryFile()) << scratch.names().joinIntoString(" ");
    }
}

TEST(SafeWrite, FailuresNameTheFileAndLeaveTheOldContent)
{
    struct Case
    {
        const char* name;
        // Receives the file to fill and returns whether that worked. The first writer really puts
        // text into that file, so the old content survives only if it is not the target itself.
        std::function<bool(const juce::File&)> write;
    };
    const Case cases[] = {
        {"the writer fails", [](const juce::File& f) { return f.replaceWithText("half") && false; }},
        {"the writer throws", [](const juce::File&) -> bool { throw std::runtime_error("no"); }},
        {"the file size limit cuts it short",
         [](const juce::File& f)
         {
             // Declared before the stream, so the cap still holds when the stream is closed.
             FileSizeLimit limit(1000);
             juce::FileOutputStream out(f);
             // A JUCE output stream starts at the end of an existing file, so it is rewound and
             // truncated first.
             out.setPosition(0);
             out.truncate();
             // 5000 bytes fit the stream's buffer, so the write itself succeeds and the error
             // appears at the flush. The comma expression turns the flush into true and leaves the
             // verdict to the status and the size.
             return limit.active && out.write(bytes(5000, 'x').getData(), 5000) && (out.flush(), true) &&
                    out.getStatus().wasOk() && f.getSize() == 5000;
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScratchFolder scratch;
        const auto target = scratch / "keep.wav";
        target.replaceWithText("old");
        const auto result = writeFileSafely(target, c.write);
        EXPECT_TRUE(result.failed());
        // The message must name the file the user asked for, not a temporary one.
        EXPECT_TRUE(result.getErrorMessage().contains(target.getFullPathName())) << result.getErrorMessage();
        EXPECT_EQ(target.loadFileAsString(), "old");
        // The exact listing rules out leftovers from the half-finished write.
        EXPECT_EQ(scratch.names(), juce::StringArray({"keep.wav"}));
    }

    // A folder is never replaced, even an empty one.
    ScratchFolder scratch;
    const auto folder = scratch / "out.wav";
    // Left empty on purpose, since a non-empty folder would resist a rename by itself.
    folder.createDirectory();
    const auto result = writeFileSafely(folder, juce::String("x"));
    EXPECT_TRUE(result.failed());
    EXPECT_TRUE(result.getErrorMessage().contains(folder.getFullPathName()));
    EXPECT_TRUE(folder.isDirectory());
    EXPECT_EQ(scratch.names(), juce::StringArray({"out.wav"}));
}

TEST(SafeWrite, AFullDiskKeepsTheOldFile)
{
    TinyDisk disk(64);
    if (!disk.mounted)
        GTEST_SKIP() << "cannot mount a tmpfs here (the file size limit case covers the failure path)";
    const auto target = disk.folder.getChildFile("plan.json");
    // 30000 of 65536 bytes are taken, leaving about 35000. A new file of 40000 bytes therefore
    // fails although it would fit an empty disk, and 200000 bytes could not fit at all.
    const auto old = bytes(30000, 'o');
    ASSERT_TRUE(target.replaceWithData(old.getData(), old.getSize()));

    // The old file and the new one do not fit side by side; the second does not fit at all.
    for (const size_t size : {size_t{40000}, size_t{200000}})
    {
        SCOPED_TRACE(size);
        const auto result = writeFileSafely(target, bytes(size, 'n'));
        EXPECT_TRUE(result.failed());
        EXPECT_TRUE(result.getErrorMessage().contains("plan.json")) << result.getErrorMessage();
        juce::MemoryBlock now;
        target.loadFileAsData(now);
        EXPECT_TRUE(now == old);
        // One entry means that the failed attempt left no named file on the small disk.
        EXPECT_EQ(disk.folder.findChildFiles(juce::File::findFilesAndDirectories, false).size(), 1);
    }
    // 30000 and 20000 bytes fit together, so this succeeds provided the failed attempts gave their
    // space back.
    EXPECT_TRUE(writeFileSafely(target, bytes(20000, 'n')).wasOk());
    EXPECT_EQ(target.getSize(), 20000);
}

TEST(SafeWrite, WritesFifosAndCharacterDevicesWhereTheyStand)
{
    ScratchFolder scratch;

    const auto fifo = scratch / "plan.json";
    ASSERT_EQ(mkfifo(fifo.getFullPathName().toRawUTF8(), 0600), 0);
    juce::MemoryBlock received;
    // The reader needs its own thread: opening a FIFO for writing waits for a reader, and a full
    // pipe blocks the writer until someone drains it.
    std::thread reader(
        [&]
        {
            juce::FileInputStream in(fifo);
            in.readIntoMemoryBlock(received);
        });
    const auto content = bytes(300000, 'f'); // more than a pipe holds at once
    const auto result = writeFileSafely(fifo, content);
    // Joined before received is examined, and before an assertion could leave the test, since
    // destroying a thread that is still joinable ends the program.
    reader.join();
    ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();
    EXPECT_TRUE(received == content);
    // Still a FIFO, so the content went through it instead of replacing it with a regular file.
    EXPECT_EQ(typeOf(fifo), (mode_t)S_IFIFO);

    // Device nodes of our own, so that nothing under /dev is at stake: the null device and the full one.
    const auto unique = juce::Uuid().toString();
    // On Linux, character device 1,3 discards what is written, while 1,7 refuses each write as if
    // the disk were full.
    const auto null = scratch / "null.wav", full = scratch / ("full-" + unique + ".wav");
    // Creating device nodes needs privileges; the FIFO checks above have already run by then.
    if (mknod(null.getFullPathName().toRawUTF8(), S_IFCHR | 0666, makedev(1, 3)) != 0 ||
        mknod(full.getFullPathName().toRawUTF8(), S_IFCHR | 0666, makedev(1, 7)) != 0)
        GTEST_SKIP() << "cannot make device nodes here";
    EXPECT_TRUE(writeFileSafely(null, content).wasOk());
    EXPECT_TRUE(writeFileSafely(full, content).failed());
    // Both nodes must survive, whether the write succeeded or failed.
    EXPECT_EQ(typeOf(null), (mode_t)S_IFCHR);
    EXPECT_EQ(typeOf(full), (mode_t)S_IFCHR);
    EXPECT_EQ(scratch.names().joinIntoString(" "), full.getFileName() + " null.wav plan.json");
}

TEST(SafeWrite, StagedFilesStayInvisibleAndASetCommitsWhole)
{
    ScratchFolder scratch;
    const auto target = scratch / "mix.wav";
    {
        // The inner scope ends without a commit, and the destructor has to discard the content.
        StagedFile staged(target);
        ASSERT_TRUE(staged.write("abc", 3).wasOk());
        // Written, synced, but under no name at all until it is committed.
        EXPECT_EQ(scratch.names().size(), 0);
    } // dropped without a commit
    EXPECT_EQ(scratch.names().size(), 0);

    StagedFile staged(target);
    ASSERT_TRUE(staged.write("abc", 3).wasOk());
    // The target name first appears here, with the complete content.
    ASSERT_TRUE(staged.commit().wasOk());
    EXPECT_EQ(target.loadFileAsString(), "abc");
    EXPECT_EQ(scratch.names(), juce::StringArray({"mix.wav"}));

    // A set: one file not written, or one whose folder went away after it was written, commits nothing.
    const auto labels = scratch / "mix.txt";
    const auto gone = scratch / "gone";
    labels.replaceWithText("old labels");
    for (const bool folderVanishes : {false, true})
    {
        SCOPED_TRACE(folderVanishes);
        // Made again in each round, because the second one deletes it.
        gone.createDirectory();
        StagedWrite set;
        ASSERT_TRUE(set.add(target).write("new", 3).wasOk());
        ASSERT_TRUE(set.add(labels).write("new labels", 10).wasOk());
        // In the first round this member is added but never written, which alone must block the
        // commit.
        auto& third = set.add(gone.getChildFile("x.txt"));
        if (folderVanishes)
        {
            ASSERT_TRUE(third.write("x", 1).wasOk());
            // Written successfully and then left without a place to go, so the problem can only be
            // found at commit time.
            gone.deleteRecursively();
        }
        const auto result = set.commit();
        EXPECT_TRUE(result.failed());
        EXPECT_TRUE(result.getErrorMessage().contains("x.txt")) << result.getErrorMessage();
        // The first two members were ready, yet neither may reach its target when the third fails.
        EXPECT_EQ(target.loadFileAsString(), "abc");
        EXPECT_EQ(labels.loadFileAsString(), "old labels");
        EXPECT_FALSE(scratch.holdsTemporaryFile()) << scratch.names().joinIntoString(" ");
    }
    // The same two files without the broken third one, to show that it alone held the set back.
    StagedWrite set;
    ASSERT_TRUE(set.add(target).write("new", 3).wasOk());
    ASSERT_TRUE(set.add(labels).write("new labels", 10).wasOk());
    ASSERT_TRUE(set.commit().wasOk());
    EXPECT_EQ(target.loadFileAsString(), "new");
    EXPECT_EQ(labels.loadFileAsString(), "new labels");
    EXPECT_EQ(scratch.names(), juce::StringArray({"mix.txt", "mix.wav"}));
}

TEST(SafeWrite, TemporaryNamesAreShortHiddenAndDistinctAcrossThreads)
{
    // Sized in advance so that the threads need no lock: each fills its own 2000 slots, thread 3
    // for example 6000 to 7999.
    std::vector<std::string> names(8 * 2000);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < 8; ++t)
        threads.emplace_back(
            [&names, t]
            {
                for (size_t i = 0; i < 2000; ++i)
                    names[t * 2000 + i] = temporaryFileName();
            });
    // All threads must have finished before the names are read.
    for (auto& thread : threads)
        thread.join();
    for (const auto& name : names)
        ASSERT_TRUE(isTemporaryFileName(name)) << name;
    // unique drops only neighbouring duplicates, so the names are sorted first. It returns the end
    // iterator exactly when there are none.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
    // The prefix is not enough to be recognised: this name, with its capital A and B, is refused.
    EXPECT_FALSE(isTemporaryFileName(".clopwright-0123456789AB.tmp"));
    // ScratchFolder::holdsTemporaryFile counts a name like this one, but isTemporaryFileName does
    // not.
    EXPECT_FALSE(isTemporaryFileName("mix_temp1234.wav"));
}

TEST(SafeWrite, AReadOnlyTargetIsRefusedAndKept)
{
    // Permission bits do not stop root, so the refusal could not be provoked.
    if (geteuid() == 0)
        GTEST_SKIP() << "root may write any file";
    ScratchFolder scratch;
    const auto target = scratch / "locked.wav";
    target.replaceWithText("old");
    // The folder stays writable, so a rename over the file would succeed; the refusal has to come
    // from looking at the file's own permissions.
    chmod(target.getFullPathName().toRawUTF8(), 0444);
    const auto result = writeFileSafely(target, juce::String("new"));
    EXPECT_EQ(result.getErrorMessage(), target.getFullPathName() + ": read-only file");
    EXPECT_EQ(target.loadFileAsString(), "old");
    EXPECT_EQ(scratch.names(), juce::StringArray({"locked.wav"}));
}

TEST(SafeWrite, TellsWhenTwoNamesReachOneFile)
{
    ScratchFolder scratch;
    (scratch / "sub").createDirectory();
    (scratch / "a.wav").replaceWithText("a");
    symlink("a.wav", (scratch / "link.wav").getFullPathName().toRawUTF8());
    // A hard link is a second name for the same file with no link to follow, so comparing resolved
    // paths would not find it.
    link((scratch / "a.wav").getFullPathName().toRawUTF8(),
         (scratch / "hard.wav").getFullPathName().toRawUTF8());

    EXPECT_TRUE(isSameFile(scratch / "a.wav", scratch / "link.wav"));
    EXPECT_TRUE(isSameFile(scratch / "a.wav", scratch / "hard.wav"));
    // new.wav does not exist, so the two spellings have to be matched by their location.
    EXPECT_TRUE(
        isSameFile(scratch / "new.wav", juce::File((scratch / "sub").getFullPathName() + "/../new.wav")));
    EXPECT_FALSE(isSameFile(scratch / "a.wav", scratch / "b.wav"));
    // Standard output is written where it stands, while a regular file goes through the staged
    // route.
    EXPECT_TRUE(isWrittenDirectly(standardOutputFile()));
    EXPECT_FALSE(isWrittenDirectly(scratch / "a.wav"));
}

} // namespace
} // namespace clop::test
