#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace clop
{

// A picture button for one gait: the horse silhouette above a caption strip.
class GaitButton : public juce::Button
{
public:
    GaitButton();
    ~GaitButton() override;

    // Only the alpha channel is used; it is filled with the button's own gradient.
    void setSilhouette(const juce::Image& image);
    const juce::Image& silhouette() const { return picture; }
    // The silhouette at the size it is drawn; empty until the button is first laid out.
    const juce::Image& scaledSilhouette() const { return scaledPicture; }

    void resized() override;
    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

private:
    juce::Image picture;
    juce::Image scaledPicture;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(GaitButton)
};

} // namespace clop
