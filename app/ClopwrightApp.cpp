#include "app/ClopwrightApp.h"

#include "app/Window.h"

namespace clop
{

ClopwrightApp::ClopwrightApp()
{
    // This runs before the framework's own single-instance check, which would end a second launch
    // without telling the first one; so the hand-over happens here.
    const auto socketFile = InstanceChannel::defaultSocketFile(getApplicationName());
    auto claim = InstanceChannel::claim(socketFile, getCommandLineParameters(),
                                        [](const juce::String& commandLine)
                                        {
                                            if (auto* app = JUCEApplicationBase::getInstance())
                                                app->anotherInstanceStarted(commandLine);
                                        });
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
    if (mainWindow != nullptr)
        mainWindow->raise();
}

} // namespace clop
