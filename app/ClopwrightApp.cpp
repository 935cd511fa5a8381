/*
 * Settles at construction whether this process runs or only hands its command line to an instance
 * that is already running. The constructor stores the outcome of the claim, initialise then quits
 * or opens the window, and shutdown lets go of the window first and the channel second. A later
 * launch comes in through the receiver given to the channel and ends in raising the window.
 */
#include "app/ClopwrightApp.h"

#include "app/Window.h"

#include <cstdio>

namespace clop
{

ClopwrightApp::ClopwrightApp()
{
    // The hand-over to a running instance happens here, before the window exists, so that a second launch
    // never shows one.
    const auto name = getApplicationName();
    auto claim =
        InstanceChannel::claim(InstanceChannel::defaultFolder(name), name, getCommandLineParameters(),
                               [](const juce::String& commandLine)
                               {
                                   if (auto* app = JUCEApplicationBase::getInstance())
                                       app->anotherInstanceStarted(commandLine);
                               });
    if (claim.problem.isNotEmpty())
        std::fprintf(stderr, "Clopwright: %s; starting without handing over to a running instance.\n",
                     claim.problem.toRawUTF8());
    handedOver = claim.handedOver;
    instanceChannel = std::move(claim.channel);
}

ClopwrightApp::~ClopwrightApp() = default;

void ClopwrightApp::initialise(const juce::String&)
{
    if (handedOver)
    {
        quit();
        return;
    }
    mainWindow = std::make_unique<Window>();
}

void ClopwrightApp::shutdown()
{
    mainWindow = nullptr;
    instanceChannel = nullptr;
}

void ClopwrightApp::anotherInstanceStarted(const juce::String&)
{
    // There is no window until initialise has made one, although the channel listens from the
    // constructor on.
    if (mainWindow != nullptr)
        mainWindow->raise();
}

} // namespace clop
