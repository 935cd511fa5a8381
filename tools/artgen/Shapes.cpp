/*
 * Builds closed outlines for the drawing code and turns parsed JSON arrays into points and floats.
 * The outline functions return paths in the caller's own coordinates and keep no state. Curves and
 * bands with too little input come back as empty paths, and the list readers give an empty vector
 * for anything that is not an array.
 */
#include "tools/artgen/Shapes.h"

#include <cmath>

namespace clop::artgen
{

juce::Path capsule(Point a, float radiusA, Point b, float radiusB)
{
    juce::Path path;
    const auto delta = b - a;
    const float distance = delta.getDistanceFromOrigin();
    // When one circle all but contains the other, the larger alone is the shape; this also keeps
    // the asin argument below within its range.
    if (distance <= std::abs(radiusA - radiusB) + 0.01f)
    {
        const auto& big = radiusA > radiusB ? a : b;
        const float r = juce::jmax(radiusA, radiusB);
        path.addEllipse(big.x - r, big.y - r, 2 * r, 2 * r);
        return path;
    }
    // Outer tangent of two circles: the normal leans by asin((rA - rB) / d) towards the smaller one.
    const float axis = std::atan2(delta.y, delta.x);
    const float lean = std::asin((radiusA - radiusB) / distance);
    const float up = axis + juce::MathConstants<float>::halfPi + lean;
    const float down = axis - juce::MathConstants<float>::halfPi - lean;
    auto onCircle = [](Point c, float r, float angle)
    { return c + Point(std::cos(angle), std::sin(angle)) * r; };

    // The far side of b from "up" round to "down", then the far side of a back to "up".
    constexpr int steps = 16;
    path.startNewSubPath(onCircle(a, radiusA, up));
    for (int i = 0; i <= steps; ++i)
        path.lineTo(onCircle(b, radiusB, up + (down - up) * (float)i / steps));
    // Taking off a full turn keeps the sweep going the same way, round the back of a. With equal
    // radii and the axis at 0 degrees, b runs from 90 to -90 and a from -90 to -270.
    const float downA = down, upA = up - juce::MathConstants<float>::twoPi;
    for (int i = 0; i <= steps; ++i)
        path.lineTo(onCircle(a, radiusA, downA + (upA - downA) * (float)i / steps));
    path.closeSubPath();
    return path;
}

juce::Path smoothClosedCurve(const std::vector<Point>& points)
{
    juce::Path path;
    const auto n = points.size();
    if (n < 3)
        return path;
    auto at = [&](std::size_t i) { return points[i % n]; };
    path.startNewSubPath(points[0]);
    for (std::size_t i = 0; i < n; ++i)
    {
        // Adding n before subtracting 1 keeps the unsigned index from wrapping at i = 0.
        // Neighbouring pieces use the same tangent at their shared point, so the joins have no
        // corner.
        const auto p0 = at(i + n - 1), p1 = at(i), p2 = at(i + 1), p3 = at(i + 2);
        path.cubicTo(p1 + (p2 - p0) / 6.0f, p2 - (p3 - p1) / 6.0f, p2);
    }
    path.closeSubPath();
    return path;
}

juce::Path band(const std::vector<Point>& centre, const std::vector<float>& widths)
{
    juce::Path path;
    const auto n = centre.size();
    if (n < 2 || widths.empty())
        return path;
    auto widthAt = [&](float t)
    {
        if (widths.size() == 1)
            return widths[0];
        const float position = t * (float)(widths.size() - 1);
        // The clamp covers t = 1. With three widths, t = 0.75 gives position 1.5, halfway between
        // the second and third; t = 1 gives i = 1 and f = 1, the last width.
        const auto i = juce::jmin((std::size_t)position, widths.size() - 2);
        const float f = position - (float)i;
        return widths[i] + (widths[i + 1] - widths[i]) * f;
    };
    std::vector<Point> left, right;
    for (std::size_t i = 0; i < n; ++i)
    {
        // Uses the neighbours on both sides, or the point itself at either end.
        const auto tangent = centre[juce::jmin(i + 1, n - 1)] - centre[i > 0 ? i - 1 : 0];
        // The floor avoids dividing by zero when those points coincide.
        const float length = juce::jmax(tangent.getDistanceFromOrigin(), 1.0e-4f);
        const Point normal(-tangent.y / length, tangent.x / length);
        const float half = 0.5f * widthAt((float)i / (float)(n - 1));
        left.push_back(centre[i] + normal * half);
        right.push_back(centre[i] - normal * half);
    }
    path.startNewSubPath(left[0]);
    for (std::size_t i = 1; i < n; ++i)
        path.lineTo(left[i]);
    // Returns along the other edge, so the two sides form one outline.
    for (std::size_t i = n; i-- > 0;)
        path.lineTo(right[i]);
    path.closeSubPath();
    return path;
}

// The value must be an array with at least two elements.
Point readPoint(const juce::var& value)
{
    return {(float)(double)value[0], (float)(double)value[1]};
}

std::vector<Point> readPoints(const juce::var& value)
{
    std::vector<Point> points;
    if (auto* array = value.getArray())
        for (const auto& item : *array)
            points.push_back(readPoint(item));
    return points;
}

// Callers that index the result need the right count; limb checks for five muscle numbers and
// otherwise skips that part.
std::vector<float> readNumbers(const juce::var& value)
{
    std::vector<float> numbers;
    if (auto* array = value.getArray())
        for (const auto& item : *array)
            numbers.push_back((float)(double)item);
    return numbers;
}

} // namespace clop::artgen
