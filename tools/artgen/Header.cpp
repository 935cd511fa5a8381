/*
 * Draws the horse head of the header picture from numbers and point lists held in a JSON-like
 * value. The outline is first filled into a mask, the mask is blurred into a height field, and the
 * slopes of that field decide how wide the hatch lines become at each pixel. Strokes for contour,
 * eye, features and mane are then laid over the finished hatching, so they must come after the
 * pixel loop. All work is done at the enlarged size: coordinates from the data are in final pixels
 * and are multiplied on the way in, and the last step reduces the image.
 */
#include "tools/artgen/Header.h"

#include "tools/artgen/Shapes.h"

#include <cmath>
#include <vector>

namespace clop::artgen
{
namespace
{

constexpr int width = 154;
constexpr int height = 107;
constexpr int over = 3; // drawn three times larger, then reduced, for fine clean lines

// A grid of floats stored row by row. Access clamps both coordinates to the grid, so at(-1, y) is
// the value in column 0; the blur and the slope code rely on this at the borders.
struct Field
{
    int w, h;
    std::vector<float> v;
    float& at(int x, int y) { return v[(size_t)(juce::jlimit(0, h - 1, y) * w + juce::jlimit(0, w - 1, x))]; }
};

// Averages along rows into a copy and then along columns back into the field, which equals a
// square average at far less cost. The copy is needed because averaging in place would read values
// already changed. A radius of 12 takes the mean of 25 samples in each direction.
void boxBlur(Field& f, int radius)
{
    Field t = f;
    for (int y = 0; y < f.h; ++y)
        for (int x = 0; x < f.w; ++x)
        {
            float sum = 0;
            for (int k = -radius; k <= radius; ++k)
                sum += f.at(x + k, y);
            t.at(x, y) = sum / (float)(2 * radius + 1);
        }
    for (int y = 0; y < f.h; ++y)
        for (int x = 0; x < f.w; ++x)
        {
            float sum = 0;
            for (int k = -radius; k <= radius; ++k)
                sum += t.at(x, y + k);
            f.at(x, y) = sum / (float)(2 * radius + 1);
        }
}

// Inner points pull the curve without lying on it; each piece ends halfway to the next point,
// which keeps the joints smooth. With four points the pieces end at the middle of 1 and 2, at the
// middle of 2 and 3, and then a straight line reaches the last. Two points give a straight line,
// fewer an empty path.
juce::Path openCurve(const std::vector<Point>& points)
{
    juce::Path path;
    if (points.size() < 2)
        return path;
    path.startNewSubPath(points[0]);
    for (size_t i = 1; i + 1 < points.size(); ++i)
        path.quadraticTo(points[i], (points[i] + points[i + 1]) * 0.5f);
    path.lineTo(points.back());
    return path;
}

} // namespace

// Light lines on a dark ground, as in an engraving printed in reverse: the head is modelled as a height
// field (its blurred outline plus a few bumps), lit from the upper left, and the light is laid down as
// parallel hatching whose lines swell where the surface is bright; contours and features are cut as
// fine strokes on top.
juce::Image drawHeader(const juce::var&, const juce::var& header)
{
    const int w = width * over, h = height * over;
    const auto scale = juce::AffineTransform::scale((float)over);
    const auto ground = juce::Colour::fromString(header["ground"].toString());
    const auto ink = juce::Colour::fromString(header["ink"].toString());

    auto head = smoothClosedCurve(readPoints(header["outline"]));
    auto farEar = smoothClosedCurve(readPoints(header["farEar"]));
    head.applyTransform(scale);
    farEar.applyTransform(scale);

    juce::Image mask(juce::Image::SingleChannel, w, h, true, juce::SoftwareImageType());
    {
        juce::Graphics g(mask);
        g.setColour(juce::Colours::white);
        g.fillPath(head);
        // The far ear is weaker in the mask, so it becomes both lower in the height field and
        // fainter in its hatching. Where it overlaps the head, the mask stays full.
        g.setColour(juce::Colours::white.withAlpha(0.55f));
        g.fillPath(farEar);
    }
    const juce::Image::BitmapData maskPixels(mask, juce::Image::BitmapData::readOnly);

    Field surface{w, h, std::vector<float>((size_t)(w * h))};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            surface.at(x, y) = maskPixels.getPixelColour(x, y).getFloatAlpha() * 18.0f;
    // Blurring turns the flat plateau of height 18 into slopes along the outline; without it the
    // inside would have no form for the light to show. The second pass rounds the slopes further.
    boxBlur(surface, 4 * over);
    boxBlur(surface, 3 * over);
    if (auto* bumps = header["bumps"].getArray())
        for (const auto& bump : *bumps) // centre x, centre y, radius, height
        {
            const auto b = readNumbers(bump);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                {
                    // Distances are measured in final pixels and in units of the bump's radius, so
                    // the radius must not be zero. One radius from the centre, 37 percent of the
                    // bump's height is left. A negative height makes a hollow.
                    const float dx = ((float)x / over - b[0]) / b[2], dy = ((float)y / over - b[1]) / b[2];
                    surface.at(x, y) += b[3] * 6.0f * std::exp(-(dx * dx + dy * dy));
                }
        }

    const auto lightIn = readNumbers(header["light"]);
    // The light is scaled to length one so that only its direction matters; it must not be all
    // zeros.
    const float lightLength =
        std::sqrt(lightIn[0] * lightIn[0] + lightIn[1] * lightIn[1] + lightIn[2] * lightIn[2]);
    const float lx = lightIn[0] / lightLength, ly = lightIn[1] / lightLength, lz = lightIn[2] / lightLength;
    const float angle = (float)(double)header["hatchAngle"] * juce::MathConstants<float>::pi / 180.0f;
    const float spacing = (float)(double)header["hatchSpacing"] * over;
    const float ca = std::cos(angle), sa = std::sin(angle);

    juce::Image image(juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    {
        // The scope ends the direct pixel access before a Graphics object draws on the same image.
        juce::Image::BitmapData pixels(image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                // A faint vignette keeps the ground from looking flat.
                const float vx = ((float)x / w - 0.62f), vy = ((float)y / h - 0.45f);
                auto colour = ground.brighter(0.18f * std::exp(-6.0f * (vx * vx + vy * vy)));
                const float inside = maskPixels.getPixelColour(x, y).getFloatAlpha();
                if (inside > 0)
                {
                    // Half the difference between the two neighbours is the slope per enlarged
                    // pixel, and the factor turns it into the slope per final pixel. The minus
                    // sign makes the normal lean downhill.
                    const float nx = -(surface.at(x + 1, y) - surface.at(x - 1, y)) * over * 0.5f;
                    const float ny = -(surface.at(x, y + 1) - surface.at(x, y - 1)) * over * 0.5f;
                    const float nl = std::sqrt(nx * nx + ny * ny + 1.0f);
                    const float lit = juce::jlimit(0.0f, 1.0f, (nx * lx + ny * ly + lz) / nl);
                    // Squaring deepens the shadows: a lit value of 0.5 gives a tone of about 0.23,
                    // below 0.25 the tone is 0, and from about 0.93 it is 1.
                    const float tone = juce::jlimit(0.0f, 1.0f, 1.25f * lit * lit - 0.08f);
                    // Distance to the nearest hatch line; a line is as wide as the tone asks.
                    const float u = (float)x * ca + (float)y * sa;
                    const float d = std::abs(u / spacing - std::floor(u / spacing) - 0.5f) * spacing;
                    // At full tone a line takes up 84 percent of the spacing, since this is only
                    // half its width.
                    const float half = tone * spacing * 0.42f;
                    // Shadowed parts keep a finer cross hatch so the form stays legible.
                    const float u2 = (float)x * -sa + (float)y * ca;
                    const float d2 =
                        std::abs(u2 / (spacing * 1.6f) - std::floor(u2 / (spacing * 1.6f)) - 0.5f) * spacing *
                        1.6f;
                    const float cross = (tone > 0.04f && tone < 0.3f) ? 0.35f * over : 0.0f;
                    // Adding 0.5 spreads each line's edge over one pixel. Taking the larger value
                    // keeps crossings from growing brighter than the lines themselves, and the
                    // mask fades the hatching out at the outline.
                    const float cover = juce::jmax(juce::jlimit(0.0f, 1.0f, half - d + 0.5f),
                                                   0.6f * juce::jlimit(0.0f, 1.0f, cross - d2 + 0.5f)) *
                                        inside;
                    colour = colour.interpolatedWith(ink, cover);
                }
                pixels.setPixelColour(x, y, colour);
            }
    }

    juce::Graphics g(image);
    g.setColour(ink.withAlpha(0.9f));
    g.strokePath(head, juce::PathStrokeType(0.9f * over));
    g.strokePath(farEar, juce::PathStrokeType(0.7f * over));
    // Centre x, centre y, width and height. The eye is filled with the ground colour first, to
    // clear the hatching beneath it.
    const auto eye = readNumbers(header["eye"]);
    g.setColour(ground);
    g.fillEllipse((eye[0] - eye[2] * 0.5f) * over, (eye[1] - eye[3] * 0.5f) * over, eye[2] * over,
                  eye[3] * over);
    g.setColour(ink);
    g.drawEllipse((eye[0] - eye[2] * 0.5f) * over, (eye[1] - eye[3] * 0.5f) * over, eye[2] * over,
                  eye[3] * over, 0.8f * over);
    // A small glint, up and to the left of the eye's centre.
    g.fillEllipse((eye[0] - 1.2f) * over, (eye[1] - 1.0f) * over, 0.9f * over, 0.9f * over);
    for (const auto* feature : {"nostril", "mouth", "cheek"})
    {
        auto path = openCurve(readPoints(header[feature]));
        path.applyTransform(scale);
        g.strokePath(path, juce::PathStrokeType(0.85f * over, juce::PathStrokeType::curved,
                                                juce::PathStrokeType::rounded));
    }
    // The mane: long strokes falling back from the crest.
    const auto mane = header["mane"];
    const auto from = readPoint(mane["from"]), to = readPoint(mane["to"]);
    const int strands = (int)mane["strands"];
    // The fixed seed repeats the same random sequence on each run, so the mane does not change
    // between runs.
    juce::Random random(7);
    for (int i = 0; i < strands; ++i)
    {
        // Spreads the roots evenly with both ends included: five strands sit at 0, 0.25, 0.5, 0.75
        // and 1. At least two strands are needed, as one would divide zero by zero.
        const float t = (float)i / (float)(strands - 1);
        const auto root = from + (to - from) * t;
        juce::Path strand;
        strand.startNewSubPath(root * (float)over);
        const Point sweep(10.0f + 6.0f * random.nextFloat(), 14.0f + 8.0f * random.nextFloat());
        // The control point has the full sideways reach but only 30 percent of the drop, so a
        // strand leaves the crest flat and then falls.
        strand.quadraticTo((root + Point(sweep.x, sweep.y * 0.3f)) * (float)over,
                           (root + sweep) * (float)over);
        g.setColour(ink.withAlpha(0.55f + 0.4f * random.nextFloat()));
        g.strokePath(strand, juce::PathStrokeType(0.7f * over));
    }
    // Reduces 462 x 321 to 154 x 107, which blends the hard strokes into fine ones.
    return image.rescaled(width, height, juce::Graphics::highResamplingQuality);
}

} // namespace clop::artgen
