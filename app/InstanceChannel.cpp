/*
 * Finds out, under a lock, whether a process of this user already listens on a Unix socket, and
 * either sends it the command line or starts listening. On the launching side, claim checks the
 * folder, takes the lock, tries sendTo and falls back to listenOn. On the listening side, run
 * accepts one connection at a time, and receiveFrom collects and checks the message before posting
 * it to the message thread. A message carries no length: the sender closing its socket marks the
 * end.
 */
#include "app/InstanceChannel.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace clop
{
namespace
{

constexpr int messageLimit = 64 * 1024; // the whole message, header included
constexpr const char* messageHeader = "clopwright-handover-1\n";
constexpr int receiveTimeoutMs = 2000;
constexpr int stopCheckMs = 100;

bool makeAddress(const juce::File& socketFile, sockaddr_un& address)
{
    const auto path = socketFile.getFullPathName().toStdString();
    std::memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    // The path has to leave one of the zero bytes set above as its terminator, because listenOn
    // passes sun_path on as a C string. With Linux's 108-byte sun_path, 107 bytes fit and 108 are
    // refused.
    if (path.empty() || path.size() >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

// The user at the other end of a connected socket, as the kernel saw it connect (or listen).
bool peerIsThisUser(int socket)
{
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    return ::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
           size == sizeof(credentials) && credentials.uid == ::getuid();
}

bool fitsSocketAddress(const juce::File& file)
{
    sockaddr_un address;
    return makeAddress(file, address);
}

juce::File socketIn(const juce::File& folder, const juce::String& appName)
{
    return folder.getChildFile(appName + ".socket");
}

int newSocket()
{
    return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

bool sendAll(int socket, const char* data, size_t size)
{
    while (size > 0)
    {
        // MSG_NOSIGNAL turns a listener that hung up into an error return; otherwise SIGPIPE would
        // end this process. A call may take only part of the data, so the loop moves on by what
        // was sent.
        const auto sent = ::send(socket, data, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        data += sent;
        size -= (size_t)sent;
    }
    return true;
}

enum class Contact
{
    delivered,  // a listener took the message
    nobody,     // no socket file, or one that nobody listens on any more
    foreign,    // another user listens there
    unreachable // the socket exists but could not be used
};

Contact sendTo(const sockaddr_un& address, const juce::String& text)
{
    const int socket = newSocket();
    if (socket < 0)
        return Contact::unreachable;
    Contact result = Contact::unreachable;
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0)
    {
        // Only to an instance of this user; the command line is never sent to anyone else.
        auto message = std::string(messageHeader) + text.toStdString();
        // The limit includes the 22 header bytes, which leaves 65514 for the text. A message of
        // exactly 65536 bytes passes here and in receiveFrom; a longer one shrinks to the bare
        // header and arrives as an empty command line.
        if (message.size() > (size_t)messageLimit)
            message = messageHeader; // the command line is not needed to raise the window
        if (!peerIsThisUser(socket))
            result = Contact::foreign;
        else
            result =
                sendAll(socket, message.data(), message.size()) ? Contact::delivered : Contact::unreachable;
    }
    else if (errno == ENOENT || errno == ECONNREFUSED)
    {
        result = Contact::nobody;
    }
    ::close(socket);
    return result;
}

// Returns a listening descriptor that the caller must close, or -1. It removes whatever file is at
// the path, so it may run only with the folder lock held and after sendTo has answered nobody.
int listenOn(const sockaddr_un& address)
{
    const int socket = newSocket();
    if (socket < 0)
        return -1;
    ::unlink(address.sun_path); // a listener that is gone left its file behind
    // bind fails when the path exists, hence the unlink before it. The mode is narrowed before
    // listen, so no connection can be made while the file still has the mode bind gave it.
    if (::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        ::chmod(address.sun_path, S_IRUSR | S_IWUSR) != 0 || ::listen(socket, 4) != 0)
    {
        ::close(socket);
        return -1;
    }
    return socket;
}

bool waitFor(int socket, int timeoutMs)
{
    pollfd entry{socket, POLLIN, 0};
    return ::poll(&entry, 1, timeoutMs) > 0 && (entry.revents & POLLIN) != 0;
}

} // namespace

// Holds an exclusive lock on a file in the private folder for as long as it lives.
class FolderLock
{
public:
    // Tries the lock at least once, then every 10 ms until timeoutMs has passed. Failure is not
    // reported here, so callers must ask held(). O_NOFOLLOW makes the open fail if the lock file
    // is a symbolic link.
    FolderLock(const juce::File& file, int timeoutMs)
    {
        fd = ::open(file.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32)timeoutMs;
        while (fd >= 0)
        {
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            {
                locked = true;
                break;
            }
            if ((errno != EWOULDBLOCK && errno != EINTR) || juce::Time::getMillisecondCounter() >= deadline)
                break;
            juce::Thread::sleep(10);
        }
    }
    ~FolderLock()
    {
        // Closing the descriptor also releases the lock. The file itself stays, so that every
        // launch locks the same one.
        if (fd >= 0)
            ::close(fd);
    }
    bool held() const { return locked; }

private:
    int fd = -1;
    bool locked = false;
};

InstanceChannel::Claim InstanceChannel::claim(const juce::File& folder, const juce::String& appName,
                                              const juce::String& commandLine, Receiver receiver)
{
    if (const auto problem = checkPrivateFolder(folder); problem.isNotEmpty())
        return {false, nullptr, problem};
    const auto socketFile = socketIn(folder, appName);
    sockaddr_un address;
    if (!makeAddress(socketFile, address))
        return {};

    // Two launches at the same moment must not both see "nobody" and both listen.
    FolderLock lock(folder.getChildFile(appName + ".lock"), receiveTimeoutMs);
    // An empty claim means neither a hand-over nor a channel, and no problem text: the program
    // starts normally and says nothing.
    if (!lock.held())
        return {};

    switch (sendTo(address, commandLine))
    {
    case Contact::delivered:
        return {true, nullptr, {}};
    case Contact::foreign:
        return {false, nullptr, socketFile.getFullPathName() + " is another user's socket"};
    // Something may still be using this socket, so its file is left in place and not replaced.
    case Contact::unreachable:
        return {};
    case Contact::nobody:
        break;
    }
    // The lock is held until claim returns, so a launch waiting for it finds this socket already
    // listening.
    const int socket = listenOn(address);
    if (socket < 0)
        return {};
    return {false,
            std::unique_ptr<InstanceChannel>(new InstanceChannel(socketFile, socket, std::move(receiver))),
            {}};
}

juce::File InstanceChannel::defaultFolder(const juce::String& appName)
{
    const auto uid = juce::String((juce::int64)::getuid());
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/')
    {
        const juce::File folder(juce::String::fromUTF8(runtime));
        struct stat info;
        // lstat looks at the path itself, so a symbolic link is turned down. If any condition
        // fails, the temporary folder is used instead.
        if (::lstat(runtime, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
            (info.st_mode & 0777) == 0700 && fitsSocketAddress(socketIn(folder, appName)))
            return folder;
    }
    juce::File temp("/tmp");
    if (const char* tmpdir = std::getenv("TMPDIR"); tmpdir != nullptr && tmpdir[0] == '/')
        temp = juce::File(juce::String::fromUTF8(tmpdir));
    auto folder = temp.getChildFile(appName + "-" + uid);
    // A long TMPDIR can push the socket path past the address limit. Under /tmp, with the name
    // Clopwright and uid 1000, the path is /tmp/Clopwright-1000/Clopwright.socket, only 38 bytes.
    if (!fitsSocketAddress(socketIn(folder, appName)))
        folder = juce::File("/tmp").getChildFile(appName + "-" + uid);
    return folder;
}

juce::String InstanceChannel::checkPrivateFolder(const juce::File& folder)
{
    const auto path = folder.getFullPathName();
    // A folder that already exists is no error, so two launches may both try to create it. The
    // checks below apply whoever made it.
    if (::mkdir(path.toRawUTF8(), 0700) != 0 && errno != EEXIST)
        return path + " cannot be created";
    struct stat info;
    if (::lstat(path.toRawUTF8(), &info) != 0 || !S_ISDIR(info.st_mode))
        return path + " is not a folder";
    if (info.st_uid != ::getuid())
        return path + " belongs to another user";
    if ((info.st_mode & 0777) != 0700)
    {
        char mode[8];
        std::snprintf(mode, sizeof(mode), "%03o", (unsigned)(info.st_mode & 0777));
        return path + " is open to other users (mode " + juce::String(mode) + ")";
    }
    return {};
}

InstanceChannel::InstanceChannel(const juce::File& file, int socket, Receiver r)
    : juce::Thread("Instance channel"), socketFile(file), listeningSocket(socket),
      receiver(std::make_shared<Receiver>(std::move(r)))
{
    // The thread starts last, because run uses the members initialised above.
    startThread();
}

InstanceChannel::~InstanceChannel()
{
    // Waits without limit for run to return, which takes about stopCheckMs when idle. The socket
    // may be closed only after that, or the thread could poll a descriptor number already reused
    // for something else.
    stopThread(-1);
    ::close(listeningSocket);
    ::unlink(socketFile.getFullPathName().toRawUTF8());
}

void InstanceChannel::run()
{
    while (!threadShouldExit())
    {
        if (!waitFor(listeningSocket, stopCheckMs))
            continue;
        const int connection = ::accept4(listeningSocket, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        // Connections are served in turn, so a sender that stays silent holds up the next one for
        // at most about receiveTimeoutMs.
        receiveFrom(connection);
        ::close(connection);
    }
}

void InstanceChannel::receiveFrom(int connection)
{
    // Only this user's own launches are heard.
    if (!peerIsThisUser(connection))
        return;
    juce::MemoryBlock message;
    char buffer[4096];
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32)receiveTimeoutMs;
    while (!threadShouldExit())
    {
        const auto now = juce::Time::getMillisecondCounter();
        if (now >= deadline)
            return; // a sender that never finishes is ignored
        // Waits in slices of at most 100 ms so that a stop request is noticed soon; with 40 ms
        // left before the deadline, it waits only 40.
        if (!waitFor(connection, (int)std::min<juce::uint32>(deadline - now, stopCheckMs)))
            continue;
        const auto got = ::recv(connection, buffer, sizeof(buffer), 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return;
        if (got == 0)
            break;
        message.append(buffer, (size_t)got);
        if (message.getSize() > (size_t)messageLimit)
            return; // too long: not one of ours
    }
    // A message of ours: the header, then the command line as UTF-8 without NUL bytes.
    const auto headerSize = std::strlen(messageHeader);
    const auto* bytes = static_cast<const char*>(message.getData());
    // The size is compared first, so memcmp never reads past a short or empty message.
    if (message.getSize() < headerSize || std::memcmp(bytes, messageHeader, headerSize) != 0)
        return;
    const auto* body = bytes + headerSize;
    const auto bodySize = message.getSize() - headerSize;
    // A NUL would cut the string short, so such a message is dropped whole. An empty body passes
    // and gives the receiver an empty command line.
    if (std::memchr(body, 0, bodySize) != nullptr ||
        !juce::CharPointer_UTF8::isValidString(body, (int)bodySize))
        return;
    const auto text = juce::String::fromUTF8(body, (int)bodySize);
    // Only a weak reference goes into the queued call. If the channel is destroyed before the
    // message thread gets to it, lock() yields null and the receiver is not called.
    std::weak_ptr<Receiver> target = receiver;
    juce::MessageManager::callAsync(
        [target, text]
        {
            if (auto r = target.lock(); r != nullptr && *r)
                (*r)(text);
        });
}

} // namespace clop
