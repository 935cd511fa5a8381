/*
 * Gives the stock JUCE widgets the program's look. The constructor fills the colour table that
 * widgets consult for themselves, and the overridden methods paint or lay out buttons, combo
 * boxes, sliders and alert windows. Variants are chosen by component ID, such as "primary", "tab"
 * or "section", so changing an ID in the interface changes how that control is drawn. For a
 * button, the background is painted first and the text or icon over it, both using isActive, so
 * that dark lettering goes with the gold fill. The slider methods work together with Dial, which
 * paints the value box and places the steppers.
 */
#include "ui/controls/Theme.h"

#include "ui/controls/Drawing.h"
#include "ui/controls/Fonts.h"
#include "ui/controls/Palette.h"

namespace clop
{
namespace
{

// These are the IDs Dial gives its two buttons.
bool isStepper(const juce::String& id)
{
    return id == "up" || id == "down";
}

// Toggled buttons and the two main actions wear the gold gradient.
bool isActive(const juce::Button& button)
{
    const auto id = button.getComponentID();
    return button.getToggleState() || id == "primary" || id == "play";
}

// Draws two arrows, the second being the first turned half a circle about (cx, cy): s multiplies
// every offset, so -1 mirrors both axes. The strokes take the current colour of g.
void drawLoopIcon(juce::Graphics& g, float cx, float cy)
{
    for (const float s : {-1.0f, 1.0f})
    {
        juce::Path arrow;
        arrow.startNewSubPath(cx - 9 * s, cy + s);
        arrow.quadraticTo(cx - 9 * s, cy - 5 * s, cx - 5 * s, cy - 5 * s);
        arrow.lineTo(cx + 8 * s, cy - 5 * s);
        arrow.lineTo(cx + 5 * s, cy - 8 * s);
        arrow.startNewSubPath(cx + 8 * s, cy - 5 * s);
        arrow.lineTo(cx + 5 * s, cy - 2 * s);
        g.strokePath(arrow, juce::PathStrokeType(1.5f));
    }
}

// A rounded square with three pips on its falling diagonal. It leaves gold as the current colour,
// so drawButtonText sets its own again before the caption.
void drawDiceIcon(juce::Graphics& g, float u, float cy, float alpha)
{
    g.setColour(Palette::gold.withMultipliedAlpha(alpha));
    g.drawRoundedRectangle(u - 7, cy - 7, 14, 14, 3.0f, 1.3f);
    for (const float k : {-4.0f, 0.0f, 4.0f})
        g.fillEllipse(u + k - 1, cy + k - 1, 2.2f, 2.2f);
}

void drawExportIcon(juce::Graphics& g, float u, float cy)
{
    g.drawLine(u, cy - 8, u, cy + 3, 1.6f);
    // With dy = -2 the chevron's tip lies at cy - 8, exactly the top of the shaft, which makes the
    // arrow point up out of the tray drawn below.
    drawChevron(g, u, cy - 6, -2, 4);
    g.drawLine(u - 7, cy + 7, u + 7, cy + 7, 1.5f);
    g.drawLine(u - 7, cy, u - 7, cy + 7, 1.5f);
    g.drawLine(u + 7, cy, u + 7, cy + 7, 1.5f);
}

} // namespace

Theme::Theme()
{
    // Text that asks JUCE for its default sans-serif then gets the same face as sansFont.
    setDefaultSansSerifTypefaceName(sansTypefaceName());

    for (const int id : std::initializer_list<int>{
             juce::ComboBox::backgroundColourId, juce::PopupMenu::backgroundColourId,
             juce::Slider::textBoxBackgroundColourId, juce::TextEditor::backgroundColourId})
        setColour(id, Palette::panel);
    for (const int id : std::initializer_list<int>{
             juce::ComboBox::textColourId, juce::PopupMenu::textColourId, juce::Slider::textBoxTextColourId,
             juce::TextEditor::textColourId, juce::Label::textColourId})
        setColour(id, Palette::text);
    setColour(juce::PopupMenu::highlightedBackgroundColourId, juce::Colour(0xff504331));
    for (const int id :
         std::initializer_list<int>{juce::PopupMenu::highlightedTextColourId, juce::ComboBox::arrowColourId,
                                    juce::Slider::trackColourId, juce::Slider::thumbColourId})
        setColour(id, Palette::gold);
    for (const int id :
         std::initializer_list<int>{juce::ComboBox::outlineColourId, juce::Slider::textBoxOutlineColourId})
        setColour(id, Palette::line);
    setColour(juce::Slider::backgroundColourId, juce::Colour(0xff56554e));
    setColour(juce::AlertWindow::backgroundColourId, Palette::panel);
    setColour(juce::AlertWindow::textColourId, Palette::text);
    setColour(juce::AlertWindow::outlineColourId, Palette::line);
}

void Theme::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                 bool highlighted, bool down)
{
    const auto id = button.getComponentID();
    // Steppers get no box of their own because they sit on the value box that Dial::paint has
    // already drawn.
    if (isStepper(id))
        return;

    const bool active = isActive(button);
    auto top = juce::Colour(active ? 0xfff1d398 : 0xff33312e);
    auto bottom = juce::Colour(active ? 0xffae8957 : 0xff1c1b1a);
    if (highlighted)
        top = top.brighter(0.12f);
    // Swapping after the hover highlight turns the gradient upside down for a pressed look, the
    // brightened colour moving to the bottom with it.
    if (down)
        std::swap(top, bottom);

    juce::Colour outline(0xff58534b);
    // Active is tested first, so a hovered Play keeps its pale outline instead of turning plain
    // gold.
    if (active)
        outline = juce::Colour(0xffffe2a5);
    else if (highlighted || id == "dice" || id == "add")
        outline = Palette::gold;

    // A disabled button fades as a whole, fill and outline too, by the same 48 % as its text and icon:
    // a disabled Play or Export must not look gold and ready.
    if (!button.isEnabled())
        for (auto* colour : {&top, &bottom, &outline})
            *colour = colour->withMultipliedAlpha(Palette::disabledAlpha);

    // The outline is one pixel wide and centred on the edge of the box, reaching half a pixel
    // outwards; the inset of 0.8 keeps it from being clipped by the button's bounds.
    drawGradientBox(g, button.getLocalBounds().toFloat().reduced(0.8f), top, bottom, outline);
}

void Theme::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool highlighted, bool)
{
    const auto id = button.getComponentID();
    const int w = button.getWidth();
    const int h = button.getHeight();
    const auto cx = (float)(w / 2);
    const auto cy = (float)(h / 2);

    const float alpha = button.isEnabled() ? 1.0f : Palette::disabledAlpha;
    const auto base = (isActive(button) ? Palette::deep : Palette::text).withMultipliedAlpha(alpha);
    g.setColour(base);

    if (isStepper(id))
    {
        if (highlighted)
            g.setColour(Palette::gold);
        // The sign of o flips the chevron: for "up" the ends lie at cy + 1.25 and the tip at cy -
        // 1.25, for "down" the other way round.
        const float o = id == "up" ? -1.25f : 1.25f;
        g.drawLine(cx - 2.6f, cy - o, cx, cy + o, 1.3f);
        g.drawLine(cx, cy + o, cx + 2.6f, cy - o, 1.3f);
        return;
    }
    // Play, stop and loop show an icon only and return before the caption is drawn; the play
    // button's text serves just to pick between bars and triangle.
    if (id == "play")
    {
        // The editor writes "Pause" / "Pauza" into the play button while playing.
        if (button.getButtonText().startsWith("Pau"))
        {
            g.fillRect(cx - 5, cy - 7, 3.0f, 14.0f);
            g.fillRect(cx + 2, cy - 7, 3.0f, 14.0f);
        }
        else
        {
            juce::Path triangle;
            triangle.addTriangle(cx - 5, cy - 8, cx - 5, cy + 8, cx + 8, cy);
            g.fillPath(triangle);
        }
        return;
    }
    if (id == "stop")
    {
        g.fillRoundedRectangle(cx - 6, cy - 6, 12.0f, 12.0f, 1.0f);
        return;
    }
    if (id == "loop")
    {
        drawLoopIcon(g, cx, cy);
        return;
    }

    auto area = button.getLocalBounds();
    if (id == "primary" || id == "dice")
    {
        // The icon is centred at 15 % of the width and the caption starts 9 pixels after that: at
        // w = 200 the icon spans 23 to 37 and the text area begins at 39. The jmin calls keep a
        // very narrow button from giving a negative area.
        const float u = 0.15f * (float)w;
        area.removeFromLeft(juce::jmin(w, (int)(9 + 0.15f * (float)w)));
        area.removeFromRight(juce::jmin(area.getWidth(), 4));
        if (id == "dice")
            drawDiceIcon(g, u, cy, alpha);
        else
            drawExportIcon(g, u, cy);
    }
    else if (id == "tab")
    {
        g.setColour(Palette::gold.withMultipliedAlpha(alpha));
        juce::Path chevron;
        chevron.startNewSubPath(11, cy - 4);
        chevron.lineTo(16, cy);
        chevron.lineTo(11, cy + 4);
        g.strokePath(chevron, juce::PathStrokeType(1.6f));
        area.removeFromLeft(juce::jmin(w, 29));
    }

    // The dice and tab icons have changed the current colour to gold, so the caption's colour is
    // set again.
    g.setColour(base);
    if (id == "tab")
        g.setFont(serifFont(16.0f, juce::Font::bold));
    else if (id == "primary")
        g.setFont(sansFont(16.0f, juce::Font::bold));
    else
        g.setFont(sansFont(14.0f));

    // Moving x shifts the whole rectangle, so the width gives back the same 3 pixels and the right
    // edge stays where it was.
    area.setX(area.getX() + 3);
    area.setWidth(juce::jmax(0, area.getWidth() - 3));
    g.drawFittedText(button.getButtonText(), area,
                     id == "tab" ? juce::Justification::centredLeft : juce::Justification::centred, 1);
}

void Theme::drawComboBox(juce::Graphics& g, int width, int height, bool, int, int, int, int,
                         juce::ComboBox& box)
{
    // A "section" box is drawn without a frame, as bare text with an arrow.
    if (box.getComponentID() != "section")
        drawGradientBox(g, juce::Rectangle<float>(0, 0, (float)width, (float)height).reduced(0.7f),
                        juce::Colour(0xff242323), Palette::deep,
                        box.isMouseOver(true) ? Palette::gold : juce::Colour(0xff786d5b));

    g.setColour(Palette::text);
    // The arrow is centred 14 pixels from the right and spans width - 18 to width - 10.
    // positionComboBoxText ends the label at width - 22 or earlier, so text and arrow do not meet.
    const auto d = (float)width - 14;
    const auto e = (float)height * 0.5f;
    g.drawLine(d - 4, e - 2, d, e + 2, 1.3f);
    g.drawLine(d, e + 2, d + 4, e - 2, 1.3f);
}

juce::Font Theme::getComboBoxFont(juce::ComboBox& box)
{
    if (box.getComponentID() == "section")
        return serifFont(17.0f, juce::Font::bold);
    return sansFont(15.0f);
}

void Theme::positionComboBoxText(juce::ComboBox& box, juce::Label& label)
{
    label.setBounds(box.getComponentID() == "section" ? 0 : 7, 0, box.getWidth() - 29, box.getHeight());
    label.setFont(getComboBoxFont(box));
}

// Here position is the thumb's x coordinate in pixels, not the slider's value. Track, filled part,
// shadow and thumb are painted in that order, each over the one before.
void Theme::drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float position, float,
                             float, juce::Slider::SliderStyle, juce::Slider&)
{
    // getSliderLayout clamps the track to zero width when the text box takes up all the room, and
    // then there is nothing to draw.
    if (width <= 0)
        return;
    const auto left = (float)x;
    const auto r = (float)y + (float)height * 0.5f;

    g.setColour(juce::Colour(0xff585654));
    g.fillRoundedRectangle(left, r - 1.8f, (float)width, 3.6f, 1.8f);
    g.setColour(Palette::gold);
    g.fillRoundedRectangle(left, r - 1.8f, juce::jmax(position - left, 0.0f), 3.6f, 1.8f);

    g.setColour(juce::Colours::black.withAlpha(0.5f));
    // The shadow's centre is 2 pixels below the track's, so it shows beneath the thumb.
    g.fillEllipse(position - 7, r - 5, 14.0f, 14.0f);

    const juce::Rectangle<float> thumb(position - 6.5f, r - 6.5f, 13.0f, 13.0f);
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xffedd19b), position, r - 7,
                                           juce::Colour(0xffa78450), position, r + 7, false));
    g.fillEllipse(thumb);
    g.setColour(juce::Colour(0xfff4d497));
    g.drawEllipse(thumb, 0.9f);
}

juce::Label* Theme::createSliderTextBox(juce::Slider& slider)
{
    // The stock label is kept for its editing behaviour. Its background and outline are made
    // transparent because Dial::paint draws the box behind it.
    auto* label = LookAndFeel_V4::createSliderTextBox(slider);
    label->setColour(juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    label->setColour(juce::Label::outlineColourId, juce::Colours::transparentBlack);
    label->setBorderSize(juce::BorderSize<int>(0));

    // The ID is read only while the label is being made, so one assigned later has no effect on
    // the font until the text box is created again. The "Volume" match is case-sensitive and may
    // fall anywhere in the ID.
    const auto id = slider.getComponentID();
    float height = 14.5f;
    if (id == "tempo")
        height = 20.0f;
    else if (id.contains("Volume"))
        height = 12.0f;
    label->setFont(sansFont(height));
    return label;
}

juce::Slider::SliderLayout Theme::getSliderLayout(juce::Slider& slider)
{
    const auto bounds = slider.getLocalBounds();
    const int x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
    // The same clamped width is used in Dial::paint, so the text stays within the painted box;
    // change both together.
    const int b = juce::jmin(slider.getTextBoxWidth(), w);

    // The rightmost 16 pixels stay free for the dial's steppers.
    juce::Slider::SliderLayout layout;
    // With w = 240 and b = 100 the track runs from 9 to 131 and the text from 142 to 224, leaving
    // 16 for the steppers. The 9-pixel inset gives the thumb, 7 pixels to either side with its
    // shadow, room at both ends.
    layout.sliderBounds = {x + 9, y, juce::jmax(w - b - 18, 0), juce::jmax(h, 0)};
    layout.textBoxBounds = {x + w - b + 2, y, juce::jmax(b - 18, 0), h};
    return layout;
}

juce::AlertWindow* Theme::createAlertWindow(const juce::String& title, const juce::String& message,
                                            const juce::String& button1, const juce::String& button2,
                                            const juce::String& button3, juce::MessageBoxIconType iconType,
                                            int numButtons, juce::Component* associatedComponent)
{
    auto* window = LookAndFeel_V4::createAlertWindow(title, message, button1, button2, button3, iconType,
                                                     numButtons, associatedComponent);
    // Set on the window itself, so that it does not depend on a parent or on the default look. The
    // window does not own the theme, which must outlive it.
    window->setLookAndFeel(this);
    return window;
}

juce::Font Theme::getAlertWindowTitleFont()
{
    return sansFont(18.0f, juce::Font::bold);
}

juce::Font Theme::getAlertWindowMessageFont()
{
    return sansFont(16.0f);
}

void Theme::drawAlertBox(juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>&,
                         juce::TextLayout& textLayout)
{
    const auto bounds = alert.getLocalBounds().toFloat();
    g.setColour(Palette::panel);
    g.fillRoundedRectangle(bounds, 4.0f);
    // Half a pixel of inset puts the one-pixel outline wholly inside the window.
    g.setColour(Palette::line);
    g.drawRoundedRectangle(bounds.reduced(0.5f), 4.0f, 1.0f);

    // The window keeps an 80-pixel column free for the icon; the mark stays inside it rather than spreading
    // under the title as the stock look's watermark does.
    constexpr int iconColumn = 80;
    int textLeft = 1;
    if (alert.getAlertType() != juce::MessageBoxIconType::NoIcon)
    {
        const juce::Rectangle<float> mark(22.0f, 26.0f, 40.0f, 40.0f);
        const auto type = alert.getAlertType();
        // Types other than warning and info, the question among them, show "?".
        const auto character = type == juce::MessageBoxIconType::WarningIcon ? "!"
                               : type == juce::MessageBoxIconType::InfoIcon  ? "i"
                                                                             : "?";
        g.setColour(Palette::gold);
        g.drawEllipse(mark.reduced(1.0f), 2.0f);
        g.setFont(serifFont(26.0f, juce::Font::bold));
        g.drawText(character, mark, juce::Justification::centred, false);
        textLeft = iconColumn;
    }

    g.setColour(Palette::text);
    // The text starts 30 pixels down, and its height leaves out the button row. In a window 400
    // wide it gets 320 pixels beside a mark and 399 without one.
    textLayout.draw(g, juce::Rectangle<int>(textLeft, 30, alert.getWidth() - textLeft,
                                            alert.getHeight() - getAlertWindowButtonHeight() - 20)
                           .toFloat());
}

} // namespace clop
