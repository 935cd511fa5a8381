/*
 * Writes a target in two steps: StagedFile::write fills a temporary file and syncs it to disk, and
 * commit renames it over the destination or copies it into a pipe, a device or standard output.
 * prepare sorts the target into a kind, which decides both the staging folder and the route that
 * commit takes. The temporary path and its InterruptCleanup slot are set and cleared together
 * while signals are blocked on the thread. The writeFileSafely overloads run both steps in a row,
 * while a caller with several files can stage them all before committing the first.
 */
#include "audio/output/SafeWrite.h"

#include "audio/output/InterruptCleanup.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace clop
{

namespace
{
constexpr int maximumLinkHops = 40;
constexpr size_t copyChunkBytes = 65536;

std::string pathOf(const juce::File& file)
{
    return file.getFullPathName().toStdString();
}

juce::String errnoText(int error)
{
    return juce::String::fromUTF8(std::strerror(error));
}

bool namesStandardOutput(const juce::File& file)
{
    // Compares the spelling only; a regular file that standard output was redirected to is
    // recognised by its inode in isStandardOutputFile.
    const auto path = file.getFullPathName();
    return path == "/dev/stdout" || path == "/dev/fd/1" || path == "/proc/self/fd/1";
}

bool sameInode(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True when the file is what standard output was redirected to.
bool isStandardOutputFile(const struct stat& info)
{
    struct stat out = {};
    // Such a file must be written through the open descriptor: a rename would put a new inode
    // under the name and leave standard output attached to the old one.
    return S_ISREG(info.st_mode) && fstat(STDOUT_FILENO, &out) == 0 && S_ISREG(out.st_mode) &&
           sameInode(info, out);
}

std::string folderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    // "/x/a.wav" gives "/x", while "/a.wav" gives "/" and not an empty string.
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string nameOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool writeAll(int fd, const void* data, size_t size)
{
    auto* bytes = static_cast<const char*>(data);
    while (size > 0)
    {
        // write may take only part of the data, so the loop moves on by what was accepted. A size
        // of zero succeeds without touching the pointer.
        const auto done = ::write(fd, bytes, size);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        bytes += done;
        size -= (size_t)done;
    }
    return true;
}

// Copies a finished file into an already open descriptor; errno tells why it failed.
bool copyInto(const std::string& from, int to)
{
    const int source = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0)
        return false;
    std::vector<char> buffer(copyChunkBytes);
    bool ok = true;
    for (;;)
    {
        const auto got = ::read(source, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
        {
            // Zero bytes mean the end of the file and success; a negative count is a read error.
            ok = got == 0;
            break;
        }
        if (!writeAll(to, buffer.data(), (size_t)got))
        {
            ok = false;
            break;
        }
    }
    // close may change errno, which the caller reads to report the reason, so it is saved across
    // the call.
    const int error = errno;
    close(source);
    errno = error;
    return ok;
}
} // namespace

juce::File standardOutputFile()
{
    return juce::File("/dev/stdout");
}

juce::File resolveWriteTarget(const juce::File& target)
{
    auto path = pathOf(target);
    // The bound ends a cycle of links, in which case the path reached last is returned.
    for (int hop = 0; hop <= maximumLinkHops; ++hop)
    {
        // The folder is made canonical so that two spellings of one place compare equal.
        char folder[PATH_MAX];
        if (realpath(folderOf(path).c_str(), folder) != nullptr)
            path = std::string(folder) + (folder[1] == 0 ? "" : "/") + nameOf(path);

        struct stat info = {};
        // A path that does not exist also ends the walk, so a dangling link resolves to the file
        // it points at and a write creates that file.
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            break;
        char link[PATH_MAX];
        // readlink adds no terminating zero, hence the explicit length when the string is built.
        const auto length = readlink(path.c_str(), link, sizeof link - 1);
        if (length <= 0)
            break;
        const std::string next(link, (size_t)length);
        // A relative link counts from the link's own folder: "/a/x" pointing to "../b/y" becomes
        // "/a/../b/y", which realpath tidies in the next round if the folder exists.
        path = next[0] == '/' ? next : folderOf(path) + "/" + next;
    }
    return juce::File(juce::String::fromUTF8(path.c_str()));
}

juce::String fileIdentity(const juce::File& file)
{
    struct stat info = {};
    // An existing file is identified by device and inode, so hard links and symbolic links to it
    // compare equal. A missing file has no inode and falls back to its resolved path.
    if (stat(pathOf(file).c_str(), &info) == 0)
        return "inode:" + juce::String((juce::int64)info.st_dev) + ":" +
               juce::String((juce::int64)info.st_ino);
    return "path:" + resolveWriteTarget(file).getFullPathName();
}

bool isSameFile(const juce::File& a, const juce::File& b)
{
    return fileIdentity(a) == fileIdentity(b);
}

bool isWrittenDirectly(const juce::File& target)
{
    if (namesStandardOutput(target))
        return true;
    struct stat info = {};
    return stat(pathOf(target).c_str(), &info) == 0 &&
           (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode) || isStandardOutputFile(info));
}

juce::File literalChild(const juce::File& folder, const juce::String& name)
{
    return folder.getChildFile("./" + name);
}

juce::File targetWithExtension(const juce::File& chosen, const juce::String& extension)
{
    // Changing the name of a pipe or device would make an ordinary file beside it.
    if (isWrittenDirectly(chosen))
        return chosen;
    const auto name = chosen.getFileName();
    const int dot = name.lastIndexOfChar('.');
    // Only the last extension is replaced: "take.one.wav" becomes "take.one" plus the new one. A
    // dot in first place belongs to the name, so ".take" is kept whole.
    return literalChild(chosen.getParentDirectory(), (dot > 0 ? name.substring(0, dot) : name) + extension);
}

StagedFile::StagedFile(const juce::File& target) : requested(target) {}

StagedFile::~StagedFile()
{
    discardTemporary();
}

juce::Result StagedFile::failure(const juce::String& reason) const
{
    return juce::Result::fail(requested.getFullPathName() + ": " + reason);
}

void StagedFile::discardTemporary()
{
    if (temporary == juce::File())
        return;
    // Keeps the handler off this thread between the unlink and the release of the slot, so it does
    // not meet a slot whose file is already gone.
    const InterruptsBlocked blocked;
    unlink(pathOf(temporary).c_str());
    InterruptCleanup::remove(registration);
    registration = -1;
    temporary = juce::File();
}

juce::Result StagedFile::prepare()
{
    // A StagedFile can be written again; what an earlier write staged is dropped first.
    discardTemporary();
    written = false;

    struct stat info = {};
    const bool exists = stat(pathOf(requested).c_str(), &info) == 0;
    // Following links here makes the rename replace the file a link points at and leaves the link
    // itself in place.
    destination = resolveWriteTarget(requested);
    // Tested first because standard output may itself be a pipe or a terminal, and it has to go
    // through the descriptor already open instead of being opened by name.
    if (namesStandardOutput(requested) || (exists && isStandardOutputFile(info)))
        kind = Kind::standardOutput;
    else if (!exists)
        kind = Kind::replace;
    else if (S_ISDIR(info.st_mode))
        return failure("is a folder");
    else if (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode))
        kind = Kind::direct;
    else if (S_ISREG(info.st_mode))
        kind = Kind::replace;
    else
        return failure("is not a regular file");

    // A rename only replaces atomically within one folder; content bound for a device or a pipe is staged in
    // the temporary folder instead, as the writers need a file they can seek in.
    const auto folder = kind == Kind::replace ? destination.getParentDirectory()
                                              : juce::File::getSpecialLocation(juce::File::tempDirectory);
    const auto stem =
        kind == Kind::standardOutput ? juce::String("stdout") : destination.getFileNameWithoutExtension();
    const auto extension = kind == Kind::standardOutput ? juce::String() : destination.getFileExtension();

    int error = EEXIST;
    // Only a name collision is worth another random name; any other error ends the loop through
    // its condition.
    for (int attempt = 0; attempt < 16 && error == EEXIST; ++attempt)
    {
        const auto candidate = literalChild(
            folder, stem + "_temp" + juce::String::toHexString(juce::Random::getSystemRandom().nextInt()) +
                        extension);
        // Lives until the end of this attempt, so the file, its slot and the two members recording
        // them change as one step for a signal on this thread.
        const InterruptsBlocked blocked;
        const auto path = pathOf(candidate);
        const int slot = InterruptCleanup::beginCreate(path.c_str());
        if (slot == InterruptCleanup::refused)
        {
            // beginCreate counts a creation even when it refuses, so each path out of here needs
            // its endCreate, or the signal handler would wait for its full time.
            InterruptCleanup::endCreate();
            return failure("interrupted");
        }
        // O_EXCL makes the open fail if the name exists, even as a link, so no other file is
        // opened or truncated.
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0)
        {
            error = errno;
            InterruptCleanup::remove(slot);
            InterruptCleanup::endCreate();
            continue;
        }
        if (kind == Kind::replace && exists)
            fchmod(fd, info.st_mode & 07777); // the replacement keeps the old file's permissions
        close(fd);
        temporary = candidate;
        registration = slot;
        InterruptCleanup::endCreate();
        return juce::Result::ok();
    }
    return failure(errnoText(error));
}

juce::Result StagedFile::finishWrite(bool ok)
{
    if (!ok)
    {
        discardTemporary();
        return failure("could not be written");
    }
    // Flushed to the disk before it replaces anything: a late write error must still leave the old file.
    const int fd = open(pathOf(temporary).c_str(), O_RDONLY | O_CLOEXEC);
    // fsync acts on the file and not on the descriptor that wrote it, so a fresh read-only one
    // will do after the filler has closed its own.
    const bool synced = fd >= 0 && fsync(fd) == 0;
    const int error = errno;
    if (fd >= 0)
        close(fd);
    if (!synced)
    {
        discardTemporary();
        return failure(errnoText(error));
    }
    written = true;
    return juce::Result::ok();
}

juce::Result StagedFile::write(const std::function<bool(const juce::File&)>& fill)
{
    if (const auto prepared = prepare(); prepared.failed())
        return prepared;
    bool ok = false;
    try
    {
        ok = fill != nullptr && fill(temporary);
    }
    catch (...)
    {
        // An exception from the filler becomes an ordinary failed Result, and finishWrite removes
        // the partial file.
        ok = false;
    }
    return finishWrite(ok);
}

juce::Result StagedFile::write(const void* data, size_t size)
{
    if (const auto prepared = prepare(); prepared.failed())
        return prepared;
    const int fd = open(pathOf(temporary).c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    bool ok = fd >= 0 && writeAll(fd, data, size);
    int error = errno;
    if (fd >= 0)
    {
        struct stat info = {};
        ok = ok && fstat(fd, &info) == 0 && (size_t)info.st_size == size;
        // Some file systems report a failed write only on close, so its result counts as well.
        if (close(fd) != 0 && ok)
        {
            ok = false;
            error = errno;
        }
    }
    if (!ok)
    {
        discardTemporary();
        return failure(errnoText(error));
    }
    return finishWrite(true);
}

juce::Result StagedFile::commit()
{
    // Refuses a commit without a successful write before it, and a second commit after the first.
    if (!written || temporary == juce::File())
        return failure("was not written");

    if (kind == Kind::replace)
    {
        const InterruptsBlocked blocked;
        // If the rename fails the destination is untouched, and only the temporary file has to go.
        if (rename(pathOf(temporary).c_str(), pathOf(destination).c_str()) != 0)
        {
            const int error = errno;
            unlink(pathOf(temporary).c_str());
            InterruptCleanup::remove(registration);
            registration = -1;
            temporary = juce::File();
            return failure(errnoText(error));
        }
        InterruptCleanup::remove(registration);
        registration = -1;
        temporary = juce::File();
        written = false;
        return juce::Result::ok();
    }

    bool ok = false;
    int error = 0;
    if (kind == Kind::standardOutput)
    {
        // The descriptor belongs to the process and stays open, so later output can follow the
        // copied content.
        ok = copyInto(pathOf(temporary), STDOUT_FILENO);
        error = errno;
    }
    else
    {
        // A FIFO blocks here until someone reads it, as any writer would.
        const int fd = open(pathOf(requested).c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        ok = fd >= 0 && copyInto(pathOf(temporary), fd);
        error = errno;
        if (fd >= 0 && close(fd) != 0 && ok)
        {
            ok = false;
            error = errno;
        }
    }
    // Unlike a rename, copying leaves the temporary file behind, so it is removed whether or not
    // the copy worked.
    discardTemporary();
    written = false;
    return ok ? juce::Result::ok() : failure(errnoText(error));
}

juce::Result writeFileSafely(const juce::File& target, const std::function<bool(const juce::File&)>& write)
{
    StagedFile staged(target);
    const auto result = staged.write(write);
    // When the write fails, commit is skipped and the target keeps its old content.
    return result.failed() ? result : staged.commit();
}

juce::Result writeFileSafely(const juce::File& target, const juce::MemoryBlock& content)
{
    StagedFile staged(target);
    const auto result = staged.write(content.getData(), content.getSize());
    return result.failed() ? result : staged.commit();
}

juce::Result writeFileSafely(const juce::File& target, const juce::String& utf8Text)
{
    StagedFile staged(target);
    // The byte count leaves out the terminating zero, so none ends up in the file.
    const auto result = staged.write(utf8Text.toRawUTF8(), utf8Text.getNumBytesAsUTF8());
    return result.failed() ? result : staged.commit();
}

} // namespace clop
