/*
 * Keeps half-written output out of sight until its writer is done. create opens the file, giveName
 * links an unnamed one into its folder when a name is needed, and releaseName follows once that
 * name has been renamed away; discard, also run by the destructor, drops whatever is left. A
 * non-empty path goes with a held clean-up registration, and the two are set, moved and cleared
 * together. The free functions make and recognise the hidden names and sweep up old ones.
 */
#include "audio/sources/TemporaryFile.h"

#include "audio/sources/InterruptCleanup.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace clop
{
namespace
{
constexpr char prefix[] = ".clopwright-";
constexpr char suffix[] = ".tmp";
// sizeof counts the closing zero, hence the -1: 12 and 4 characters, so a full name has 12 + 12 +
// 4 = 28.
constexpr size_t prefixLength = sizeof(prefix) - 1, suffixLength = sizeof(suffix) - 1;
constexpr size_t hexDigits = 12;

// The kernel's generator, which every thread may call at once; a mixed counter where it is unavailable.
std::uint64_t randomBits()
{
    std::uint64_t bits = 0;
    // Without blocking, the call fails rather than waits when the generator is not ready, and the
    // counter takes over.
    if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) == (ssize_t)sizeof bits)
        return bits;
    static std::atomic<std::uint64_t> counter{
        (std::uint64_t)std::chrono::steady_clock::now().time_since_epoch().count() ^
        ((std::uint64_t)getpid() << 32)};
    // fetch_add returns the old value, so the step is added again. The step is odd and the mixing
    // below is reversible, so a process gets no value twice before the 64-bit counter has gone
    // full circle.
    auto z = counter.fetch_add(0x9E3779B97F4A7C15ull) + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::string joined(const std::string& folder, const std::string& name)
{
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}
} // namespace

std::string temporaryFileName()
{
    static constexpr char digits[] = "0123456789abcdef";
    auto bits = randomBits();
    std::string name(prefix);
    // Each digit takes the lowest four bits, so 48 of the 64 are used.
    for (size_t i = 0; i < hexDigits; ++i, bits >>= 4)
        name += digits[bits & 15];
    return name + suffix;
}

bool isTemporaryFileName(const std::string& name)
{
    // The length is tested first, which keeps the comparisons and the indexing below inside the
    // string.
    if (name.size() != prefixLength + hexDigits + suffixLength ||
        name.compare(0, prefixLength, prefix) != 0 ||
        name.compare(prefixLength + hexDigits, suffixLength, suffix) != 0)
        return false;
    for (size_t i = prefixLength; i < prefixLength + hexDigits; ++i)
        if (!((name[i] >= '0' && name[i] <= '9') || (name[i] >= 'a' && name[i] <= 'f')))
            return false;
    return true;
}

void removeStaleTemporaries(const std::string& folder, long maxAgeSeconds,
                            const std::function<bool(const std::string&)>& alsoMatches)
{
    // Later calls work relative to this descriptor, so they stay in the same directory even if its
    // path changes meanwhile.
    const int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (dirFd < 0)
        return;
    DIR* listing = fdopendir(dirFd);
    if (listing == nullptr)
    {
        // Only on this path is the descriptor still ours; otherwise closedir closes it.
        close(dirFd);
        return;
    }
    const auto now = std::time(nullptr);
    while (const auto* entry = readdir(listing))
    {
        if (!isTemporaryFileName(entry->d_name) && !(alsoMatches && alsoMatches(entry->d_name)))
            continue;
        struct stat info = {};
        // Links and directories are left alone. With a limit of 3600, a file changed 3600 seconds
        // ago stays and one of 3601 goes.
        if (fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
            now - info.st_mtime > maxAgeSeconds)
            unlinkat(dirFd, entry->d_name, 0);
    }
    closedir(listing);
}

TemporaryFile::~TemporaryFile()
{
    discard();
}

TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept
{
    *this = std::move(other);
}

TemporaryFile& TemporaryFile::operator=(TemporaryFile&& other) noexcept
{
    if (this != &other)
    {
        discard();
        fd = other.fd;
        linkable = other.linkable;
        registration = other.registration;
        folder = std::move(other.folder);
        path = std::move(other.path);
        // The source must own nothing now, or its destructor would close the descriptor and unlink
        // the name that moved here.
        other.fd = -1;
        other.registration = -1;
        other.path.clear();
    }
    return *this;
}

bool TemporaryFile::create(const std::string& inFolder, bool nameless)
{
    discard();
    folder = inFolder;
    fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
    {
        linkable = true;
        return true;
    }
    // These errors can mean that unnamed files are not supported. ENOENT can also mean a missing
    // folder, in which case the named attempt below fails with it again and ends the loop.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT)
        return false;

    // No unnamed files here: a hidden name, registered before it exists so that an interrupt removes it.
    int error = EEXIST;
    for (int attempt = 0; attempt < 16 && error == EEXIST; ++attempt)
    {
        const auto candidate = joined(folder, temporaryFileName());
        const InterruptsBlocked blocked;
        const int slot = InterruptCleanup::beginCreate(candidate.c_str());
        if (slot == InterruptCleanup::refused)
        {
            InterruptCleanup::endCreate();
            errno = EINTR;
            return false;
        }
        fd = open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        // Saved at once, since the clean-up calls may change errno. Only EEXIST, a name already
        // taken, leads to another try.
        error = errno;
        if (fd < 0)
        {
            InterruptCleanup::remove(slot);
            InterruptCleanup::endCreate();
            continue;
        }
        if (nameless)
        {
            // The open descriptor keeps the content alive without a name. path stays empty, so
            // discard has only to close it.
            unlink(candidate.c_str());
            InterruptCleanup::remove(slot);
        }
        else
        {
            path = candidate;
            registration = slot;
        }
        InterruptCleanup::endCreate();
        linkable = false;
        return true;
    }
    errno = error;
    return false;
}

std::string TemporaryFile::reopenPath() const
{
    return "/proc/self/fd/" + std::to_string(fd);
}

std::string TemporaryFile::giveName()
{
    if (!path.empty())
        return path;
    if (fd < 0 || !linkable)
    {
        errno = EBADF;
        return {};
    }
    int error = EEXIST;
    for (int attempt = 0; attempt < 16 && error == EEXIST; ++attempt)
    {
        const auto candidate = joined(folder, temporaryFileName());
        const InterruptsBlocked blocked;
        const int slot = InterruptCleanup::beginCreate(candidate.c_str());
        if (slot == InterruptCleanup::refused)
        {
            InterruptCleanup::endCreate();
            errno = EINTR;
            return {};
        }
        // The /proc entry is itself a link and must be followed to reach the file. linkat never
        // replaces an existing name, so a clash shows up as EEXIST and a new name is tried.
        const bool linked =
            linkat(AT_FDCWD, reopenPath().c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0;
        error = errno;
        if (!linked)
        {
            InterruptCleanup::remove(slot);
            InterruptCleanup::endCreate();
            continue;
        }
        path = candidate;
        registration = slot;
        InterruptCleanup::endCreate();
        return path;
    }
    errno = error;
    return {};
}

void TemporaryFile::releaseName()
{
    InterruptCleanup::remove(registration);
    registration = -1;
    path.clear();
}

void TemporaryFile::discard()
{
    if (!path.empty())
    {
        // The name is unlinked before its registration is dropped, so it is never on disk
        // unregistered. A second call finds no path and no descriptor and does nothing.
        const InterruptsBlocked blocked;
        unlink(path.c_str());
        releaseName();
    }
    if (fd >= 0)
        close(fd);
    fd = -1;
}

} // namespace clop
