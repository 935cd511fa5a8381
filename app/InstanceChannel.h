#pragma once

#include <functional>
#include <juce_core/juce_core.h>
#include <memory>

namespace clop
{

// A local socket through which a second launch of the program by the same user hands its command line to
// the running instance. The first instance listens on a background thread and passes each message to the
// message thread; a later launch finds the listener, sends and is done.
//
// The socket and its lock live in a folder only this user can reach: $XDG_RUNTIME_DIR, or else a folder
// "<app>-<uid>" in the temporary folder, created 0700. Its owner and mode are checked before every use,
// and both ends check the other's user id before anything is sent, so another local user can neither
// receive a command line nor keep the program from starting.
class InstanceChannel : private juce::Thread
{
public:
    using Receiver = std::function<void(const juce::String& commandLine)>;

    struct Claim
    {
        bool handedOver = false;                  // a running instance took the command line
        std::unique_ptr<InstanceChannel> channel; // set when this process listens now
        juce::String problem;                     // why there is no hand-over, when the folder is not safe
    };

    // Sends commandLine to the instance of appName listening in folder; when there is none, listens there
    // itself (replacing a socket left behind by a crashed run) and calls receiver on the message thread for
    // every later launch. Neither happens when the folder fails its check (problem says why) or the socket
    // cannot be used at all: the program then runs without the hand-over.
    static Claim claim(const juce::File& folder, const juce::String& appName, const juce::String& commandLine,
                       Receiver receiver);

    // $XDG_RUNTIME_DIR when it is set, ours and private; else <temporary folder>/<appName>-<uid>, which
    // claim creates. The temporary folder is $TMPDIR, or /tmp when that is unset or too long a path for a
    // socket.
    static juce::File defaultFolder(const juce::String& appName);

    // Creates folder (0700) when it is missing, then checks that it is a real folder (not a link) owned by
    // this user with no access for anyone else. Returns what is wrong, or nothing.
    static juce::String checkPrivateFolder(const juce::File& folder);

    ~InstanceChannel() override;

private:
    InstanceChannel(const juce::File& socketFile, int listeningSocket, Receiver receiver);
    void run() override;
    void receiveFrom(int connection);

    const juce::File socketFile;
    const int listeningSocket;
    std::shared_ptr<Receiver> receiver;
};

} // namespace clop
