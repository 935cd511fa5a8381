#pragma once

#include <functional>
#include <string>

namespace clop
{

// A fresh name for a hidden temporary file, ".clopwright-" + 12 lowercase hexadecimal digits + ".tmp": short
// and of fixed length, so that it fits beside any legal target name, and never taken for a result. Safe to
// call from any thread at once (no shared generator).
std::string temporaryFileName();

// True for a name of that form.
bool isTemporaryFileName(const std::string& name);

// Removes, from folder itself (links are not followed), the temporaries of that form that were last changed
// more than maxAgeSeconds ago: those a killed writer left behind. Younger ones may be another writer's.
// `alsoMatches` names further temporaries (an older naming) to treat alike.
void removeStaleTemporaries(const std::string& folder, long maxAgeSeconds,
                            const std::function<bool(const std::string& name)>& alsoMatches = {});

// A file being written, not yet visible under any name. Where the file system can, it is unnamed
// (O_TMPFILE), so that a writer killed at any moment leaves nothing; otherwise it has a temporary name and is
// registered with the interrupt clean-up for as long as it exists under it. Not copyable.
class TemporaryFile
{
public:
    TemporaryFile() = default;
    ~TemporaryFile();
    TemporaryFile(TemporaryFile&& other) noexcept;
    TemporaryFile& operator=(TemporaryFile&& other) noexcept;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Opens a new file in folder, for reading and writing, owned by the caller only (0600). With
    // `nameless`, an unnamed file that can never be linked (content bound for a pipe) may be made even where
    // the file system has no unnamed files: it is then unlinked at once. Returns false with errno set.
    bool create(const std::string& folder, bool nameless = false);

    bool isOpen() const { return fd >= 0; }
    int descriptor() const { return fd; }
    // A path that opens this very file again ("/proc/self/fd/N"), for writers that want a name.
    std::string reopenPath() const;

    // Gives the file its hidden temporary name in its folder (a no-op when it has one already) and registers
    // it with the interrupt clean-up. Returns the name's full path, or an empty string with errno set.
    std::string giveName();
    // The full path of its current name; empty while it is unnamed.
    const std::string& namedPath() const { return path; }
    // Forgets the name without removing it: the name was renamed away (the file is in place).
    void releaseName();

    // Closes the file and removes its temporary name, if it still has one.
    void discard();

private:
    int fd = -1;
    bool linkable = false; // unnamed but can be linked into folder
    int registration = -1;
    std::string folder, path;
};

} // namespace clop
