#include "ui/controls/Dial.h"

#include "ui/controls/Drawing.h"
#include "ui/controls/Palette.h"

namespace clop
{

Dial::Dial()
{
    for (auto* button : {&upButton, &downButton})
    {
        const double direction = button == &upButton ? 1.0 : -1.0;
        button->setComponentID(button == &upButton ? "up" : "down");
        addAndMakeVisible(*button);
        button->setRepeatSpeed(380, 95, 40);
        // Like every button of the window, a stepper never holds the keyboard, so Return cannot repeat its
        // last step; a click on it leaves the focus where it was (with the editor, or with the dial's text
        // box while it is typed into).
        button->setWantsKeyboardFocus(false);
        button->setMouseClickGrabsKeyboardFocus(false);
        // Synchronous, so the editor's value handler has run when the click returns.
        button->onClick = [this, direction]
        { setValue(getValue() + getInterval() * direction, juce::sendNotificationSync); };
    }
}

Dial::~Dial() = default;

void Dial::paint(juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto b = (float)juce::jmin(getTextBoxWidth(), getWidth());
    drawGradientBox(g,
                    {bounds.getX() + bounds.getWidth() - b + 0.7f, bounds.getY() + 0.7f,
                     juce::jmax(b - 1.4f, 0.0f), juce::jmax(bounds.getHeight() - 1.4f, 0.0f)},
                    juce::Colour(0xff242322), Palette::deep,
                    isMouseOver(true) ? Palette::gold : juce::Colour(0xff71695b));
    juce::Slider::paint(g);
}

void Dial::resized()
{
    juce::Slider::resized();
    const auto bounds = getLocalBounds();
    const int x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
    const int s = juce::jmin(w, 16);
    const int t = juce::jmin(h, getHeight() / 2);
    upButton.setBounds(x + w - s, y, s, t);
    downButton.setBounds(x + w - s, y + t, s, h - t);
    upButton.toFront(false);
    downButton.toFront(false);
}

} // namespace clop
