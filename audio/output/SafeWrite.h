#pragma once

#include "audio/sources/TemporaryFile.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <sys/types.h>
#include <vector>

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
// The same, but an existing regular file is never replaced (StagedWrite::keepExistingFiles).
juce::Result writeNewFileSafely(const juce::File& target, const juce::String& utf8Text);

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

// One file staged for an all-or-nothing write. `write` fills a temporary: for a regular target an unnamed
// file in the target's folder (or, where the file system has none, a hidden ".clopwright-<12 hex>.tmp"
// there), for a FIFO, device or standard output one in the user's runtime folder. Nothing of it is visible
// under the target's name until `commit`, which renames it over a regular target (after it was synced and
// given the old file's permissions) or copies the finished bytes once into a FIFO, device or standard output.
// A target the user may not write is refused before anything is written ("<path>: read-only file"). The
// temporary goes with the object. Several files that belong together are committed by a StagedWrite.
class StagedFile
{
public:
    explicit StagedFile(const juce::File& target);
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // `write` must fill the file it is given completely (it may reopen and truncate it by that name, which
    // stays valid until the call returns) and return false on any failure. The name is not the target's.
    juce::Result write(const std::function<bool(const juce::File& fileToWrite)>& write);
    juce::Result write(const void* data, size_t size);
    // Puts this one file in place.
    juce::Result commit();

    const juce::File& target() const { return requested; }
    bool isWritten() const { return written; }
    // True when the target is a FIFO, device or standard output, which get the bytes where they stand.
    bool isWrittenWhereItStands() const { return kind != Kind::replace; }

private:
    friend class StagedWrite;

    enum class Kind
    {
        replace,
        direct,
        standardOutput
    };

    juce::Result prepare();
    juce::Result finishWrite(bool written, int error);
    juce::Result failure(const juce::String& reason) const;
    juce::Result copyOut();

    juce::File requested, destination;
    TemporaryFile temporary;
    Kind kind = Kind::replace;
    mode_t mode = 0666;
    bool existed = false;
    bool written = false;
};

// The files of one result, committed together: every file is written (StagedFile::write) first, and
// `commit` then puts all of them in place or none. FIFOs, devices and standard output get their bytes first;
// the regular targets are then renamed into place with SIGINT, SIGTERM and SIGHUP held off, each old file
// swapped out so that a failed rename puts back every file already replaced. An interrupt therefore leaves
// all old or all new files; only SIGKILL can split a commit between two renames, and it never leaves a torn
// file. Files are committed in the order they were added.
class StagedWrite
{
public:
    StagedWrite() = default;
    StagedWrite(const StagedWrite&) = delete;
    StagedWrite& operator=(const StagedWrite&) = delete;

    // A new file of this write; the reference stays valid for the object's life.
    StagedFile& add(const juce::File& target);
    // Fails, committing nothing, unless every added file was written.
    juce::Result commit();
    // From now on a commit replaces no existing file: a target that exists when its rename comes (even one
    // that appeared after the caller checked) fails the commit with "File exists" and is kept.
    void keepExistingFiles() { keepExisting = true; }

    int size() const { return (int)files.size(); }
    StagedFile& operator[](int index) { return *files[(size_t)index]; }

private:
    std::vector<std::unique_ptr<StagedFile>> files;
    bool keepExisting = false;
};

} // namespace clop
