/*
 * Renders the icon at four times the requested size and scales it down at the end. Ground and
 * border are common to every size; then small sizes get a clipped head and return early, while
 * larger ones get a horse mask and waveform bars. Lengths and positions in the icon data are
 * fractions of the side, multiplied by s, the enlarged side in pixels.
 */
#include "tools/artgen/Icon.h"

#include "tools/artgen/Horse.h"
#include "tools/artgen/Shapes.h"

namespace clop::artgen
{

namespace
{

// The square of the small sizes: a bold horse's head, its neck running out under the border.
void drawSmallHead(juce::Graphics& g, const juce::var& icon, const juce::Rectangle<float>& square,
                   float corner, float s, juce::Colour top, juce::Colour bottom, juce::Colour ground)
{
    juce::Path head;
    const auto points = readPoints(icon["smallHead"]);
    for (size_t i = 0; i < points.size(); ++i)
        if (i == 0)
            head.startNewSubPath(points[i] * s);
        else
            head.lineTo(points[i] * s);
    head.closeSubPath();
    head = head.createPathWithRoundedCorners((float)(double)icon["smallHeadRounding"] * s);

    juce::Graphics::ScopedSaveState state(g);
    juce::Path inside;
    inside.addRoundedRectangle(square, corner);
    // The square passed in ends at the border's inner edge, so a neck reaching past it is cut
    // there instead of covering the border. The saved state lifts the clip on return.
    g.reduceClipRegion(inside);
    g.setGradientFill(juce::ColourGradient(top, 0, 0, bottom, 0, s, false));
    g.fillPath(head);
    const auto eye = readNumbers(icon["smallEye"]); // centre x, centre y, radius
    g.setColour(ground);
    g.fillEllipse(
        juce::Rectangle<float>(eye[2] * 2 * s, eye[2] * 2 * s).withCentre({eye[0] * s, eye[1] * s}));
}

} // namespace

juce::Image drawIcon(const juce::var& plan, const juce::var& icon, int size)
{
    // Drawn four times larger and reduced, so the small sizes keep a clean border and a readable horse.
    const int side = size * 4;
    const auto s = (float)side;
    auto fraction = [&](const juce::var& value)
    {
        const auto f = readNumbers(value);
        return juce::Rectangle<float>(f[0] * s, f[1] * s, f[2] * s, f[3] * s);
    };
    auto colours = [](const juce::var& pair)
    {
        return std::pair{juce::Colour::fromString(pair[0].toString()),
                         juce::Colour::fromString(pair[1].toString())};
    };

    juce::Image image(juce::Image::ARGB, side, side, true, juce::SoftwareImageType());
    juce::Graphics g(image);

    // Up to 32 px a galloping horse over a waveform is a smear: those sizes show a head alone.
    const bool small = size <= 32;
    // At least 4 enlarged pixels, which is one pixel after the reduction: at size 16 the side is
    // 64, so a fraction of 0.02 would give 1.28 and is raised to 4.
    const float border =
        juce::jmax(4.0f, (float)(double)icon[small ? "smallBorderWidth" : "borderWidth"] * s);
    // The stroke is centred on this outline, so moving it in by half the border keeps the outer
    // edge within the image.
    const auto square = image.getBounds().toFloat().reduced(border * 0.5f);
    const float corner = (float)(double)icon["corner"] * s;
    const auto [groundTop, groundBottom] = colours(icon["ground"]);
    g.setGradientFill(juce::ColourGradient(groundTop, 0, 0, groundBottom, 0, s, false));
    g.fillRoundedRectangle(square, corner);
    g.setColour(juce::Colour::fromString(icon["border"].toString()));
    g.drawRoundedRectangle(square, corner, border);

    const auto [goldTop, goldBottom] = colours(icon["gold"]);
    if (small)
    {
        drawSmallHead(g, icon, square.reduced(border * 0.5f), corner, s, goldTop, goldBottom, groundBottom);
        return image.rescaled(size, size, juce::Graphics::highResamplingQuality);
    }
    const auto horseArea = fraction(icon["horseArea"]);
    // The pose is picked by position, so reordering the gaits changes the icon.
    const auto gallop = plan["gaits"][3];
    const auto mask = horseMask(buildHorse(plan, gallop), side, side, horseArea, 0.7f);
    g.setGradientFill(
        juce::ColourGradient(goldTop, 0, horseArea.getY(), goldBottom, 0, horseArea.getBottom(), false));
    // The final true fills the mask's alpha with the current gradient rather than drawing its
    // white pixels.
    g.drawImageAt(mask, 0, 0, true);

    // The waveform: mirrored bars round a centre line.
    const auto waveArea = fraction(icon["waveArea"]);
    const auto levels = readNumbers(icon["wave"]);
    const float step = waveArea.getWidth() / (float)levels.size();
    g.setGradientFill(
        juce::ColourGradient(goldTop, 0, waveArea.getY(), goldBottom, 0, waveArea.getBottom(), false));
    for (size_t i = 0; i < levels.size(); ++i)
    {
        // The minimum is half the bar's width, so a silent level still shows as a dot: with a step
        // of 10, level 0 gives a bar 6 wide and 6 high, with 2 free on either side.
        const float half = juce::jmax(levels[i] * waveArea.getHeight() * 0.5f, step * 0.3f);
        g.fillRoundedRectangle(waveArea.getX() + step * ((float)i + 0.2f), waveArea.getCentreY() - half,
                               step * 0.6f, half * 2, step * 0.3f);
    }
    return image.rescaled(size, size, juce::Graphics::highResamplingQuality);
}

} // namespace clop::artgen
