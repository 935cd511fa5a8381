#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace clop
{

// The horizontal value slider of every numeric setting: track, text box and two steppers that move the
// value by one interval per step, repeating while held.
class Dial : public juce::Slider
{
public:
    Dial();
    ~Dial() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    juce::TextButton upButton, downButton;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Dial)
};

} // namespace clop
