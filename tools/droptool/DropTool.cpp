// A helper for the window tests: the other end of a system file drag.
//   clopwright_droptool --target        a window that accepts file drops and prints every path it receives
//   clopwright_droptool --source FILE   a window that starts a system drag of FILE when the mouse is dragged
// Optional: --at X Y (the window's top-left corner, default 0 0). The window is 300 x 140 and titled
// "Drop target" or "Drop source", so a script can find it.
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>

namespace clop
{
namespace
{

class TargetArea : public juce::Component, public juce::FileDragAndDropTarget
{
public:
    bool isInterestedInFileDrag(const juce::StringArray&) override { return true; }

    void fileDragEnter(const juce::StringArray&, int, int) override
    {
        hovering = true;
        repaint();
    }

    void fileDragExit(const juce::StringArray&) override
    {
        hovering = false;
        repaint();
    }

    void filesDropped(const juce::StringArray& files, int, int) override
    {
        hovering = false;
        ++drops;
        // One line per path; the script reads them while the program runs.
        for (const auto& path : files)
            std::printf("%s\n", path.toRawUTF8());
        std::fflush(stdout);
        repaint();
    }

    void paint(juce::Graphics& g) override
    {
        g.fillAll(hovering ? juce::Colours::darkgreen : juce::Colours::darkslategrey);
        g.setColour(juce::Colours::white);
        g.drawText("drops: " + juce::String(drops), getLocalBounds(), juce::Justification::centred);
    }

private:
    bool hovering = false;
    int drops = 0;
};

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

        if (args.contains("--target"))
            window = std::make_unique<ToolWindow>("Drop target", std::make_unique<TargetArea>(), at);
        else if (const int i = args.indexOf("--source"); i >= 0 && args[i + 1].isNotEmpty())
            window = std::make_unique<ToolWindow>("Drop source",
                                                  std::make_unique<SourceArea>(juce::File(args[i + 1])), at);
        else
        {
            std::fprintf(stderr, "usage: clopwright_droptool --target | --source FILE [--at X Y]\n");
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

START_JUCE_APPLICATION(clop::DropToolApp)
