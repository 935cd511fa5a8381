#include "audio/sources/InterruptCleanup.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <mutex>
#include <pthread.h>
#include <unistd.h>

namespace clop
{

namespace
{
struct Slot
{
    std::atomic<bool> used{false};
    char path[PATH_MAX];
};

Slot slots[InterruptCleanup::capacity];
std::mutex slotsLock; // between threads that register; the handler never takes it
std::atomic<int> creating{0};
std::atomic<bool> interrupted{false};

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the handler reads the flags");
static_assert(sizeof(sigset_t) <= 128, "InterruptsBlocked keeps a sigset_t in its buffer");

constexpr int handledSignals[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t handledSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int sig : handledSignals)
        sigaddset(&set, sig);
    return set;
}

void pauseBriefly(long nanoseconds)
{
    const timespec pause{0, nanoseconds};
    nanosleep(&pause, nullptr);
}

extern "C" void onInterrupt(int sig)
{
    // Other threads go on running while this runs: no file is created after this point, and the ones being
    // created now are waited for (briefly, in case one of them is this thread).
    const int savedErrno = errno;
    interrupted.store(true);
    for (int wait = 0; wait < 10000 && creating.load() > 0; ++wait)
        pauseBriefly(100000);
    InterruptCleanup::removeAll();
    // A writer on another thread that reopened its file by name just then has created it again.
    for (const long pause : {2000000L, 20000000L})
    {
        pauseBriefly(pause);
        InterruptCleanup::removeAll();
    }
    std::signal(sig, SIG_DFL);
    raise(sig); // delivered once the handler returns and the signal is unblocked
    errno = savedErrno;
}
} // namespace

int InterruptCleanup::beginCreate(const char* path) noexcept
{
    creating.fetch_add(1);
    if (interrupted.load())
        return refused;
    const auto length = std::strlen(path);
    if (length >= PATH_MAX)
        return unregistered;
    const std::lock_guard<std::mutex> guard(slotsLock);
    for (int i = 0; i < capacity; ++i)
    {
        if (slots[i].used.load(std::memory_order_acquire))
            continue;
        std::memcpy(slots[i].path, path, length + 1);
        slots[i].used.store(true, std::memory_order_release);
        return i;
    }
    return unregistered;
}

void InterruptCleanup::endCreate() noexcept
{
    creating.fetch_sub(1);
}

bool InterruptCleanup::enterCommit() noexcept
{
    creating.fetch_add(1);
    if (!interrupted.load())
        return true;
    creating.fetch_sub(1);
    return false;
}

void InterruptCleanup::leaveCommit() noexcept
{
    creating.fetch_sub(1);
}

void InterruptCleanup::remove(int slot) noexcept
{
    if (slot >= 0 && slot < capacity)
        slots[slot].used.store(false, std::memory_order_release);
}

void InterruptCleanup::removeAll() noexcept
{
    for (auto& slot : slots)
        if (slot.used.load(std::memory_order_acquire))
            unlink(slot.path);
}

void InterruptCleanup::installSignalHandlers() noexcept
{
    struct sigaction action = {};
    action.sa_handler = onInterrupt;
    action.sa_mask = handledSet();
    action.sa_flags = 0;
    for (const int sig : handledSignals)
    {
        struct sigaction current = {};
        if (sigaction(sig, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
            continue; // started under nohup or in the background: keep ignoring it
        sigaction(sig, &action, nullptr);
    }
}

InterruptsBlocked::InterruptsBlocked() noexcept
{
    const auto set = handledSet();
    pthread_sigmask(SIG_BLOCK, &set, reinterpret_cast<sigset_t*>(previous));
}

InterruptsBlocked::~InterruptsBlocked() noexcept
{
    pthread_sigmask(SIG_SETMASK, reinterpret_cast<const sigset_t*>(previous), nullptr);
}

} // namespace clop
