#include "audio/output/SafeWrite.h"

#include "audio/output/NativePath.h"

#include "audio/sources/InterruptCleanup.h"
#include "audio/sources/TemporaryFile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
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
    return nativePathOf(file);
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

// Copies a finished file, from its start, into an already open descriptor; errno tells why it failed.
bool copyInto(int from, int to)
{
    std::vector<char> buffer(copyChunkBytes);
    off_t offset = 0;
    for (;;)
    {
        const auto got = ::pread(from, buffer.data(), buffer.size(), offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return got == 0;
        if (!writeAll(to, buffer.data(), (size_t)got))
            return false;
        offset += got;
    }
}

// The permissions a new file gets from a plain create: 0666 less the process's umask, read without changing
// it (the umask is shared by every thread).
mode_t newFileMode()
{
    static const mode_t mode = []
    {
        mode_t mask = 022;
        if (std::FILE* status = std::fopen("/proc/self/status", "re"))
        {
            char line[256];
            while (std::fgets(line, sizeof line, status) != nullptr)
                if (std::strncmp(line, "Umask:", 6) == 0)
                    mask = (mode_t)std::strtol(line + 6, nullptr, 8);
            std::fclose(status);
        }
        return (mode_t)(0666 & ~mask);
    }();
    return mode;
}

// Where content bound for a pipe or a device is staged: the user's own runtime folder, else the system's
// temporary folder (the staged file has no name there, or only for the instant between creating and
// unlinking it, made exclusively).
std::string stagingFolderForStreams()
{
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/')
    {
        struct stat info = {};
        if (stat(runtime, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid())
            return runtime;
    }
    return "/tmp";
}

enum class Placed
{
    none,
    created,  // the target did not exist
    swapped,  // the old file now sits at the temporary's name
    replaced, // renamed over the old file, which is gone
};

// Puts a named temporary at destination, keeping the old file at the temporary's name where the file system
// can swap two names, so that it can be put back.
Placed placeFile(const std::string& temporary, const std::string& destination, bool keepExisting)
{
    if (keepExisting)
    {
        // Only an atomic no-replace rename, or a hard link (which never replaces either), keeps a file that
        // appeared since the caller looked.
        if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) == 0)
            return Placed::created;
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            return Placed::none;
        if (link(temporary.c_str(), destination.c_str()) != 0)
            return Placed::none;
        unlink(temporary.c_str());
        return Placed::created;
    }
    struct stat info = {};
    if (lstat(destination.c_str(), &info) == 0)
    {
        if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, destination.c_str(), RENAME_EXCHANGE) == 0)
            return Placed::swapped;
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            return Placed::none;
        return rename(temporary.c_str(), destination.c_str()) == 0 ? Placed::replaced : Placed::none;
    }
    return rename(temporary.c_str(), destination.c_str()) == 0 ? Placed::created : Placed::none;
}

// Undoes placeFile as far as it can: a swapped pair is swapped back, a created file goes back to the
// temporary's name.
void unplaceFile(Placed placed, const std::string& temporary, const std::string& destination)
{
    if (placed == Placed::swapped)
        renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, destination.c_str(), RENAME_EXCHANGE);
    else if (placed == Placed::created)
        rename(destination.c_str(), temporary.c_str());
}
} // namespace

juce::File standardOutputFile()
{
    return juce::File("/dev/stdout");
}

juce::File resolveWriteTarget(const juce::File& target)
{
    // Component by component, as the kernel walks a path: every link is followed, a dangling one too, and
    // the parts that do not exist yet are kept as they are written, so that a name reaches the same place now
    // as once its folders have been created.
    std::vector<std::string> pending; // components still to walk, the next one last
    const auto push = [&pending](const std::string& path)
    {
        std::vector<std::string> parts;
        size_t start = 0;
        while (start <= path.size())
        {
            const auto slash = path.find('/', start);
            const auto end = slash == std::string::npos ? path.size() : slash;
            if (end > start)
                parts.push_back(path.substr(start, end - start));
            start = end + 1;
        }
        pending.insert(pending.end(), parts.rbegin(), parts.rend());
    };
    push(pathOf(target));
    std::string resolved; // "" is the root
    int hops = 0;
    while (!pending.empty())
    {
        const auto part = pending.back();
        pending.pop_back();
        if (part == ".")
            continue;
        if (part == "..")
        {
            resolved = resolved.substr(
                0, resolved.find_last_of('/') == std::string::npos ? 0 : resolved.find_last_of('/'));
            continue;
        }
        const auto next = resolved + "/" + part;
        struct stat info = {};
        if (lstat(next.c_str(), &info) == 0 && S_ISLNK(info.st_mode) && hops < maximumLinkHops)
        {
            char link[PATH_MAX];
            const auto length = readlink(next.c_str(), link, sizeof link - 1);
            if (length > 0)
            {
                ++hops;
                const std::string destination(link, (size_t)length);
                if (destination[0] == '/')
                    resolved.clear();
                push(destination);
                continue;
            }
        }
        resolved = next;
    }
    return juce::File(textOfNativePath(resolved.empty() ? std::string("/") : resolved));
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

StagedFile::~StagedFile() = default;

juce::Result StagedFile::failure(const juce::String& reason) const
{
    return juce::Result::fail(requested.getFullPathName() + ": " + reason);
}

juce::Result StagedFile::prepare()
{
    temporary.discard();
    written = false;

    struct stat info = {};
    existed = stat(pathOf(requested).c_str(), &info) == 0;
    destination = resolveWriteTarget(requested);
    if (namesStandardOutput(requested) || (existed && isStandardOutputFile(info)))
        kind = Kind::standardOutput;
    else if (!existed)
        kind = Kind::replace;
    else if (S_ISDIR(info.st_mode))
        return failure("is a folder");
    else if (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode))
        kind = Kind::direct;
    else if (S_ISREG(info.st_mode))
        kind = Kind::replace;
    else
        return failure("is not a regular file");

    if (kind == Kind::replace && existed && access(pathOf(destination).c_str(), W_OK) != 0 &&
        (errno == EACCES || errno == EPERM))
        return failure("read-only file"); // as a direct write would be refused; the old file stays
    // The replacement keeps the old file's permissions; a new file gets what a plain create would give it.
    mode = kind == Kind::replace && existed ? (mode_t)(info.st_mode & 07777) : newFileMode();

    // A rename only replaces atomically within one folder; content bound for a device or a pipe is staged
    // elsewhere, as the writers need a file they can seek in.
    const bool replace = kind == Kind::replace;
    const auto folder = replace ? pathOf(destination.getParentDirectory()) : stagingFolderForStreams();
    if (!temporary.create(folder, !replace))
        return failure(errno == EINTR ? juce::String("interrupted") : errnoText(errno));
    return juce::Result::ok();
}

juce::Result StagedFile::finishWrite(bool ok, int error)
{
    // Flushed to the disk before it replaces anything: a late write error must still leave the old file.
    if (ok && fsync(temporary.descriptor()) != 0)
    {
        ok = false;
        error = errno;
    }
    if (ok && kind == Kind::replace && fchmod(temporary.descriptor(), mode) != 0)
    {
        ok = false;
        error = errno;
    }
    if (!ok)
    {
        temporary.discard();
        return failure(error != 0 ? errnoText(error) : juce::String("could not be written"));
    }
    written = true;
    return juce::Result::ok();
}

juce::Result StagedFile::write(const std::function<bool(const juce::File&)>& fill)
{
    if (const auto prepared = prepare(); prepared.failed())
        return prepared;
    bool ok = false;
    errno = 0;
    try
    {
        ok = fill != nullptr && fill(juce::File(juce::String(temporary.reopenPath())));
    }
    catch (...)
    {
        ok = false;
    }
    const int error =
        ok ? 0 : (errno == ENOSPC || errno == EDQUOT || errno == EFBIG || errno == EIO ? errno : 0);
    return finishWrite(ok, error);
}

juce::Result StagedFile::write(const void* data, size_t size)
{
    if (const auto prepared = prepare(); prepared.failed())
        return prepared;
    const int fd = temporary.descriptor();
    bool ok = writeAll(fd, data, size);
    int error = errno;
    struct stat info = {};
    if (ok && (fstat(fd, &info) != 0 || (size_t)info.st_size != size))
    {
        ok = false;
        error = errno != 0 ? errno : EIO;
    }
    return finishWrite(ok, ok ? 0 : error);
}

juce::Result StagedFile::copyOut()
{
    bool ok = false;
    int error = 0;
    if (kind == Kind::standardOutput)
    {
        ok = copyInto(temporary.descriptor(), STDOUT_FILENO);
        error = errno;
    }
    else
    {
        // A FIFO blocks here until someone reads it, as any writer would.
        const int fd = open(pathOf(requested).c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        ok = fd >= 0 && copyInto(temporary.descriptor(), fd);
        error = errno;
        if (fd >= 0 && close(fd) != 0 && ok)
        {
            ok = false;
            error = errno;
        }
    }
    temporary.discard();
    written = false;
    return ok ? juce::Result::ok() : failure(errnoText(error));
}

juce::Result StagedFile::commit()
{
    StagedWrite one;
    // A single file commits through the same path as a set; it is moved in and back out.
    auto& self = one.add(requested);
    self.destination = destination;
    self.temporary = std::move(temporary);
    self.kind = kind;
    self.mode = mode;
    self.existed = existed;
    self.written = written;
    written = false;
    return one.commit();
}

StagedFile& StagedWrite::add(const juce::File& target)
{
    files.push_back(std::make_unique<StagedFile>(target));
    return *files.back();
}

juce::Result StagedWrite::commit()
{
    for (const auto& file : files)
        if (!file->written || !file->temporary.isOpen())
            return file->failure("was not written");

    // Pipes and devices first: they may block, and what they were given cannot be taken back anyway.
    for (const auto& file : files)
        if (file->kind != StagedFile::Kind::replace)
            if (const auto copied = file->copyOut(); copied.failed())
                return copied;

    std::vector<StagedFile*> renamed;
    for (const auto& file : files)
        if (file->kind == StagedFile::Kind::replace)
            renamed.push_back(file.get());
    if (renamed.empty())
        return juce::Result::ok();

    const InterruptsBlocked blocked;
    if (!InterruptCleanup::enterCommit())
        return renamed.front()->failure("interrupted");

    juce::Result result = juce::Result::ok();
    for (auto* file : renamed)
        if (file->temporary.giveName().empty())
        {
            result = file->failure(errnoText(errno));
            break;
        }

    std::vector<Placed> placed(renamed.size(), Placed::none);
    for (size_t i = 0; i < renamed.size() && result.wasOk(); ++i)
    {
        placed[i] =
            placeFile(renamed[i]->temporary.namedPath(), pathOf(renamed[i]->destination), keepExisting);
        if (placed[i] == Placed::none)
            result = renamed[i]->failure(errnoText(errno));
    }

    if (result.failed())
        for (size_t i = renamed.size(); i-- > 0;)
            unplaceFile(placed[i], renamed[i]->temporary.namedPath(), pathOf(renamed[i]->destination));

    for (size_t i = 0; i < renamed.size(); ++i)
    {
        auto& temporary = renamed[i]->temporary;
        // On success a swapped temporary's name holds the old file, which goes; a renamed one's name is gone.
        if (result.wasOk() && (placed[i] == Placed::created || placed[i] == Placed::replaced))
            temporary.releaseName();
        temporary.discard();
        renamed[i]->written = false;
    }
    InterruptCleanup::leaveCommit();
    return result;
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

juce::Result writeNewFileSafely(const juce::File& target, const juce::String& utf8Text)
{
    StagedWrite one;
    auto& staged = one.add(target);
    one.keepExistingFiles();
    const auto result = staged.write(utf8Text.toRawUTF8(), utf8Text.getNumBytesAsUTF8());
    return result.failed() ? result : one.commit();
}

juce::Result writeFileSafely(const juce::File& target, const juce::String& utf8Text)
{
    StagedFile staged(target);
    // The byte count leaves out the terminating zero, so none ends up in the file.
    const auto result = staged.write(utf8Text.toRawUTF8(), utf8Text.getNumBytesAsUTF8());
    return result.failed() ? result : staged.commit();
}

} // namespace clop
