#include "tests/cli/CliRunSupport.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <csignal>
#include <sys/wait.h>

namespace clop::test
{
namespace
{

bool holdsTemporary(const juce::File& folder)
{
    for (const auto& entry : folder.findChildFiles(juce::File::findFiles, false))
        if (entry.getFileName().contains("_temp"))
            return true;
    return false;
}

juce::String namesIn(const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& entry : folder.findChildFiles(juce::File::findFiles, false))
        names.add(entry.getFileName());
    return names.joinIntoString(" ");
}

// A run interrupted while its export is being written ends by that signal (a shell reports 128 + N) and
// leaves no temporary file behind.
TEST(CliSignals, AnInterruptedExportLeavesNoTemporaryFile)
{
    if (!rendererProgram().existsAsFile())
        GTEST_SKIP() << "clopwright-render was not built";

    for (const int sig : {SIGINT, SIGTERM, SIGHUP})
    {
        SCOPED_TRACE(sig);
        RunFolder dir;
        const auto out = dir / "out", err = dir / "err";
        const auto clips = dir / "clips";
        // The dearest settings: the longest clip with start and stop, the saddle layer, MP3 at 320 kbit/s,
        // over and over, so that a temporary file is being written for most of the run.
        const pid_t pid =
            startRenderer({"--gait", "gallop", "--set", "duration=30", "--set", "motionStartTime=15", "--set",
                           "motionStopTime=15", "--start", "--stop", "--saddle", "--format", "mp3-320",
                           "--variations", "200", "-o", "clips/"},
                          dir.folder, StandardOutput::captured, out, err);
        ASSERT_GT(pid, 0);

        int status = 0;
        bool ended = false; // before the signal: something went wrong
        const bool seen = waitFor(
            [&]
            {
                ended = waitpid(pid, &status, WNOHANG) == pid;
                return ended || holdsTemporary(clips);
            },
            std::chrono::seconds(60));
        if (!ended)
        {
            kill(pid, sig);
            waitpid(pid, &status, 0);
        }

        ASSERT_FALSE(ended) << "the renderer ended first: " << err.loadFileAsString();
        ASSERT_TRUE(seen) << "no temporary file appeared";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig)
            << "status " << status << ": " << err.loadFileAsString();
        EXPECT_FALSE(holdsTemporary(clips)) << namesIn(clips) << err.loadFileAsString();
    }
}

} // namespace
} // namespace clop::test
