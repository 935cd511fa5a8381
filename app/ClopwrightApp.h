#pragma once

#include "app/InstanceChannel.h"
#include "model/ProgramVersion.h"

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
    const juce::String getApplicationVersion() override { return programVersion; }
    // The framework's own rule keeps a lock file in a folder shared by every user of the machine, which any
    // of them can hold; the instance channel below is the only single-instance rule.
    bool moreThanOneInstanceAllowed() override { return true; }
    void initialise(const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted(const juce::String& commandLine) override;

private:
    // The first instance of this user listens here; a later launch by the same user passes its command
    // line through it and quits.
    std::unique_ptr<InstanceChannel> instanceChannel;
    bool handedOver = false;
    std::unique_ptr<Window> mainWindow;
};

} // namespace clop
