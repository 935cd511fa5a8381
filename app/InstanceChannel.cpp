/*
 * Settles at launch whether this process hands its command line to a listener or becomes the
 * listener, over a Unix stream socket. claim tries to connect first, and goes on to bind the
 * address only when nobody answers there. From then on a background thread accepts connections one
 * at a time, reads each until the sender closes, and posts the text to the message thread. The end
 * of the stream is the end of the message, so the bytes carry no length or terminator.
 */
#include "app/InstanceChannel.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace clop
{
namespace
{

constexpr int messageLimit = 64 * 1024;
// Limits both the reading of one whole message and the wait for the lock in claim.
constexpr int receiveTimeoutMs = 2000;
constexpr int stopCheckMs = 100;

bool makeAddress(const juce::File& socketFile, sockaddr_un& address)
{
    const auto path = socketFile.getFullPathName().toStdString();
    std::memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    // The path must leave room for a terminating zero, which the memset has already put there,
    // because unlink and chmod read sun_path as a C string.
    if (path.empty() || path.size() >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

int newSocket()
{
    return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

bool sendAll(int socket, const char* data, size_t size)
{
    while (size > 0)
    {
        // With MSG_NOSIGNAL a listener that closes early makes send fail; without it SIGPIPE would
        // end this process.
        const auto sent = ::send(socket, data, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        // send may take only part of the data, so the rest goes out on the next pass.
        data += sent;
        size -= (size_t)sent;
    }
    return true;
}

enum class Contact
{
    delivered,  // a listener took the message
    nobody,     // no socket file, or one that nobody listens on any more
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
        const auto utf8 = text.toStdString();
        result = sendAll(socket, utf8.data(), utf8.size()) ? Contact::delivered : Contact::unreachable;
    }
    else if (errno == ENOENT || errno == ECONNREFUSED)
    {
        result = Contact::nobody;
    }
    ::close(socket);
    return result;
}

int listenOn(const sockaddr_un& address)
{
    const int socket = newSocket();
    if (socket < 0)
        return -1;
    ::unlink(address.sun_path); // a listener that is gone left its file behind
    // The mode is narrowed to the owner before listen, so no connection is taken while the file
    // still has the mode bind gave it.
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
    // A timeout, an error and an interrupted poll all give false, so callers have to check their
    // own exit condition and try again.
    return ::poll(&entry, 1, timeoutMs) > 0 && (entry.revents & POLLIN) != 0;
}

} // namespace

InstanceChannel::Claim InstanceChannel::claim(const juce::File& socketFile, const juce::String& commandLine,
                                              Receiver receiver)
{
    sockaddr_un address;
    if (!makeAddress(socketFile, address))
        return {};

    // Two launches at the same moment must not both see "nobody" and both listen.
    juce::InterProcessLock lock(socketFile.getFileName() + ".lock");
    // The lock is held until claim returns, so a launch that waited here finds the winner already
    // listening. After two seconds it gives up and runs without a channel.
    if (!lock.enter(receiveTimeoutMs))
        return {};

    switch (sendTo(address, commandLine))
    {
    case Contact::delivered:
        return {true, nullptr};
    // Going on would unlink a socket file that may still belong to a live instance.
    case Contact::unreachable:
        return {};
    case Contact::nobody:
        break;
    }
    const int socket = listenOn(address);
    if (socket < 0)
        return {};
    // The channel takes over the socket and closes it in its destructor. The constructor is
    // private, which rules out std::make_unique.
    return {false,
            std::unique_ptr<InstanceChannel>(new InstanceChannel(socketFile, socket, std::move(receiver)))};
}

juce::File InstanceChannel::defaultSocketFile(const juce::String& appName)
{
    const auto name = appName + "-" + juce::String((int)::getuid()) + ".socket";
    auto file = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile(name);
    sockaddr_un address;
    if (!makeAddress(file, address)) // a temp folder path too long for a socket address
        file = juce::File("/tmp").getChildFile(name);
    return file;
}

InstanceChannel::InstanceChannel(const juce::File& file, int socket, Receiver r)
    : juce::Thread("Instance channel"), socketFile(file), listeningSocket(socket),
      receiver(std::make_shared<Receiver>(std::move(r)))
{
    // Started last, because run reads listeningSocket at once.
    startThread();
}

InstanceChannel::~InstanceChannel()
{
    // Waits without a limit, since the thread must have left the socket before it is closed. The
    // waits in run and receiveFrom last at most stopCheckMs, so the exit flag is seen soon.
    stopThread(-1);
    ::close(listeningSocket);
    ::unlink(socketFile.getFullPathName().toRawUTF8());
}

void InstanceChannel::run()
{
    while (!threadShouldExit())
    {
        // Polling first keeps accept4 from blocking, which would hold up the destructor.
        if (!waitFor(listeningSocket, stopCheckMs))
            continue;
        const int connection = ::accept4(listeningSocket, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        receiveFrom(connection);
        ::close(connection);
    }
}

void InstanceChannel::receiveFrom(int connection)
{
    juce::MemoryBlock message;
    char buffer[4096];
    // One deadline covers the whole message, so a slow sender does not gain time with each piece
    // it sends.
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32)receiveTimeoutMs;
    // The size is checked before each read, so a message can reach 65535 + 4096 = 69631 bytes.
    // Whatever has arrived when the loop ends this way is still passed on.
    while (message.getSize() < (size_t)messageLimit && !threadShouldExit())
    {
        const auto now = juce::Time::getMillisecondCounter();
        // With 1500 ms left this waits 100 ms, with 30 ms left it waits 30 ms.
        if (now >= deadline || !waitFor(connection, (int)std::min<juce::uint32>(deadline - now, stopCheckMs)))
        {
            if (juce::Time::getMillisecondCounter() >= deadline)
                return; // a sender that never finishes is ignored
            continue;
        }
        const auto got = ::recv(connection, buffer, sizeof(buffer), 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return;
        // The sender has closed its end. An empty command line arrives as no bytes at all and is
        // still posted, so the receiver hears of that launch too.
        if (got == 0)
            break;
        message.append(buffer, (size_t)got);
    }
    const auto text = message.toString();
    // The posted call can run after the channel is gone; the weak pointer then fails to lock and
    // the text is dropped.
    std::weak_ptr<Receiver> target = receiver;
    juce::MessageManager::callAsync(
        [target, text]
        {
            if (auto r = target.lock(); r != nullptr && *r)
                (*r)(text);
        });
}

} // namespace clop
