#include "tests/cli/CliRunSupport.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <csignal>
#include <map>
#include <sys/wait.h>

namespace clop::test
{
namespace
{

juce::StringArray clipArgs(int duration)
{
    return {"--seed",
            "100",
            "--variations",
            "12",
            "--jobs",
            "2",
            "--saddle",
            "--separate",
            "--markers",
            "--set",
            "duration=" + juce::String(duration),
            "-o",
            "clips/"};
}

// Each clip's four files (the hoof and saddle WAVs and their label files) are all of the old run or all of
// the new one, and nothing else is left, whenever the run is stopped.
TEST(CliSignals, AnInterruptedRunLeavesEachClipAllOldOrAllNew)
{
    if (!rendererProgram().existsAsFile())
        GTEST_SKIP() << "clopwright-render was not built";

    RunFolder oldRun, newRun;
    ASSERT_EQ(runIn(oldRun.folder, clipArgs(2)).exitCode, 0);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(runIn(newRun.folder, clipArgs(3)).exitCode, 0);
    const auto runTime = std::chrono::steady_clock::now() - started;
    const auto oldFiles = contentsOf(oldRun / "clips"), newFiles = contentsOf(newRun / "clips");
    ASSERT_EQ(oldFiles.size(), 48u);

    int trial = 0;
    for (const int sig : {SIGINT, SIGTERM, SIGHUP})
    {
        SCOPED_TRACE(sig);
        RunFolder dir;
        ASSERT_TRUE((oldRun / "clips").copyDirectoryTo(dir / "clips"));
        const auto out = dir / "out", err = dir / "err";
        const pid_t pid = startRenderer(clipArgs(3), dir.folder, StandardOutput::captured, out, err);
        ASSERT_GT(pid, 0);
        // Spread over the run, so that the signals land in different clips and phases.
        std::this_thread::sleep_for(runTime * (2 + 3 * trial++) / 12);
        kill(pid, sig);
        int status = 0;
        waitpid(pid, &status, 0);

        const auto problems = clipStateProblems(dir / "clips", oldFiles, newFiles, 12);
        EXPECT_TRUE(problems.isEmpty()) << problems.joinIntoString("\n");
    }
}

} // namespace
} // namespace clop::test
