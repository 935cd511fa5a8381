/*
 * Paints what lies behind and between the editor's controls: panels, captions, the sample list,
 * the timeline and the bottom bar. Editor::paint gathers the shared measures into a Frame and
 * passes it, with the editor, to one step per region. The steps only read the editor and its
 * session, so the stored rectangles must be up to date before a repaint. The step that fills the
 * whole window runs first, since the others draw on top of it.
 */
#include "settings/Texts.h"
#include "ui/controls/DrawLabel.h"
#include "ui/controls/Drawing.h"
#include "ui/controls/Fonts.h"
#include "ui/controls/Palette.h"
#include "ui/editor/Editor.h"
#include "ui/editor/EditorLayout.h"
#include "ui/editor/PaintRules.h"

namespace clop
{

namespace
{

// The measures every painting step shares, taken from the laid-out rectangles.
struct Frame
{
    int width = 0, height = 0;
    // rightLeft is an x position in the window, while the other two are widths.
    int samplesWidth = 0, rightWidth = 0, rightLeft = 0;
    bool polish = false;
};

juce::Rectangle<float> toFloat(int x, int y, int w, int h)
{
    return juce::Rectangle<int>(x, y, w, h).toFloat();
}

// Both gradient points share x 0, so the shade changes only from top to bottom. They sit at the
// area's own edges, which gives a low bar and a tall panel the same full range of shades.
void fillPanel(juce::Graphics& g, juce::Rectangle<int> area)
{
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff262525), 0.0f, static_cast<float>(area.getY()),
                                           juce::Colour(0xff181717), 0.0f,
                                           static_cast<float>(area.getBottom()), false));
    g.fillRect(area);
}

void paintFrame(juce::Graphics& g, const Editor& editor, const Frame& f)
{
    const int W = f.width, H = f.height, X = f.rightLeft;
    g.fillAll(Palette::deep);

    // The first three areas come from the layout. The top bar has no stored rectangle, so its 42
    // pixel height is written here and must agree with the line drawn at y 41 below.
    for (auto area : {editor.samplesPanelArea, editor.rightPanelArea, editor.bottomBarArea,
                      juce::Rectangle<int>(0, 0, W, 42)})
        fillPanel(g, area);

    const auto& clock = editor.clockArea;
    const auto& centre = editor.centreArea;
    g.setColour(juce::Colour(0xff71695e));
    g.drawHorizontalLine(clock.getY() - 16, static_cast<float>(centre.getX()),
                         static_cast<float>(centre.getRight()));
    g.drawVerticalLine(clock.getX(), static_cast<float>(clock.getY()), static_cast<float>(clock.getBottom()));
    g.drawVerticalLine(clock.getRight(), static_cast<float>(clock.getY()),
                       static_cast<float>(clock.getBottom()));
    // These two lines are inset 13 pixels from the right panel's left edge and from the window's
    // right edge, so they count on the panel reaching that edge.
    g.drawHorizontalLine(153, static_cast<float>(X + 13), static_cast<float>(W - 13));
    g.drawHorizontalLine(H - 134, static_cast<float>(X + 13), static_cast<float>(W - 13));

    // Right-aligned and centred vertically in (W - 114, 43, 113, 72), at the size made once at start-up.
    if (const auto& header = editor.fittedHeaderImage; header.isValid())
        g.drawImageAt(header, W - 1 - header.getWidth(), 43 + (72 - header.getHeight()) / 2);

    drawLabel(g, texts::characterCaption.text(f.polish), {X + 13, 115, 75, 29}, 14.0f, Palette::text, false,
              false);

    // The outlines come after the panel fills, which would otherwise cover them. The line at y 41
    // lies on the last row of the top bar.
    g.setColour(Palette::line);
    g.drawRect(centre, 1);
    g.drawHorizontalLine(H - 70, 0.0f, static_cast<float>(W));
    g.drawHorizontalLine(41, 0.0f, static_cast<float>(W));

    // Centred in (13, 6, 41, 28), its alpha filled with gold.
    if (const auto& logo = editor.fittedLogo; logo.isValid())
    {
        // The colour has to be set before the draw, because the final true makes drawImageAt use
        // the image only as a mask for the current colour. A logo of 31 by 28 pixels lands at x
        // 18, y 6.
        g.setColour(Palette::gold);
        g.drawImageAt(logo, 13 + (41 - logo.getWidth()) / 2, 6 + (28 - logo.getHeight()) / 2, true);
    }
    drawLabel(g, texts::title.text(f.polish), {62, 3, 179, 35}, 21.0f, Palette::text, false, true);
}

// Draws the current page of samples, one row every sampleRowHeight pixels from the top of the
// list. Editor::mouseDown turns a click back into a row with the same spacing and paging, so the
// two have to change together.
void paintSamplesPanel(juce::Graphics& g, const Editor& editor, const Frame& f)
{
    const auto& session = editor.session;
    const auto& samples = session.samples();
    const int S = f.samplesWidth;

    drawLabel(g, texts::samplesHeading.text(f.polish), {13, 50, S - 23, 34}, 23.0f, Palette::text, false,
              true);
    drawLabel(g, juce::String(static_cast<int>(samples.size())),
              {editor.samplesPanelArea.getX() + S - 45, 53, 37, 30}, 14.0f, Palette::textDim, true, false);
    drawLabel(g, texts::surfaceCaption.text(f.polish), {12, 95, 82, 29}, 13.5f, Palette::text, false, false);

    const auto& list = editor.sampleListArea;
    const int x = list.getX(), w = list.getWidth();
    const int rows = session.samplesPerPage();
    const auto nameFont = sansFont(13.5f);
    const auto cross = texts::deleteMark.text(f.polish);
    for (int r = 0; r < rows; ++r)
    {
        // Index into the whole list, not the page: with 8 rows a page, row 3 of page 2 is sample
        // 19. The last page may be only partly filled, which ends the loop early.
        const auto k = static_cast<size_t>(r + rows * session.samplePage());
        if (k >= samples.size())
            break;
        const auto& sample = *samples[k];
        const int y = list.getY() + sampleRowHeight * r;
        // The middle of the 28 pixel row, around which the marker triangle is drawn.
        const float m = static_cast<float>(y + 14);

        // The highlight is drawn before the texts so that it lies behind them. A negative preview
        // index matches no row.
        if (static_cast<int>(k) == session.previewIndex())
            drawGradientBox(g, toFloat(x, y, w, 28), juce::Colour(0xff64533b), juce::Colour(0xff403629),
                            juce::Colour(0xff8c744f));
        g.setColour(Palette::line);
        g.drawHorizontalLine(y + 28, static_cast<float>(x), static_cast<float>(x + w));

        juce::Path marker;
        marker.addTriangle(14.0f, m - 5.0f, 14.0f, m + 5.0f, 21.0f, m);
        g.setColour(Palette::gold);
        g.fillPath(marker);

        // The name is fitted a little short of its box, so that its end, or its ellipsis, never touches
        // the length column.
        const int nameWidth = std::max(w - 86, 0);
        // In a list 200 pixels wide the name's box is 114 pixels, and the text is fitted to that
        // less nameGap. Both widths stop at zero, so a very narrow list never produces a negative
        // one.
        const auto nameFits = static_cast<float>(std::max(nameWidth - paint::nameGap, 0));
        drawLabel(g, paint::shortenSampleName(sample.name, nameFits, nameFont), {x + 21, y, nameWidth, 28},
                  13.5f, Palette::text, false, false);

        // The length box ends at the list's right edge and is at most 64 pixels wide, or as wide
        // as the list if that is narrower.
        const int lengthWidth = std::min(w, 64);
        drawLabel(g, paint::sampleLengthText(sample.audio.getNumSamples(), sample.sampleRate),
                  {x + w - lengthWidth, y, lengthWidth, 28}, 12.0f, Palette::textDim, false, false);
        // The cross sits in the last 17 pixels of the row. Clicks on it are recognised in
        // Editor::mouseDown through sampleDeleteZone, not through this rectangle.
        drawLabel(g, cross, {x + w - 17, y + 2, 16, 24}, 15.0f, Palette::textDim, true, false);
    }
}

void paintRightPanel(juce::Graphics& g, const Editor& editor, const Frame& f)
{
    const int X = f.rightLeft, R = f.rightWidth;
    drawLabel(g, texts::parametersHeading.text(f.polish),
              {X + 13, editor.rightPanelArea.getY(), std::max(R - 26, 0), 51}, 22.0f, Palette::text, false,
              true);

    // Keys and label areas are parallel lists read with one index, so the shorter one sets the
    // limit.
    const auto count =
        std::min(static_cast<size_t>(editor.visibleDialKeys.size()), editor.dialLabelAreas.size());
    for (size_t i = 0; i < count; ++i)
    {
        // A key without an entry in dialLabels gets an empty caption. The map is refilled in
        // Editor::applyLanguage, so captions follow the language without a lookup of texts here.
        const auto found = editor.dialLabels.find(editor.visibleDialKeys[static_cast<int>(i)]);
        const juce::String caption = found != editor.dialLabels.end() ? found->second : juce::String();
        drawLabel(g, caption, editor.dialLabelAreas[i], 14.0f, Palette::text, false, false);
    }
}

// The seconds the timeline spans: the render's length, or the duration setting before there is one.
double shownDuration(const Session& session)
{
    // The division is done in double, so 66150 frames at 44100 a second give 1.5. A sample rate of
    // zero yields a duration of 0 instead of a division by zero.
    if (const auto& render = session.currentRender())
        return render->sampleRate > 0 ? render->mix.getNumSamples() / static_cast<double>(render->sampleRate)
                                      : 0.0;
    return session.params().value("duration");
}

// Draws from back to front: ground, ruler, lanes with their waveforms, then the playhead. Ruler,
// waveform and playhead all use the wave area's left edge and width, which keeps a moment in time
// at the same x in each of them.
void paintTimeline(juce::Graphics& g, const Editor& editor, const Frame& f)
{
    const auto& session = editor.session;
    const double playTime = session.playClock();
    drawLabel(g, paint::clockText(playTime), editor.clockArea, 26.0f, Palette::text, true, true);

    const auto& timeline = editor.timelineArea;
    g.setColour(juce::Colour(0xff151515));
    g.fillRect(timeline);
    g.setColour(Palette::line);
    g.drawRect(timeline, 1);

    const auto wave = editor.waveArea.getBounds();
    const int wx = wave.getX(), wy = wave.getY(), ww = wave.getWidth(), wh = wave.getHeight();
    const double duration = shownDuration(session);

    // The loop refers to a member of the returned Ruler, which keeps that temporary alive until
    // the loop ends.
    for (const auto& mark : paint::timeRuler(duration, wx, ww).marks)
    {
        g.setColour(juce::Colour(0xff8c8477));
        // Ticks stand above the wave area, 14 pixels for a major mark and 8 for a minor one. Only
        // major marks go on to get a grid line through the lanes and a label.
        g.drawVerticalLine(mark.x, static_cast<float>(wy - (mark.major ? 14 : 8)), static_cast<float>(wy));
        if (!mark.major)
            continue;
        g.setColour(juce::Colour(0xff292827));
        g.drawVerticalLine(mark.x, static_cast<float>(wy), static_cast<float>(wy + wh));
        drawLabel(g, mark.label, {mark.labelX, timeline.getY() + 1, 40, 21}, 12.0f, Palette::text, true,
                  false);
    }

    const bool saddle = session.params().saddle;
    // With the saddle on, the height is shared by two lanes. The division drops a remainder, so
    // 201 pixels give two lanes of 100 and one spare row at the bottom.
    const int laneHeight = wh / (saddle ? 2 : 1);
    const bool rendered = session.currentRender() != nullptr;
    for (int lane = 0; lane < (saddle ? 2 : 1); ++lane)
    {
        const int top = wy + lane * laneHeight;
        const int middle = top + laneHeight / 2;
        drawGradientBox(g, toFloat(timeline.getX() + 2, middle - 30, 67, 60), juce::Colour(0xff302e2b),
                        juce::Colour(0xff1e1d1c), Palette::line);
        drawLabel(g, (lane == 0 ? texts::hooves : texts::saddle).text(f.polish),
                  {timeline.getX(), middle - 24, 68, 22}, 14.0f, Palette::text, true, true);
        g.setColour(Palette::line);
        g.drawHorizontalLine(top, static_cast<float>(timeline.getX()),
                             static_cast<float>(timeline.getRight()));
        g.drawHorizontalLine(middle, static_cast<float>(wx), static_cast<float>(wx + ww));

        const auto& peaks = lane == 0 ? session.hoofPeaks() : session.saddlePeaks();
        // The lane's box, caption and lines are already drawn here, so without a render the lanes
        // still show, only empty.
        if (!rendered || peaks.empty())
            continue;
        g.setColour(lane == 0 ? Palette::gold : juce::Colour(0xffab9c7d));
        // There is one column for each pixel of width, drawn as a line reaching equally far above
        // and below the middle.
        const auto columns = paint::laneColumns(peaks, ww, laneHeight);
        for (size_t i = 0; i < columns.size(); ++i)
            g.drawVerticalLine(wx + static_cast<int>(i), static_cast<float>(middle) - columns[i].amplitude,
                               static_cast<float>(middle) + columns[i].amplitude);
    }

    // The playhead belongs to the render, so it is left out while a sample is being previewed.
    if (rendered && session.previewIndex() < 0)
    {
        const int x = paint::playheadX(playTime, duration, wx, ww);
        const float px = static_cast<float>(x);
        g.setColour(Palette::gold);
        g.drawVerticalLine(x, static_cast<float>(wy - 6), static_cast<float>(wy + wh));
        juce::Path head;
        // The triangle points down, and its tip meets the top of the playhead line at wy - 6.
        head.addTriangle(px - 5.0f, static_cast<float>(wy - 15), px + 5.0f, static_cast<float>(wy - 15), px,
                         static_cast<float>(wy - 6));
        g.fillPath(head);
    }
}

void paintInformationStrip(juce::Graphics& g, const Editor& editor, const Frame& f)
{
    const int H = f.height;
    const int tx = editor.timelineArea.getX(), tw = editor.timelineArea.getWidth();
    drawGradientBox(g, toFloat(tx, H - 136, tw, 44), juce::Colour(0xff272625), juce::Colour(0xff1c1b1a),
                    Palette::line);
    // The separators divide the strip into parts, and the variation caption hangs 7 pixels to the
    // right of the first one. Moving a separator therefore moves that caption too.
    const auto strip = paint::stripSeparators(tx, tw);
    g.setColour(Palette::line);
    for (int x : {strip.x1, strip.x2})
        g.drawVerticalLine(x, static_cast<float>(H - 127), static_cast<float>(H - 101));
    drawLabel(g, texts::durationCaption.text(f.polish), {tx + 7, H - 127, 78, 26}, 13.5f, Palette::text,
              false, false);
    drawLabel(g, texts::variationCaption.text(f.polish), {strip.x1 + 7, H - 127, 61, 26}, 13.5f,
              Palette::text, false, false);

    // The strip's box ends at H - 92, so the status line starts directly beneath it.
    drawLabel(g, editor.session.statusLine(), {tx, H - 92, tw, 21}, 12.0f, Palette::textDim, false, false);
}

void paintBottomBar(juce::Graphics& g, const Editor& editor, const Frame& f)
{
    const int W = f.width, H = f.height;
    // Three equal columns share the width left after 370 pixels are set aside. At a width of 1200
    // each is 276, which puts the captions at 14, 290 and 566 and the lines at 282, 558 and 834.
    const int Q = (W - 370) / 3;
    const BilingualText* captions[] = {&texts::hooves, &texts::saddle, &texts::master};
    for (int i = 0; i < 3; ++i)
        drawLabel(g, captions[i]->text(f.polish), {14 + i * Q, H - 62, Q - 15, 20}, 14.0f, Palette::text,
                  false, false);
    g.setColour(Palette::line);
    for (int i = 1; i <= 3; ++i)
        g.drawVerticalLine(i * Q + 6, static_cast<float>(H - 56), static_cast<float>(H - 14));

    const auto box = editor.dragBox.getBounds();
    const int bx = box.getX(), by = box.getY(), bw = box.getWidth(), bh = box.getHeight();
    const bool rendered = editor.session.currentRender() != nullptr;
    // Without a render there is nothing to drag out, so the box and its caption are dimmed.
    // refreshControls disables the play and export buttons on the same condition.
    const auto face = rendered ? Palette::gold : Palette::textDim;
    g.setColour(face);

    juce::Path outline;
    outline.addRoundedRectangle(toFloat(bx + 1, by + 1, std::max(bw - 2, 0), std::max(bh - 2, 0)), 5.0f);
    const float dashes[] = {5.0f, 4.0f};
    juce::Path dashed;
    // The dashed stroke comes back as a closed shape, 5 pixels drawn and 4 left out, so it is
    // filled rather than stroked again.
    juce::PathStrokeType(1.2f).createDashedStroke(dashed, outline, dashes, 2);
    g.fillPath(dashed);

    // Half-heights of five bars, 4 pixels apart, which form a small waveform beside the caption.
    const int amplitudes[] = {3, 6, 10, 5, 2};
    for (int j = 0; j < 5; ++j)
        g.drawVerticalLine(bx + 18 + 4 * j, static_cast<float>(by + bh / 2 - amplitudes[j]),
                           static_cast<float>(by + bh / 2 + amplitudes[j]));

    drawLabel(g, texts::dragToDaw.text(f.polish), {bx + 33, by, std::max(bw - 33, 0), bh}, 16.0f,
              rendered ? Palette::text : Palette::textDim, true, false);
}

} // namespace

// The Frame is rebuilt on every call, so it follows the current size and language. JUCE paints
// child components after this returns, which puts the controls on top of all that is drawn here.
void Editor::paint(juce::Graphics& g)
{
    Frame frame;
    frame.width = getWidth();
    frame.height = getHeight();
    frame.samplesWidth = samplesPanelArea.getWidth();
    frame.rightWidth = rightPanelArea.getWidth();
    frame.rightLeft = rightPanelArea.getX();
    frame.polish = session.polish();

    paintFrame(g, *this, frame);
    if (session.samplesPanelVisible())
        paintSamplesPanel(g, *this, frame);
    paintRightPanel(g, *this, frame);
    paintTimeline(g, *this, frame);
    paintInformationStrip(g, *this, frame);
    paintBottomBar(g, *this, frame);
}

} // namespace clop
