#pragma once

#include "tests/export/ExportTestSupport.h"

#include "audio/output/NativePath.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <map>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace clop::test
{

inline juce::File rendererProgram()
{
    return juce::File(CLOPWRIGHT_BIN_DIR).getChildFile("clopwright-render");
}

// What the renderer's standard output is during a run.
enum class StandardOutput
{
    captured, // a file whose content the run returns
    full,     // /dev/full: every write fails
    closed    // not open at all
};

struct RendererRun
{
    int exitCode = -1; // -1 when the process did not exit normally
    int signal = 0;    // the signal that ended it, if one did
    juce::String out, err;
};

// Starts the renderer in a folder, with its standard streams set up as asked and the interrupt signals at
// their default actions (whatever the test runner inherited). Returns the process id, or -1.
inline pid_t startRenderer(const juce::StringArray& args, const juce::File& folder, StandardOutput output,
                           const juce::File& outFile, const juce::File& errFile)
{
    std::vector<std::string> words{rendererProgram().getFullPathName().toStdString()};
    for (const auto& arg : args)
        words.push_back(nativePathOf(arg)); // bytes that are not UTF-8 travel as their stand-ins
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.getFullPathName().toRawUTF8());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (output == StandardOutput::closed)
        posix_spawn_file_actions_addclose(&actions, 1);
    else
        posix_spawn_file_actions_addopen(
            &actions, 1, output == StandardOutput::full ? "/dev/full" : outFile.getFullPathName().toRawUTF8(),
            O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.getFullPathName().toRawUTF8(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
        sigaddset(&defaults, sig);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return pid;
}

inline void finishRun(pid_t pid, RendererRun& run)
{
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid)
    {
        if (WIFEXITED(status))
            run.exitCode = WEXITSTATUS(status);
        if (WIFSIGNALED(status))
            run.signal = WTERMSIG(status);
    }
}

// Runs the renderer to its end in the given folder.
inline RendererRun runIn(const juce::File& folder, const juce::StringArray& args,
                         StandardOutput output = StandardOutput::captured)
{
    juce::TemporaryFile out, err;
    RendererRun run;
    finishRun(startRenderer(args, folder, output, out.getFile(), err.getFile()), run);
    run.out = out.getFile().loadFileAsString();
    run.err = err.getFile().loadFileAsString();
    return run;
}

// Polls until the condition holds or the time is up; true when it held.
inline bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A fresh folder for one run, removed with everything in it.
using RunFolder = ScratchFolder;

// A finished run's standard output, with its standard error after it unless told otherwise.
struct CapturedRun
{
    int exitCode = -1;
    juce::String output;
};

inline CapturedRun runRenderer(const juce::StringArray& args, bool withErrors = true)
{
    juce::StringArray command{rendererProgram().getFullPathName()};
    command.addArray(args);
    juce::ChildProcess process;
    CapturedRun run;
    if (process.start(command, withErrors ? juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr
                                          : juce::ChildProcess::wantStdOut))
    {
        run.output = process.readAllProcessOutput();
        process.waitForProcessToFinish(60000);
        run.exitCode = (int)process.getExitCode();
    }
    return run;
}

// Every file of a folder by name, with a digest of its bytes.
using FileContents = std::map<juce::String, juce::String>;
inline FileContents contentsOf(const juce::File& folder)
{
    FileContents contents;
    for (const auto& file : folder.findChildFiles(juce::File::findFiles, false))
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData(bytes);
        contents[file.getFileName()] = juce::String((juce::int64)bytes.getSize()) + ":" +
                                       juce::String(bytes.toBase64Encoding().hashCode64());
    }
    return contents;
}

// What is wrong with a folder of clips written with --saddle --separate --markers over an older run's: each
// clip must be all old (its four files as the old run left them) or all new (its main files as the new run
// wrote them, and the new saddle files beside the old ones, numbered (2)), and nothing else may be there.
inline juce::StringArray clipStateProblems(const juce::File& folder, const FileContents& oldFiles,
                                           const FileContents& newFiles, size_t clips)
{
    juce::StringArray problems;
    const auto now = contentsOf(folder);
    const auto everything = folder.findChildFiles(juce::File::findFilesAndDirectories, false);
    if ((size_t)everything.size() != now.size())
        problems.add("something besides files is left");
    std::map<juce::String, std::pair<juce::String, int>> seeds; // main files' state, numbered files
    for (const auto& [name, content] : now)
    {
        const auto clip = name.contains("-saddle") ? name.upToFirstOccurrenceOf("-saddle", false, false)
                                                   : name.upToLastOccurrenceOf(".", false, false);
        const auto plain = name.replace("(2)", "");
        juce::String state = "torn";
        if (name != plain)
            state = newFiles.count(plain) > 0 && content == newFiles.at(plain) ? "new" : "torn";
        else if (oldFiles.count(name) > 0 && content == oldFiles.at(name))
            state = "old";
        else if (!name.contains("-saddle") && newFiles.count(name) > 0 && content == newFiles.at(name))
            state = "new";
        if (state == "torn")
            problems.add(name + " is neither the old file nor the new one");
        auto& [mainState, numbered] = seeds[clip];
        if (name != plain)
            ++numbered;
        else if (!name.contains("-saddle"))
        {
            if (mainState.isNotEmpty() && mainState != state)
                problems.add(clip + ": its main files are split");
            mainState = state;
        }
    }
    if (seeds.size() != clips)
        problems.add(juce::String((int)seeds.size()) + " clips instead of " + juce::String((int)clips));
    for (const auto& [clip, state] : seeds)
        if (state.second != (state.first == "new" ? 2 : 0))
            problems.add(clip + ": " + state.first + " main files with " + juce::String(state.second) +
                         " new saddle files");
    return problems;
}

} // namespace clop::test
