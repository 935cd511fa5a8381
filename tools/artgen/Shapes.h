#pragma once

#include <juce_graphics/juce_graphics.h>
#include <vector>

namespace clop::artgen
{

using Point = juce::Point<float>;

// A limb segment: two circles joined by their outer tangents, so joints read as rounded knuckles.
juce::Path capsule(Point a, float radiusA, Point b, float radiusB);

// A smooth closed curve through the points (Catmull-Rom turned into cubic Béziers).
juce::Path smoothClosedCurve(const std::vector<Point>& points);

// A tapering band along a sampled centre line; widths are interpolated along its length.
juce::Path band(const std::vector<Point>& centre, const std::vector<float>& widths);

Point readPoint(const juce::var& value);
std::vector<Point> readPoints(const juce::var& value);
std::vector<float> readNumbers(const juce::var& value);

} // namespace clop::artgen
