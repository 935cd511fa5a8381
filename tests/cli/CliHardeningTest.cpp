/*
 * Runs the built command-line renderer as a separate process and checks what a script would see of
 * it: exit code, both output streams and the state of the files it leaves. Each test prepares a
 * scratch folder with awkward targets (FIFOs, devices, links, full disks, odd names), starts the
 * renderer there, mostly through runIn, and then inspects the folder. The expected exit codes
 * follow one convention: 0 for success, 1 for a run that failed, 2 for a usage error found before
 * anything was written. Tests that need mknod or mount rights leave out that part, or skip, where
 * the system refuses them.
 */
#include "tests/cli/CliRunSupport.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

namespace clop::test
{
namespace
{

// The shortest clip the dials allow, so that each run costs little.
const juce::StringArray shortClip{"--set", "duration=2", "--seed", "11"};

// The dials go after the caller's arguments, so a list passed here must not end in an option that
// still waits for its value. The fixed seed also fixes generated names: output into a folder
// becomes Clopwright-walk-11.wav.
juce::StringArray withShortClip(juce::StringArray args)
{
    args.addArray(shortClip);
    return args;
}

// Uses lstat, so a symbolic link reports itself and not its target; that is how the tests notice a
// link replaced by a plain file. A path that cannot be examined gives 0, which equals none of the
// S_IF types compared against.
mode_t typeOf(const juce::File& file)
{
    struct stat info = {};
    return lstat(file.getFullPathName().toRawUTF8(), &info) == 0 ? info.st_mode & S_IFMT : 0;
}

// A reader still waiting in open() for a writer that never came (a renderer that failed early) sees an
// empty stream instead of blocking the test forever; a FIFO whose reader is gone is left alone (ENXIO).
void releaseReaderOf(const juce::File& fifo)
{
    // A non-blocking open for writing succeeds only if somebody has the FIFO open for reading or
    // is waiting to. Closing it at once, with nothing written, is what ends that reader's stream.
    const int fd = open(fifo.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0)
        close(fd);
}

// Text that does not parse gives a void var, whose "clips" has size 0, so empty or broken output
// is false here as well as a plan with another number of clips.
bool holdsPlan(const juce::String& text)
{
    return juce::JSON::parse(text)["clips"].size() == 1;
}

// A skip raised in SetUp keeps the test body from running, so without the renderer these tests are
// reported as skipped and not as failures.
class CliHardening : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!rendererProgram().existsAsFile())
            GTEST_SKIP() << "clopwright-render was not built";
    }
};

TEST_F(CliHardening, PlanJsonGoesIntoFifosDevicesLinksAndStandardOutputWithoutReplacingThem)
{
    RunFolder dir;
    const auto fifo = dir / "plan.fifo";
    ASSERT_EQ(mkfifo(fifo.getFullPathName().toRawUTF8(), 0600), 0);
    // Device number 1, 3 is Linux's null device. Making a device node needs privileges, so a
    // refusal only drops the device section below and leaves the rest of the test running.
    const bool haveDevice =
        mknod((dir / "null").getFullPathName().toRawUTF8(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    (dir / "real").createDirectory();
    (dir / "real").getChildFile("plan.json").replaceWithText("old");
    // A relative link target is resolved from the link's own folder, so this leads to
    // real/plan.json inside the scratch folder.
    symlink("real/plan.json", (dir / "link.json").getFullPathName().toRawUTF8());

    // The FIFOs are read while the renderer writes them: the clip (a whole WAV, header included) and the
    // plan.
    const auto audioFifo = dir / "clip.fifo";
    ASSERT_EQ(mkfifo(audioFifo.getFullPathName().toRawUTF8(), 0600), 0);
    juce::MemoryBlock fromAudioFifo;
    juce::String fromFifo;
    // Both readers must be running before the renderer starts: opening a FIFO for writing blocks
    // until there is a reader, and runIn does not return before the renderer has ended. Reading
    // one after the other in a single thread could leave the renderer stuck on the second FIFO.
    std::thread audioReader([&] { juce::FileInputStream(audioFifo).readIntoMemoryBlock(fromAudioFifo); });
    std::thread reader([&] { fromFifo = juce::FileInputStream(fifo).readEntireStreamAsString(); });
    const auto toFifo = runIn(dir.folder, withShortClip({"-o", "clip.fifo", "--plan-json", "plan.fifo"}));
    // The renderer has ended by now. Both FIFOs are released before either join, since a reader
    // still stuck in open() would make its join wait forever.
    releaseReaderOf(audioFifo);
    releaseReaderOf(fifo);
    audioReader.join();
    reader.join();
    EXPECT_EQ(toFifo.exitCode, 0) << toFifo.err;
    EXPECT_TRUE(holdsPlan(fromFifo));
    EXPECT_EQ(typeOf(fifo), (mode_t)S_IFIFO);
    EXPECT_EQ(typeOf(audioFifo), (mode_t)S_IFIFO);
    // A plain PCM WAV header is 44 bytes, so more than that means samples arrived too. It is an
    // ASSERT because the checks below read the first eight bytes of the block.
    ASSERT_GT(fromAudioFifo.getSize(), 44u);
    EXPECT_EQ(juce::String::fromUTF8(static_cast<const char*>(fromAudioFifo.getData()), 4), "RIFF");
    // The header was written after the data, as the writer does, yet the bytes in the pipe carry the sizes.
    EXPECT_EQ(
        (juce::int64)juce::ByteOrder::littleEndianInt(static_cast<const char*>(fromAudioFifo.getData()) + 4) +
            8,
        (juce::int64)fromAudioFifo.getSize());

    if (haveDevice)
    {
        const auto toDevice = runIn(dir.folder, withShortClip({"-o", "b.wav", "--plan-json", "null"}));
        EXPECT_EQ(toDevice.exitCode, 0) << toDevice.err;
        EXPECT_EQ(typeOf(dir / "null"), (mode_t)S_IFCHR);
    }

    const auto toLink = runIn(dir.folder, withShortClip({"-o", "c.wav", "--plan-json", "link.json"}));
    EXPECT_EQ(toLink.exitCode, 0) << toLink.err;
    // Both halves matter: the link must still be a link, and the plan must have reached the file
    // it points to in place of "old".
    EXPECT_EQ(typeOf(dir / "link.json"), (mode_t)S_IFLNK);
    EXPECT_TRUE(holdsPlan((dir / "real").getChildFile("plan.json").loadFileAsString()));

    // Standard output, by name or as "-": the plan there, the written paths on standard error instead.
    for (const auto* name : {"/dev/stdout", "-"})
    {
        SCOPED_TRACE(name);
        const auto toOutput = runIn(dir.folder, withShortClip({"-o", "d.wav", "--plan-json", name}));
        EXPECT_EQ(toOutput.exitCode, 0) << toOutput.err;
        EXPECT_TRUE(holdsPlan(toOutput.out)) << toOutput.out;
        // Standard output is taken by the plan, so a script has to find the audio path on standard
        // error.
        EXPECT_TRUE(toOutput.err.contains((dir / "d.wav").getFullPathName())) << toOutput.err;
    }

    EXPECT_FALSE(dir.names().joinIntoString(" ").contains("_temp"));
    // The system's own null device must also have survived; a test run with enough rights could
    // otherwise have replaced it with a plain file.
    EXPECT_EQ(typeOf(juce::File("/dev/null")), (mode_t)S_IFCHR);
}

// With --markers the marked WAV is finished before it goes out, so a FIFO or a device that the derived name
// reaches gets it once, cue chunks included, and nothing is read back from it.
TEST_F(CliHardening, MarkedClipsGoIntoFifosAndDevicesOnce)
{
    RunFolder dir;
    const auto fifo = dir / "x.wav";
    ASSERT_EQ(mkfifo(fifo.getFullPathName().toRawUTF8(), 0600), 0);
    juce::MemoryBlock received;
    std::thread reader([&] { juce::FileInputStream(fifo).readIntoMemoryBlock(received); });
    // "x" has no extension, so the audio name is derived as x.wav, which is the FIFO, while the
    // marker list goes to an ordinary x.txt beside it.
    const auto run = runIn(dir.folder, withShortClip({"-o", "x", "--markers"}));
    releaseReaderOf(fifo);
    reader.join();
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(typeOf(fifo), (mode_t)S_IFIFO);
    ASSERT_GT(received.getSize(), 12u);
    // The RIFF size field counts everything after its first eight bytes: a stream of 1000 bytes
    // must carry 992. A clip sent twice, or sent before the cue chunks were added, would break the
    // equality.
    EXPECT_EQ(
        (juce::int64)juce::ByteOrder::littleEndianInt(static_cast<const char*>(received.getData()) + 4) + 8,
        (juce::int64)received.getSize());
    // Built with an explicit length because WAV data contains zero bytes, which would end a C
    // string early.
    const std::string bytes(static_cast<const char*>(received.getData()), received.getSize());
    EXPECT_NE(bytes.find("cue "), std::string::npos);
    EXPECT_NE(bytes.find("adtl"), std::string::npos);
    EXPECT_TRUE((dir / "x.txt").loadFileAsString().contains("walk"));

    // The zero device takes every write and would give endless bytes to a reader.
    if (mknod((dir / "z.wav").getFullPathName().toRawUTF8(), S_IFCHR | 0666, makedev(1, 5)) == 0)
    {
        // That this run ends at all is part of the check: reading the clip back from z.wav would
        // never reach an end of file.
        const auto toZero = runIn(dir.folder, withShortClip({"-o", "z", "--markers"}));
        EXPECT_EQ(toZero.exitCode, 0) << toZero.err;
        EXPECT_EQ(typeOf(dir / "z.wav"), (mode_t)S_IFCHR);
    }
}

TEST_F(CliHardening, AFullDiskFailsWithTheFileNamedAndKeepsTheOldPlan)
{
    RunFolder dir;
    const auto disk = dir / "disk";
    disk.createDirectory();
    // Two pages: the old plan takes one, and the new plan needs more than the other.
    if (mount("tmpfs", disk.getFullPathName().toRawUTF8(), "tmpfs", 0, "size=8k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here (the safe-write tests cover the failure path)";
    const auto plan = disk.getChildFile("plan.json");
    plan.replaceWithText("old plan");

    // The audio goes to the scratch folder and only the plan to the small disk, so the plan is the
    // one write that can run out of space. Three variations make it long enough to do so.
    const auto run =
        runIn(dir.folder,
              withShortClip({"-o", "clip.wav", "--plan-json", plan.getFullPathName(), "--variations", "3"}));
    // The disk's contents are collected before the unmount, which takes them away. The unmount
    // comes ahead of the expectations so that the scratch folder can be removed whatever they
    // find; MNT_DETACH lets it go through even if something still holds the disk.
    const auto kept = plan.loadFileAsString();
    const auto left = disk.findChildFiles(juce::File::findFilesAndDirectories, false).size();
    umount2(disk.getFullPathName().toRawUTF8(), MNT_DETACH);

    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("Write failed.")) << run.err;
    EXPECT_TRUE(run.err.contains(plan.getFullPathName())) << run.err;
    // Standard output lists what was written, so a plan that failed must not appear there.
    EXPECT_FALSE(run.out.contains(plan.getFullPathName())) << run.out;
    EXPECT_EQ(kept, "old plan");
    // The one entry is plan.json itself; a second would be a temporary left behind.
    EXPECT_EQ(left, 1);
}

// A clip with its markers and separate saddle file over an older one, on a disk filled to several levels:
// whatever the level, the clip is all old or all new, and a failure names its file.
TEST_F(CliHardening, AFullDiskLeavesAMarkedClipAllOldOrAllNew)
{
    RunFolder dir;
    const auto disk = dir / "disk";
    disk.createDirectory();
    if (mount("tmpfs", disk.getFullPathName().toRawUTF8(), "tmpfs", 0, "size=10m") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here (the safe-write tests cover the failure path)";
    // The two reference clips live in the scratch folder, outside the small disk, so that they are
    // always written in full. Only "clips" competes for space.
    const auto clips = disk.getChildFile("clips"), keep = dir / "old", fresh = dir / "new";
    // Only the duration changes between runs. The seed stays 5, so old and new clips get the same
    // file names and the new one really lands on the old one.
    const auto into = [](const juce::File& folder, int duration)
    {
        return juce::StringArray{"--saddle",
                                 "--separate",
                                 "--markers",
                                 "--set",
                                 "duration=" + juce::String(duration),
                                 "--seed",
                                 "5",
                                 "-o",
                                 folder.getFullPathName() + "/"};
    };
    ASSERT_EQ(runIn(dir.folder, into(keep, 2)).exitCode, 0);
    ASSERT_EQ(runIn(dir.folder, into(fresh, 3)).exitCode, 0);
    const auto oldFiles = contentsOf(keep), newFiles = contentsOf(fresh);
    int succeeded = 0;
    // The new clip needs about 3.1 MB beside the old one's: free space from nothing to more than that.
    for (const int freeKilobytes : {0, 800, 1550, 2300, 3080, 4000})
    {
        SCOPED_TRACE(freeKilobytes);
        // An earlier level may have replaced the clip, so each level starts again from a full copy
        // of the old one.
        clips.deleteRecursively();
        ASSERT_TRUE(keep.copyDirectoryTo(clips));
        const auto filler = disk.getChildFile("filler");
        struct statvfs space = {};
        statvfs(disk.getFullPathName().toRawUTF8(), &space);
        const auto available = (juce::int64)space.f_bavail * (juce::int64)space.f_frsize;
        // The filler takes all but the wanted space. With 7,000,000 bytes available and a level of
        // 800, 819,200 bytes stay free and the filler is 6,180,800. The lower bound of 0 covers a
        // level above what is available, where a negative size would turn into a huge size_t.
        const auto fill = std::max<juce::int64>(0, available - freeKilobytes * 1024LL);
        juce::MemoryBlock block((size_t)fill, true);
        filler.replaceWithData(block.getData(), block.getSize());

        const auto run = runIn(dir.folder, into(clips, 3));
        filler.deleteFile();
        // A new clip does not replace the older saddle files: clipStateProblems expects the new
        // ones beside them, numbered (2), and exactly two of them when the main files are new,
        // none when they are old.
        const auto problems = clipStateProblems(clips, oldFiles, newFiles, 1);
        EXPECT_TRUE(problems.isEmpty()) << problems.joinIntoString("\n") << run.err;
        if (run.exitCode == 0)
            ++succeeded;
        else
        {
            EXPECT_TRUE(run.err.contains("Audio export failed.") && run.err.contains(clips.getFullPathName()))
                << run.err;
        }
    }
    umount2(disk.getFullPathName().toRawUTF8(), MNT_DETACH);
    // At least one of the six levels must succeed and at least one must fail; otherwise the chosen
    // sizes no longer straddle the space the clip needs and the loop proves only one side.
    EXPECT_GT(succeeded, 0);
    EXPECT_LT(succeeded, 6);
}

TEST_F(CliHardening, StandardOutputThatCannotBeWrittenFailsTheRun)
{
    RunFolder dir;
    // Six runs: each kind of broken output meets the three things that can go there, which are the
    // written paths, the audio itself and the plan.
    for (const auto output : {StandardOutput::full, StandardOutput::closed})
        for (const auto& args : {juce::StringArray{"-o", "clip.wav"}, juce::StringArray{"-o", "-"},
                                 juce::StringArray{"-o", "a.wav", "--plan-json", "-"}})
        {
            SCOPED_TRACE(args.joinIntoString(" ") +
                         (output == StandardOutput::full ? " > /dev/full" : " >&-"));
            const auto run = runIn(dir.folder, withShortClip(args), output);
            EXPECT_EQ(run.exitCode, 1) << run.err;
            // The message may name the stream in words or by its device path, so either form is
            // accepted.
            EXPECT_TRUE(run.err.contains("standard output") || run.err.contains("/dev/stdout")) << run.err;
        }
}

TEST_F(CliHardening, UsageErrorsAreCaughtBeforeAnythingIsWritten)
{
    RunFolder dir;
    (dir / "x.wav").replaceWithText("audio");
    symlink("x.wav", (dir / "alias.wav").getFullPathName().toRawUTF8());
    const auto preset = dir / "p.clopwright";
    preset.replaceWithText(R"({"tempo": 60, "terrain": 0})");
    (dir / "hit.wav").replaceWithText("not really audio");
    // Links to folders that do not exist yet, one of them a chain.
    symlink("nd", (dir / "ndlink").getFullPathName().toRawUTF8());
    // Followed link by link, ndchain leads to ndlink/deeper/.., hence to ndlink and on to nd. So
    // ndchain/deeper and ndlink/deeper are one folder, though none of it exists yet and the system
    // could not resolve it.
    symlink("ndlink/deeper/../", (dir / "ndchain").getFullPathName().toRawUTF8());
    const auto before = dir.names();

    struct Case
    {
        juce::StringArray args;
        const char* text;
    };
    // Several collisions appear only once names are derived: "--save-preset p" means p.clopwright,
    // "nd/" with seed 5 means nd/Clopwright-walk-5.wav, and "nd/x" with --markers also writes
    // nd/x.txt, which ./ndlink/x.txt reaches through the link.
    const Case cases[] = {
        {{"-o", "out.wav", "--plan-json", "out.wav"}, "Two outputs name the same file"},
        {{"-o", "x.wav", "--plan-json", "alias.wav"}, "Two outputs name the same file"},
        {{"-o", "-", "--plan-json", "/dev/stdout"}, "Two outputs name the same file"},
        {{"p.clopwright", "--plan-json", "p.clopwright"}, "An output would overwrite an input: p.clopwright"},
        {{"--save-preset", "p", "--preset", "p.clopwright"}, "An output would overwrite an input"},
        {{"--add", "hit.wav", "-o", "hit.wav"}, "An output would overwrite an input: hit.wav"},
        {{"--set", "tempo=e5"}, "Not a number: tempo=e5"},
        {{"--set", "tempo=--5"}, "Not a number"},
        {{"--set", "tempo=1.5.5"}, "Not a number"},
        {{"--set", "tempo=-"}, "Not a number"},
        {{"--set", "tempo=1e999"}, "Not a number"},
        {{"--set", "tempo=0x10"}, "Not a number"},
        {{"--set", "duration=1:x"}, "Not a number"},
        {{"-o", "nd/", "--seed", "5", "--plan-json", "ndlink/Clopwright-walk-5.wav"},
         "Two outputs name the same file"},
        {{"-o", "ndlink/deeper/", "--seed", "5", "--plan-json", "ndchain/deeper/Clopwright-walk-5.wav"},
         "Two outputs name the same file"},
        {{"-o", "nd/x", "--plan-json", "./ndlink/x.txt", "--markers"}, "Two outputs name the same file"},
        // Numbers exactly as the help writes them: no white space around them, no sign in m:ss.
        {{"--set", "duration= 5"}, "Not a number"},
        {{"--set", "duration=5 "}, "Not a number"},
        {{"--set", "duration=\t5"}, "Not a number"},
        {{"--set", "duration=0:-5"}, "Not a number"},
        {{"--set", "duration=0:+5"}, "Not a number"},
        {{"--set", "duration=-1:5"}, "Not a number"},
        {{"--set", "duration=:5"}, "Not a number"},
        {{"--set", "duration=0:3e1"}, "Not a number"},
        {{"--set", "duration=0:5."}, "Not a number"},
        {{"--set", " tempo=60"}, "Unknown setting"},
        {{"--loudness", " -20"}, "--loudness needs"},
        {{"--loudness", "-20 "}, "--loudness needs"},
        {{"--true-peak", "-1\n"}, "--true-peak needs"},
        {{"--seed", " 5"}, "--seed needs"},
        {{"--jobs", "+2"}, "--jobs needs"},
        {{"--variations", "2 "}, "--variations needs"},
        {{"-x"}, "Unknown option: -x"},
        {{"-help"}, "Unknown option: -help"},
        {{"-"}, "Unknown option: -"},
        {{"--out", ""}, "--out needs"},
        {{"--plan-json", ""}, "--plan-json needs"},
        {{"--save-preset", "."}, "--save-preset needs a file name, not a folder"},
        {{"-o", "-", "--variations", "2"}, "takes one file"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.args.joinIntoString(" "));
        const auto run = runIn(dir.folder, c.args);
        EXPECT_EQ(run.exitCode, 2) << run.err;
        EXPECT_TRUE(run.err.contains(c.text)) << run.err;
        // Names alone would not show a file that was overwritten in place, which is why the
        // contents of x.wav and the preset are compared after the loop.
        EXPECT_EQ(dir.names(), before);
        EXPECT_TRUE(run.out.isEmpty()) << run.out;
    }
    EXPECT_EQ((dir / "x.wav").loadFileAsString(), "audio");
    EXPECT_EQ(preset.loadFileAsString(), R"({"tempo": 60, "terrain": 0})");
    // Guards the "--save-preset ." case. The dot is the scratch folder itself, so adding the
    // extension to its path would put a file next to the folder, where dir.names() does not look.
    EXPECT_FALSE(dir.folder.getSiblingFile(dir.folder.getFileName() + ".clopwright").exists());
}

TEST_F(CliHardening, FoldersAtOutputNamesAreErrorsAndSurvive)
{
    RunFolder dir;
    for (const auto* folder : {"take.wav", "p.clopwright", "Clopwright-walk-11.wav"})
        (dir / folder).createDirectory();
    const auto before = dir.names();

    // Each list reaches one of the folders by a derived name: "take" becomes take.wav, "p" becomes
    // p.clopwright, and the empty list falls back to the generated name for seed 11.
    for (const auto& args : {juce::StringArray{"-o", "take"},
                             juce::StringArray{"-o", "new.wav", "--save-preset", "p"}, juce::StringArray{}})
    {
        SCOPED_TRACE(args.joinIntoString(" "));
        const auto run = runIn(dir.folder, withShortClip(args));
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_TRUE(run.err.contains("is a folder")) << run.err;
        // In the preset case this also means that new.wav was not written, although only the
        // preset's name was unusable.
        EXPECT_EQ(dir.names(), before);
    }
}

TEST_F(CliHardening, NamesAreTakenLiterallyAndAddStopsAtTheNextOption)
{
    RunFolder dir;
    struct Case
    {
        juce::StringArray args;
        juce::StringArray written; // the folder's entries afterwards
    };
    // A leading dot is part of the name and starts no extension, so .hidden becomes .hidden.wav,
    // while .take.txt loses only its .txt. A tilde is an ordinary character and not the home
    // folder: "~/" makes a folder called "~".
    const Case cases[] = {
        {{"-o", ".hidden"}, {".hidden.wav"}},
        {{"-o", ".take.txt", "--format", "mp3-128"}, {".take.mp3"}},
        {{"-o", "~x.wav"}, {"~x.wav"}},
        {{"-o", "~y", "--saddle", "--separate"}, {"~y-saddle.wav", "~y.wav"}},
        {{"-o", "~/"}, {"~"}},
        {{"--save-preset", ".keep", "-o", "a.wav"}, {".keep.clopwright", "a.wav"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.args.joinIntoString(" "));
        RunFolder run;
        const auto result = runIn(run.folder, withShortClip(c.args));
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(run.names().joinIntoString(" "), c.written.joinIntoString(" "));
    }

    // --add takes the recordings up to "-o", which is the output again.
    const auto recording = dir / "hit.wav";
    {
        // The inner block closes the stream, and so flushes it, before the renderer opens the
        // recording.
        juce::FileOutputStream out(recording);
        // A 48 kHz mono 16-bit WAV of one short click, enough to be imported as a sample.
        const int frames = 4800;
        out.write("RIFF", 4);
        // 4800 frames of two bytes are 9600 bytes of data, so the RIFF size is 36 + 9600 = 9636
        // and the whole file is 9644 bytes. writeInt and writeShort are little-endian, as WAV
        // requires.
        out.writeInt(36 + frames * 2);
        out.write("WAVEfmt ", 8);
        out.writeInt(16);
        out.writeShort(1);
        out.writeShort(1);
        out.writeInt(48000);
        out.writeInt(96000);
        out.writeShort(2);
        out.writeShort(16);
        out.write("data", 4);
        out.writeInt(frames * 2);
        // The first 200 frames, about 4 ms, hold a sine that fades linearly from 20000 to nothing;
        // the other 4600 are silence.
        for (int i = 0; i < frames; ++i)
            out.writeShort((short)(i < 200 ? 20000 * std::sin(i * 0.3) * (1.0 - i / 200.0) : 0));
    }
    // Were "-o" or "mine.wav" taken as further recordings, mine.wav would not be written.
    // "Skipped" on standard error would mean that a recording was turned down.
    const auto added =
        runIn(dir.folder, {"--add", "hit.wav", "-o", "mine.wav", "--surface", "none", "--set", "duration=2"});
    EXPECT_EQ(added.exitCode, 0) << added.err;
    EXPECT_FALSE(added.err.contains("Skipped")) << added.err;
    EXPECT_TRUE((dir / "mine.wav").existsAsFile());
}

// Every name in a folder, as the bytes on disk.
std::set<std::string> bytesOfNames(const juce::File& folder)
{
    // Reads the folder with readdir because names that are not UTF-8 must be compared byte for
    // byte. Names that begin with a dot are left out, "." and ".." among them, and a folder that
    // cannot be opened gives an empty set.
    std::set<std::string> names;
    if (DIR* listing = opendir(nativePathOf(folder).c_str()))
    {
        while (const auto* entry = readdir(listing))
            if (entry->d_name[0] != '.')
                names.insert(entry->d_name);
        closedir(listing);
    }
    return names;
}

// -o keeps its bytes when the extension is added or replaced, UTF-8 or not, and a name as long as a folder
// takes needs no room for a temporary's suffix.
TEST_F(CliHardening, OutputNamesKeepTheirBytesAndMayBeAsLongAsTheSystemAllows)
{
    // 251 characters and a four-character extension make 255, the usual Linux limit for one name.
    // Any suffix added to it for a temporary would be refused.
    const std::string longest(251, 'n');
    struct Case
    {
        std::string out;
        std::set<std::string> written;
    };
    // The bytes ff and fe never occur in UTF-8, the third name is Latin-1, and the fourth is valid
    // UTF-8 with two-byte letters. The output is WAV in each case, so .mp3 and .x are replaced,
    // and --markers adds the .txt.
    const Case cases[] = {
        {"bad\xff\xfe.wav", {"bad\xff\xfe.wav", "bad\xff\xfe.txt"}},
        {"bad\xff\xfe", {"bad\xff\xfe.wav", "bad\xff\xfe.txt"}},
        {"d\xe9j\xe0.mp3", {"d\xe9j\xe0.wav", "d\xe9j\xe0.txt"}},
        {"zaz\xc3\xb3\xc5\x82\xc4\x87.x",
         {"zaz\xc3\xb3\xc5\x82\xc4\x87.wav", "zaz\xc3\xb3\xc5\x82\xc4\x87.txt"}},
        {longest + ".wav", {longest + ".wav", longest + ".txt"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.out);
        // The captured streams go to a folder of their own so that the listing of dir holds
        // nothing but the renderer's files. runIn is not used because it returns the output as
        // decoded text, while the printed paths are compared here as raw bytes.
        RunFolder dir, logs;
        RendererRun run;
        finishRun(startRenderer(withShortClip({"--markers", "-o", textOfNativePath(c.out)}), dir.folder,
                                StandardOutput::captured, logs / "out", logs / "err"),
                  run);
        EXPECT_EQ(run.exitCode, 0) << (logs / "err").loadFileAsString();
        EXPECT_EQ(bytesOfNames(dir.folder), c.written);
        juce::MemoryBlock printed;
        (logs / "out").loadFileAsData(printed);
        const std::string paths(static_cast<const char*>(printed.getData()), printed.getSize());
        for (const auto& name : c.written) // the printed paths are the bytes on disk
            EXPECT_NE(paths.find("/" + name + "\n"), std::string::npos) << paths;
    }

    // A folder named with such bytes, made by a trailing slash.
    RunFolder dir;
    // textOfNativePath puts the odd byte into a juce::String, and startRenderer turns it back into
    // the same byte with nativePathOf when it builds the arguments.
    const auto run = runIn(dir.folder, withShortClip({"-o", textOfNativePath("f\xff/")}));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(bytesOfNames(dir.folder), std::set<std::string>{"f\xff"});
    EXPECT_EQ(bytesOfNames(dir / textOfNativePath("f\xff")), std::set<std::string>{"Clopwright-walk-11.wav"});
}

TEST_F(CliHardening, ALoadedSeedIsNormalisedOnceForTheFileNameAndThePresetSaved)
{
    RunFolder dir;
    (dir / "neg.clopwright").replaceWithText(R"({"tempo": 60, "terrain": 0, "seed": -5})");
    // withShortClip is avoided here, since its --seed 11 would compete with the seed from the
    // preset. The expected value is -5 brought into the non-negative 31-bit range: 2147483648 - 5
    // = 2147483643.
    const auto run = runIn(dir.folder, {"neg.clopwright", "--surface", "stone", "--set", "duration=2",
                                        "--save-preset", "again", "-o", "./"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE((dir / "Clopwright-walk-2147483643.wav").existsAsFile()) << dir.names().joinIntoString(" ");
    EXPECT_EQ((int)juce::JSON::parse((dir / "again.clopwright").loadFileAsString())["seed"], 2147483643);
}

TEST_F(CliHardening, PresetsAreReadOnlyFromSmallRegularFiles)
{
    RunFolder dir;
    // Nobody ever writes to this FIFO, so a plain blocking open of it for reading would hang the
    // run. The type has to be found out some other way first.
    ASSERT_EQ(mkfifo((dir / "fifo.clopwright").getFullPathName().toRawUTF8(), 0600), 0);
    {
        // Sparse: four gibibytes claimed, nothing on disk.
        const int fd =
            open((dir / "huge.clopwright").getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        // The cast comes before the shift because 4 << 30 does not fit in an int.
        EXPECT_EQ(ftruncate(fd, (off_t)4 << 30), 0);
        close(fd);
    }
    juce::String padded(R"({"tempo": 60})");
    // Padded to 1,048,577 characters, one more than 1 MiB. Trailing spaces leave the JSON valid,
    // so size is the only ground for refusing it.
    padded = padded.paddedRight(' ', 1024 * 1024 + 1);
    (dir / "padded.clopwright").replaceWithText(padded);

    (dir / "presets").createDirectory();
    (dir / "presets/x.clopwright").replaceWithText("{\r\n  \"gait\": 1,\r\n  \"tempo\": -x\r\n}");
    (dir / "list.clopwright").replaceWithText("[60]");

    // After the window's text: the file as given and why it is no preset.
    struct Case
    {
        const char* preset;
        const char* message;
    };
    // In presets/x.clopwright the bad value is on the third line, which also shows that "\r\n"
    // counts as one line end and not two.
    const Case cases[] = {
        {"/dev/zero", "Preset file error. /dev/zero: not a regular file"},
        {"fifo.clopwright", "Preset file error. fifo.clopwright: not a regular file"},
        {"huge.clopwright", "Preset file error. huge.clopwright: larger than 1 MiB"},
        {"padded.clopwright", "Preset file error. padded.clopwright: larger than 1 MiB"},
        {".", "Preset file error. .: not a regular file"},
        {"missing.clopwright", "Preset file error. missing.clopwright: No such file or directory"},
        {"presets/x.clopwright", "Preset file error. presets/x.clopwright: line 3: expected a number"},
        {"list.clopwright", "Preset file error. list.clopwright: not a JSON object"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.preset);
        const auto run = runIn(dir.folder, {"--preset", c.preset});
        EXPECT_EQ(run.exitCode, 1);
        // The whole of standard error is compared, so an extra line of any kind fails the case.
        EXPECT_EQ(run.err.trimEnd(), c.message);
    }
}

// A render error that comes from the bank says which file and what is wrong with it.
TEST_F(CliHardening, BankErrorsNameTheBankFileAndTheReason)
{
    RunFolder dir;
    const auto program = dir / "clopwright-render";
    // A copy of the program in an empty folder has no sounds.bin beside it, so the test decides
    // what the bank looks like without touching the built one.
    ASSERT_TRUE(rendererProgram().copyFileTo(program));
    chmod(program.getFullPathName().toRawUTF8(), 0755);
    const auto bank = (dir / "sounds.bin").getFullPathName();
    // Standard output and standard error come back as one text. The process keeps the test's own
    // working folder, which is why outputs are given as full paths through dir.path.
    const auto runCopy = [&](const juce::StringArray& args)
    {
        juce::StringArray command{program.getFullPathName()};
        command.addArray(args);
        juce::ChildProcess process;
        process.start(command, juce::ChildProcess::wantStdErr | juce::ChildProcess::wantStdOut);
        const auto text = process.readAllProcessOutput();
        process.waitForProcessToFinish(60000);
        return text.trimEnd();
    };
    EXPECT_EQ(runCopy({"--set", "duration=2", "-o", dir.path("a.wav")}),
              "Unable to read sounds.bin " + bank + ": No such file or directory");
    // With the surface off and the saddle on, the missing bank is reported as a render error, so
    // the same cause has a second wording to check.
    EXPECT_EQ(runCopy({"--surface", "none", "--saddle", "--set", "duration=2", "-o", dir.path("a.wav")}),
              "Render error: sounds.bin (" + bank + ": No such file or directory)");
    (dir / "sounds.bin").replaceWithText("short");
    // "short" is five bytes. The size the bank should have is left out of the comparison, so a
    // changed bank does not break the test.
    EXPECT_TRUE(runCopy({"--set", "duration=2", "-o", dir.path("a.wav")})
                    .startsWith("Unable to read sounds.bin " + bank + ": holds 5 bytes of the "));
}

TEST_F(CliHardening, HelpSaysHowTheDurationDialReadsMinutes)
{
    RunFolder dir;
    const auto help = runIn(dir.folder, {"--help"}).out;
    // The help has to spell this out because the result surprises: 1:30 sets 30 seconds, not 90.
    EXPECT_TRUE(help.contains("minutes are ignored")) << help;
    EXPECT_TRUE(help.contains("1:30 is 30 s")) << help;
}

} // namespace
} // namespace clop::test
