// A helper for the window tests: the other end of a system file drag.
//   clopwright_droptool --target        a window that accepts file drops and prints every path it receives
//                                       (its own X11 target: --answer copy|move|link|ask, default copy,
//                                       and --into DIR to copy, move or link the files there; XdndTarget.cpp)
//   clopwright_droptool --source FILE   a window that starts a system drag of FILE when the mouse is dragged
// Optional: --at X Y (the window's top-left corner, default 0 0). The window is 300 x 140 and titled
// "Drop target" or "Drop source", so a script can find it.
#include "tools/droptool/XdndTarget.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstring>

namespace clop
{
namespace
{

class SourceArea : public juce::Component, public juce::DragAndDropContainer
{
public:
    explicit SourceArea(juce::File offered) : file(std::move(offered)) {}

    void mouseDown(const juce::MouseEvent&) override { started = false; }

    void mouseDrag(const juce::MouseEvent& event) override
    {
        if (started || event.getDistanceFromDragStart() < 4)
            return;
        started = true;
        performExternalDragDropOfFiles({file.getFullPathName()}, false, this);
    }

    void paint(juce::Graphics& g) override
    {
        g.fillAll(juce::Colours::darkslateblue);
        g.setColour(juce::Colours::white);
        g.drawText(file.getFileName(), getLocalBounds(), juce::Justification::centred);
    }

private:
    juce::File file;
    bool started = false;
};

class ToolWindow : public juce::DocumentWindow
{
public:
    ToolWindow(const juce::String& title, std::unique_ptr<juce::Component> content, juce::Point<int> at)
        : DocumentWindow(title, juce::Colours::black, 0)
    {
        setUsingNativeTitleBar(true);
        setContentOwned(content.release(), false);
        setBounds(at.x, at.y, 300, 140);
        setVisible(true);
    }

    void closeButtonPressed() override { juce::JUCEApplication::quit(); }
};

class DropToolApp : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "clopwright_droptool"; }
    const juce::String getApplicationVersion() override { return "1"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise(const juce::String&) override
    {
        const auto args = getCommandLineParameterArray();
        juce::Point<int> at;
        if (const int i = args.indexOf("--at"); i >= 0 && i + 2 < args.size())
            at = {args[i + 1].getIntValue(), args[i + 2].getIntValue()};

        if (const int i = args.indexOf("--source"); i >= 0 && args[i + 1].isNotEmpty())
            window = std::make_unique<ToolWindow>("Drop source",
                                                  std::make_unique<SourceArea>(juce::File(args[i + 1])), at);
        else
        {
            std::fprintf(stderr, "usage: clopwright_droptool --target [--answer copy|move|link|ask] [--into "
                                 "DIR] | --source FILE [--at X Y]\n");
            setApplicationReturnValue(2);
            quit();
        }
    }

    void shutdown() override { window = nullptr; }

private:
    std::unique_ptr<ToolWindow> window;
};

} // namespace
} // namespace clop

// The target is plain X11 and needs no framework; the source is the framework's own drag.
juce::JUCEApplicationBase* createDropToolApp();
juce::JUCEApplicationBase* createDropToolApp()
{
    return new clop::DropToolApp();
}

int main(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--target") == 0)
            return clop::runDropTarget(argc, argv);
    juce::JUCEApplicationBase::createInstance = &createDropToolApp;
    return juce::JUCEApplicationBase::main(argc, const_cast<const char**>(argv));
}
