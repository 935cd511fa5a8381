#pragma once

#include <functional>
#include <juce_core/juce_core.h>
#include <memory>

namespace clop
{

// A local socket through which a second launch of the program hands its command line to the running
// instance. The first instance listens on a background thread and passes each message to the message
// thread; a later launch finds the listener, sends and is done.
class InstanceChannel : private juce::Thread
{
public:
    using Receiver = std::function<void(const juce::String& commandLine)>;

    struct Claim
    {
        bool handedOver = false;                  // a running instance took the command line
        std::unique_ptr<InstanceChannel> channel; // set when this process listens now
    };

    // Sends commandLine to the instance listening on socketFile; when there is none, listens there
    // itself (replacing a socket file left behind by a crashed run) and calls receiver on the message
    // thread for every later launch. Neither happens when the socket cannot be used at all: the
    // program then runs without the hand-over.
    static Claim claim(const juce::File& socketFile, const juce::String& commandLine, Receiver receiver);

    // A socket in the user's temp folder, one per user.
    static juce::File defaultSocketFile(const juce::String& appName);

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
