#pragma once

#include "app/InstanceChannel.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

namespace clop
{

class ClopwrightApp : public juce::JUCEApplication
{
public:
    class Window;

    ClopwrightApp();
    ~ClopwrightApp() override;

    const juce::String getApplicationName() override { return "Clopwright"; }
    const juce::String getApplicationVersion() override { return "2.1.0"; }
    bool moreThanOneInstanceAllowed() override { return false; }
    void initialise(const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted(const juce::String& commandLine) override;

private:
    // The framework's own hand-over to a running instance does not cross processes on Linux, so the
    // first instance listens here and a later launch passes its command line through it and quits.
    std::unique_ptr<InstanceChannel> instanceChannel;
    bool handedOver = false;
    std::unique_ptr<Window> mainWindow;
};

} // namespace clop
