// Paints every themed control in every state, and the artwork, into PNG images with the software
// renderer; no window is opened.
//
//   clopwright_gallery <output folder>

#include "ui/art/Artwork.h"
#include "ui/controls/Dial.h"
#include "ui/controls/Drawing.h"
#include "ui/controls/Fonts.h"
#include "ui/controls/GaitButton.h"
#include "ui/controls/Palette.h"
#include "ui/controls/Theme.h"

#include <iostream>

namespace
{

using namespace clop;

// Draws contact sheets of the controls and artwork in memory and saves each as a PNG. A drawing
// function builds a sheet, places real controls or pictures on it at fixed offsets and returns its
// image, which main hands on to be written. Controls are painted either whole with their children,
// or through a single paint call that is told which mouse state to show. The sheet sizes are
// worked out by hand from the same offsets, so adding a row, a column or a size means changing
// both.
struct Sheet
{
    // The image must stay declared before the graphics context, which is constructed on it.
    juce::Image image;
    juce::Graphics g;

    // The software image type keeps the pixels in ordinary memory, so drawing needs no window or
    // graphics hardware.
    Sheet(int w, int h) : image(juce::Image::ARGB, w, h, true, juce::SoftwareImageType()), g(image)
    {
        g.fillAll(Palette::panel);
    }

    void caption(const juce::String& text, int x, int y, int w)
    {
        g.setColour(Palette::textDim);
        g.setFont(sansFont(12.0f));
        g.drawText(text, x, y, w, 16, juce::Justification::centredLeft, true);
    }

    // The component with its children, at (x, y).
    void component(juce::Component& c, int x, int y)
    {
        // Restores the origin on return, so that the next item is again placed relative to the
        // sheet's corner.
        juce::Graphics::ScopedSaveState state(g);
        g.setOrigin(x, y);
        c.paintEntireComponent(g, true);
    }

    // Paints directly through the look-and-feel, which is how hovered and pressed states are shown
    // without a mouse.
    template <typename Paint> void at(const juce::Component& c, int x, int y, Paint&& paint)
    {
        juce::Graphics::ScopedSaveState state(g);
        g.setOrigin(x, y);
        // A direct paint call bypasses the clipping a component normally gets, so it is set here.
        // It follows the move of the origin because the local bounds start at (0, 0).
        g.reduceClipRegion(c.getLocalBounds());
        paint(g);
    }
};

// Prints the path on success and an error otherwise, and returns which it was, so the caller can
// go on with the other images.
bool write(const juce::Image& image, const juce::File& file)
{
    // A JUCE file stream opens an existing file at its end, so without this a second run would
    // append to the old image.
    file.deleteFile();
    juce::FileOutputStream stream(file);
    if (!stream.openedOk() || !juce::PNGImageFormat().writeImageToStream(image, stream))
    {
        std::cerr << "clopwright_gallery: cannot write " << file.getFullPathName() << "\n";
        return false;
    }
    std::cout << file.getFullPathName() << "\n";
    return true;
}

// One row for each kind of button, one column for each state. The component ID is set along with
// the text because the theme may be given either to choose its drawing.
juce::Image buttons(Theme& theme)
{
    struct Kind
    {
        const char* id;
        const char* text;
        int width;
    };
    const Kind kinds[] = {{"", "Add files", 120},  {"add", "Add", 120},    {"primary", "Export", 150},
                          {"dice", "Reroll", 120}, {"tab", "Motion", 170}, {"play", "Play", 44},
                          {"play", "Pause", 44},   {"play", "Pauza", 44},  {"stop", "Stop", 44},
                          {"loop", "Loop", 44},    {"up", "", 16},         {"down", "", 16}};
    // The order is fixed by the comparisons with c below: columns 1 and 5 are switched on, 2 is
    // hovered, 3 is pressed, and 4 and 5 are disabled.
    const char* states[] = {"off", "on", "hovered", "pressed", "disabled", "on disabled"};
    const int columnWidth = 190, rowHeight = 50;
    // The 150 px on the left hold the row captions and the 30 px on top the state names. Twelve
    // kinds make the sheet 150 + 6 × 190 = 1290 px wide and 30 + 12 × 50 = 630 px high.
    Sheet sheet(150 + columnWidth * 6, 30 + rowHeight * (int)std::size(kinds));
    for (int c = 0; c < 6; ++c)
        sheet.caption(states[c], 150 + c * columnWidth, 6, columnWidth);

    int row = 0;
    for (const auto& kind : kinds)
    {
        const int y = 30 + row++ * rowHeight;
        sheet.caption(juce::String(kind.id).isEmpty() ? "(none) " + juce::String(kind.text)
                                                      : juce::String(kind.id) + " " + kind.text,
                      10, y + 8, 140);
        for (int c = 0; c < 6; ++c)
        {
            juce::TextButton button(kind.text);
            button.setComponentID(kind.id);
            button.setLookAndFeel(&theme);
            // The two arrow kinds are 12 px high, the others 32, which stays within the 50 px row.
            button.setSize(kind.width,
                           juce::String(kind.id) == "up" || juce::String(kind.id) == "down" ? 12 : 32);
            button.setToggleState(c == 1 || c == 5, juce::dontSendNotification);
            button.setEnabled(c < 4);
            const bool highlighted = c == 2, down = c == 3;
            // Hover and press are passed as arguments, since no mouse is there to cause them. The
            // toggle and enabled states are read from the button itself.
            sheet.at(button, 150 + c * columnWidth, y,
                     [&](juce::Graphics& g)
                     {
                         theme.drawButtonBackground(g, button, {}, highlighted, down);
                         theme.drawButtonText(g, button, highlighted, down);
                     });
            button.setLookAndFeel(nullptr);
        }
    }
    return sheet.image;
}

// Shows the two combo styles side by side, closed. Item IDs start at 1, so the section combo shows
// "Movement" and the ordinary one "Gravel".
juce::Image combos(Theme& theme)
{
    Sheet sheet(560, 120);
    int x = 10;
    for (const auto* id : {"section", ""})
    {
        juce::ComboBox box;
        box.setComponentID(id);
        box.setLookAndFeel(&theme);
        box.addItemList({"Movement", "Surface", "Gravel"}, 1);
        box.setSelectedId(juce::String(id) == "section" ? 1 : 3, juce::dontSendNotification);
        box.setSize(240, 30);
        sheet.caption(juce::String(id).isEmpty() ? "ordinary combo" : "section combo", x, 10, 240);
        // Painted with its children, because a combo box keeps its text in a child label.
        sheet.component(box, x, 34);
        box.setLookAndFeel(nullptr);
        x += 270;
    }
    return sheet.image;
}

// Shows each dial at both ends and in the middle of its range, a row for each kind.
juce::Image dials(Theme& theme)
{
    struct Kind
    {
        const char* id;
        double minimum, maximum, step;
        int textWidth;
    };
    const Kind kinds[] = {
        {"tempo", 40, 240, 1, 200}, {"intensity", 0, 1, 0.01, 68}, {"hoofVolume", -100, 12, 0.5, 68}};
    const char* positions[] = {"minimum", "middle", "maximum"};
    Sheet sheet(40 + 3 * 440, 40 + 50 * (int)std::size(kinds));
    for (int c = 0; c < 3; ++c)
        sheet.caption(positions[c], 40 + c * 440, 8, 400);
    int row = 0;
    for (const auto& kind : kinds)
    {
        for (int c = 0; c < 3; ++c)
        {
            Dial dial;
            dial.setComponentID(kind.id);
            dial.setLookAndFeel(&theme);
            dial.setSliderStyle(juce::Slider::LinearHorizontal);
            dial.setTextBoxStyle(juce::Slider::TextBoxRight, false, kind.textWidth, 24);
            dial.setRange(kind.minimum, kind.maximum, kind.step);
            // Column c stands for 0, a half or the whole of the range. For the tempo that is 40,
            // 40 + 200 × 1 / 2 = 140 and 240; for the hoof volume the middle is -100 + 112 / 2 =
            // -44.
            dial.setValue(kind.minimum + (kind.maximum - kind.minimum) * c / 2.0, juce::dontSendNotification);
            dial.setSize(420, 30);
            sheet.component(dial, 40 + c * 440, 34 + row * 50);
            dial.setLookAndFeel(nullptr);
        }
        ++row;
    }
    return sheet.image;
}

// The first three blocks show the four gaits, off and on, at rising heights, to reveal how the
// layout adapts. A last block shows the hovered and disabled looks at full height.
juce::Image gaitButtons()
{
    const char* captions[] = {"Walk", "Trot", "Canter", "Gallop"};
    const int heights[] = {54, 120, 200};
    const int width = 150;
    // Eight columns of 160 px and 20 px of margin give 1300 px. In height, the three blocks take
    // their buttons plus 30 px each for caption and gap, and 240 px are left for the last block.
    Sheet sheet(20 + 8 * (width + 10), 20 + (54 + 120 + 200) + 3 * 30 + 240);
    int y = 10;
    for (const int h : heights)
    {
        sheet.caption(juce::String(h) + " px high: off / on for each gait", 10, y, 600);
        y += 20;
        for (int gait = 0; gait < 4; ++gait)
            for (int on = 0; on < 2; ++on)
            {
                GaitButton button;
                button.setButtonText(captions[gait]);
                button.setSize(width, h);
                button.setSilhouette(gaitSilhouette(gait));
                button.setToggleState(on == 1, juce::dontSendNotification);
                // Off and on of one gait stand next to each other: Trot, gait 1, takes columns 2
                // and 3, at x = 330 and 490.
                sheet.at(button, 10 + (gait * 2 + on) * (width + 10), y,
                         [&](juce::Graphics& g) { button.paintButton(g, false, false); });
            }
        y += h + 10;
    }
    sheet.caption("hovered off / hovered on / disabled, 200 px", 10, y, 600);
    y += 20;
    for (int k = 0; k < 3; ++k)
    {
        GaitButton button;
        button.setButtonText(captions[k]);
        button.setSize(width, 200);
        button.setSilhouette(gaitSilhouette(k));
        // Of the three buttons the middle one is on and the last is disabled; the first two are
        // painted as hovered.
        button.setToggleState(k == 1, juce::dontSendNotification);
        button.setEnabled(k != 2);
        sheet.at(button, 10 + k * (width + 10), y,
                 [&](juce::Graphics& g) { button.paintButton(g, k < 2, false); });
    }
    return sheet.image;
}

// Each silhouette scaled to 60 px high, as a designer checks that they still read.
juce::Image silhouetteContactSheet()
{
    // Room for four pictures averaging 100 px in width, with five gaps of 10 px.
    Sheet sheet(4 * 100 + 50, 80);
    int x = 10;
    for (int gait = 0; gait < gaitCount; ++gait)
    {
        const auto image = gaitSilhouette(gait);
        // Keeps the proportions at a height of 60. Multiplying before the integer division
        // matters: 200 × 150 gives 12000 / 150 = 80, while 200 / 150 first would round down to 1.
        const int w = image.getWidth() * 60 / image.getHeight();
        const auto small = image.rescaled(w, 60, juce::Graphics::highResamplingQuality);
        sheet.g.setColour(Palette::text);
        sheet.g.drawImageAt(small, x, 10, true);
        x += w + 10;
    }
    return sheet.image;
}

juce::Image icons()
{
    // The seven sizes add up to 568 px, and the other 90 px are for the gaps. The height is the
    // largest icon with a margin of 10 px above and below. A change to the list of sizes needs a
    // matching change here.
    Sheet sheet(256 + 128 + 64 + 48 + 32 + 24 + 16 + 90, 276);
    int x = 10;
    for (const int size : appIconSizes)
    {
        sheet.g.drawImageAt(appIcon(size), x, 10);
        x += size + 10;
    }
    return sheet.image;
}

// The sizes a title bar and a task bar use, each at its own size and then four times enlarged pixel by
// pixel, to judge what the screen really shows.
juce::Image smallIcons()
{
    const int sizes[] = {16, 24, 32, 48};
    // Each icon has a slot as wide as the largest, 58 px at its own size and 202 px enlarged, so
    // the enlarged row starts at x = 10 + 4 × 58 = 242.
    Sheet sheet(10 + 4 * (48 + 10) + 4 * (4 * 48 + 10), 10 + 4 * 48 + 10);
    int x = 10;
    for (const int size : sizes)
    {
        sheet.g.drawImageAt(appIcon(size), x, 10);
        x += 48 + 10;
    }
    // Low quality takes the nearest pixel instead of blending, so each icon pixel stays a sharp 4
    // × 4 square.
    sheet.g.setImageResamplingQuality(juce::Graphics::lowResamplingQuality);
    for (const int size : sizes)
    {
        sheet.g.drawImage(appIcon(size), x, 10, size * 4, size * 4, 0, 0, size, size);
        x += 4 * 48 + 10;
    }
    return sheet.image;
}

// The header picture at its own size and as the window shows it, fitted into 113 x 72.
juce::Image headerAsShown()
{
    const auto picture = headerPicture();
    const auto fitted = fitImageWithin(picture, 113, 72);
    Sheet sheet(10 + picture.getWidth() + 10 + fitted.getWidth() + 10, 10 + picture.getHeight() + 10);
    sheet.g.drawImageAt(picture, 10, 10);
    sheet.g.drawImageAt(fitted, 20 + picture.getWidth(), 10);
    return sheet.image;
}

} // namespace

// Returns 2 for wrong usage, and 1 if the folder or at least one image could not be written.
int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: clopwright_gallery <output folder>\n";
        return 2;
    }
    // Must come before the theme and the controls, which need JUCE running, and by standing first
    // it is also the last to be destroyed.
    juce::ScopedJuceInitialiser_GUI juce;
    // A relative argument is resolved against the working directory; an absolute one is taken as
    // it is. A folder that already exists is accepted.
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);
    if (!folder.createDirectory())
    {
        std::cerr << "clopwright_gallery: cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    Theme theme;
    bool ok = write(buttons(theme), folder.getChildFile("buttons.png"));
    // The call to write stands before the flag, so a failed image does not keep the later ones
    // from being made.
    ok = write(combos(theme), folder.getChildFile("combos.png")) && ok;
    ok = write(dials(theme), folder.getChildFile("dials.png")) && ok;
    ok = write(gaitButtons(), folder.getChildFile("gait-buttons.png")) && ok;
    ok = write(silhouetteContactSheet(), folder.getChildFile("silhouettes-60px.png")) && ok;
    ok = write(icons(), folder.getChildFile("icons.png")) && ok;
    ok = write(smallIcons(), folder.getChildFile("icons-small.png")) && ok;
    ok = write(headerPicture(), folder.getChildFile("header.png")) && ok;
    ok = write(headerAsShown(), folder.getChildFile("header-as-shown.png")) && ok;
    for (int gait = 0; gait < gaitCount; ++gait)
        ok = write(gaitSilhouette(gait), folder.getChildFile("silhouette-" + juce::String(gait) + ".png")) &&
             ok;
    return ok ? 0 : 1;
}
