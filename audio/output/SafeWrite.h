#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace clop
{

// Writes one whole file so that the target is either its old self or the complete new content.
// A regular target (or a new one): a temporary file beside it (the symlink's destination, when the target is
// a symlink, so the link survives), `write` fills it, it is flushed and its size checked, then renamed over
// the target. An existing FIFO, character device or "-" (standard output) is written directly. An existing
// directory is an error and is never removed. The temporary is registered for removal on
// SIGINT/SIGTERM/SIGHUP while it exists. On failure the Result's message names the file; nothing of the new
// content remains.
juce::Result writeFileSafely(const juce::File& target,
                             const std::function<bool(const juce::File& fileToWrite)>& write);
juce::Result writeFileSafely(const juce::File& target, const juce::MemoryBlock& content);
juce::Result writeFileSafely(const juce::File& target, const juce::String& utf8Text); // no byte-order mark

// The file that stands for "-": the process's standard output, written where it stands (never replaced).
juce::File standardOutputFile();

// Where a write aimed at target lands: every symbolic link followed to its final destination, which need not
// exist yet.
juce::File resolveWriteTarget(const juce::File& target);

// A key that is equal for two names exactly when they reach one file: the device and inode of an existing
// file (links followed), otherwise the resolved write target.
juce::String fileIdentity(const juce::File& file);

// True when both names reach one file: the same destination after links, or one existing file (hard links,
// /dev/stdout redirected to it).
bool isSameFile(const juce::File& a, const juce::File& b);

// True for targets that are written where they stand: an existing FIFO or character device, standard output.
bool isWrittenDirectly(const juce::File& target);

// The file called name in folder, taken literally: the framework would read a name that starts with "~" as a
// home folder.
juce::File literalChild(const juce::File& folder, const juce::String& name);

// The file a chosen name is written to with the given extension (".wav"): the name's extension replaced,
// where a leading dot starts no extension (".hidden" gives ".hidden.wav"). A FIFO, device or standard output
// keeps its name. Callers refuse folders before asking.
juce::File targetWithExtension(const juce::File& chosen, const juce::String& extension);

// One file staged for an all-or-nothing write. `write` fills a temporary file; `commit` puts it in place
// (rename over a regular target, or a copy into a FIFO, device or standard output). Several staged files let
// a caller write everything first and commit only when all of it worked. The temporary goes with the object.
class StagedFile
{
public:
    explicit StagedFile(const juce::File& target);
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // `write` must fill the given file completely (it may reopen and truncate it) and return false on any
    // failure.
    juce::Result write(const std::function<bool(const juce::File& fileToWrite)>& write);
    juce::Result write(const void* data, size_t size);
    juce::Result commit();

    const juce::File& target() const { return requested; }

private:
    enum class Kind
    {
        replace,
        direct,
        standardOutput
    };

    juce::Result prepare();
    juce::Result finishWrite(bool written);
    juce::Result failure(const juce::String& reason) const;
    void discardTemporary();

    juce::File requested, destination, temporary;
    Kind kind = Kind::replace;
    int registration = -1;
    bool written = false;
};

} // namespace clop
