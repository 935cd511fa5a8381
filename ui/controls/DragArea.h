#pragma once

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>

namespace clop
{

// A transparent area that recognises the start of a drag gesture: a left-button movement of at least
// 4 pixels fires onDragStart, once per press.
class DragArea : public juce::Component
{
public:
    DragArea() = default;
    ~DragArea() override;

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;

    std::function<void()> onDragStart;
    bool dragStarted = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DragArea)
};

} // namespace clop
