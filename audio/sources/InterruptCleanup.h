#pragma once

namespace clop
{

// Temporary files that must not outlive an interrupted run. Paths are copied into a fixed table when a file
// is registered, so that the signal handler only walks prepared C strings and calls unlink.
class InterruptCleanup
{
public:
    static constexpr int capacity = 128;

    static constexpr int unregistered = -1; // the table is full or the path too long: created unprotected
    static constexpr int refused = -2;      // an interrupt is being handled: create nothing

    // Registers a path for removal just before the file is created, on any thread; endCreate follows once the
    // file exists (or its creation failed). The handler waits for creations under way, so a file is never
    // created behind its sweep. Returns the slot, unregistered or refused.
    static int beginCreate(const char* path) noexcept;
    static void endCreate() noexcept;
    static void remove(int slot) noexcept;

    // Brackets the few renames that put a set of finished files in place. The handler waits for a commit
    // under way before it removes anything and ends the process, so an interrupt leaves all of a set's old
    // files or all of its new ones. enterCommit returns false, and counts nothing, once an interrupt is being
    // handled: the caller must then commit nothing. The caller blocks the signals on its own thread meanwhile
    // (InterruptsBlocked), so that the handler never waits for the thread it runs on.
    static bool enterCommit() noexcept;
    static void leaveCommit() noexcept;

    // Unlinks every registered path. Async-signal-safe.
    static void removeAll() noexcept;

    // Installs handlers for SIGINT, SIGTERM and SIGHUP that remove the registered files, restore the default
    // action and raise the signal again, so the process ends with the usual status. A signal that was ignored
    // when the program started stays ignored. Files may be written on any thread.
    static void installSignalHandlers() noexcept;
};

// Blocks SIGINT, SIGTERM and SIGHUP on this thread for its lifetime, so that a file and its registration
// appear and disappear together.
class InterruptsBlocked
{
public:
    InterruptsBlocked() noexcept;
    ~InterruptsBlocked() noexcept;
    InterruptsBlocked(const InterruptsBlocked&) = delete;
    InterruptsBlocked& operator=(const InterruptsBlocked&) = delete;

private:
    alignas(16) unsigned char previous[128]; // the caller's sigset_t, kept opaque here
};

} // namespace clop
