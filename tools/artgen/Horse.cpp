#include "tools/artgen/Horse.h"

#include "tools/artgen/Shapes.h"

#include <cmath>

namespace clop::artgen
{
namespace
{

float radians(float degrees)
{
    return degrees * juce::MathConstants<float>::pi / 180.0f;
}

// A limb hangs from its root as a chain of segments; each angle is measured from straight down,
// positive towards the head. The last segment is the hoof.
std::vector<juce::Path> limb(Point root, const juce::var& build, const std::vector<float>& angles)
{
    const auto lengths = readNumbers(build["lengths"]);
    const auto radii = readNumbers(build["radii"]);
    std::vector<juce::Path> path;
    // The hamstring: from behind the hip down to part-way along the gaskin.
    if (const auto muscle = readNumbers(build["muscle"]); muscle.size() == 5 && angles.size() > 1)
    {
        const float a0 = radians(angles[0]), a1 = radians(angles[1]);
        const auto knee = root + Point(std::sin(a0), -std::cos(a0)) * lengths[0];
        const auto target = knee + Point(std::sin(a1), -std::cos(a1)) * (lengths[1] * muscle[3]);
        path.push_back(capsule(root + Point(muscle[0], muscle[1]), muscle[2], target, muscle[4]));
    }
    auto joint = root;
    for (std::size_t i = 0; i < lengths.size() && i < angles.size(); ++i)
    {
        const float a = radians(angles[i]);
        const auto next = joint + Point(std::sin(a), -std::cos(a)) * lengths[i];
        path.push_back(capsule(joint, radii[i], next, radii[i + 1]));
        joint = next;
    }
    // The hoof, in a frame that stands upright when the pastern has its standing slope of 40 degrees, so
    // a planted hoof has a flat sole and a lifted one shows its sole backwards.
    const auto hoof = readNumbers(build["hoof"]); // height, top width, sole width
    const float last = angles.size() > lengths.size() ? angles[lengths.size()] : angles.back() - 40.0f;
    const Point down(std::sin(radians(last)), -std::cos(radians(last)));
    const Point forward(-down.y, down.x);
    juce::Path wedge;
    wedge.startNewSubPath(joint + forward * (hoof[1] * 0.45f));
    wedge.lineTo(joint + forward * (hoof[2] * 0.75f) + down * hoof[0]);
    wedge.lineTo(joint - forward * (hoof[2] * 0.4f) + down * (hoof[0] * 0.85f));
    wedge.lineTo(joint - forward * (hoof[1] * 0.55f));
    wedge.closeSubPath();
    path.push_back(wedge);
    return path;
}

void append(std::vector<juce::Path>& to, std::vector<juce::Path> from)
{
    to.insert(to.end(), from.begin(), from.end());
}

Point rotated(Point p, Point pivot, float degrees)
{
    const float a = radians(degrees);
    const auto d = p - pivot;
    return pivot + Point(d.x * std::cos(a) - d.y * std::sin(a), d.x * std::sin(a) + d.y * std::cos(a));
}

Point along(float degrees)
{
    return {std::cos(radians(degrees)), std::sin(radians(degrees))};
}

// A pointed lock of hair from base (half-width w) to tip.
juce::Path lock(Point base, Point across, float w, Point tip)
{
    juce::Path path;
    path.startNewSubPath(base + across * w);
    path.quadraticTo(base + (tip - base) * 0.55f + across * (w * 0.6f), tip);
    path.quadraticTo(base + (tip - base) * 0.45f - across * (w * 0.4f), base - across * w);
    path.closeSubPath();
    return path;
}

} // namespace

HorseShapes buildHorse(const juce::var& plan, const juce::var& pose)
{
    HorseShapes horse;
    const float pitch = (float)(double)pose.getProperty("pitch", 0.0);
    const float lift = (float)(double)pose.getProperty("lift", 0.0);
    const auto pivot = readPoint(plan["pivot"]);
    auto place = [&](Point p) { return rotated(p, pivot, pitch) + Point(0, lift); };

    std::vector<Point> torso;
    for (const auto& p : readPoints(plan["torso"]))
        torso.push_back(place(p));
    horse.near.push_back(smoothClosedCurve(torso));

    // Legs.
    const auto legs = pose["legs"];
    const auto foreRoot = place(readPoint(plan["foreRoot"]));
    const auto hindRoot = place(readPoint(plan["hindRoot"]));
    append(horse.near, limb(foreRoot, plan["fore"], readNumbers(legs["nearFore"])));
    append(horse.near, limb(hindRoot, plan["hind"], readNumbers(legs["nearHind"])));
    const Point farShift = readPoint(plan["farShift"]);
    append(horse.far, limb(foreRoot + farShift, plan["fore"], readNumbers(legs["farFore"])));
    append(horse.far, limb(hindRoot + farShift, plan["hind"], readNumbers(legs["farHind"])));

    // Neck: a band from the shoulders to the poll, its crest bulging.
    const auto neckPlan = plan["neck"];
    const auto neckBase = place(readPoint(neckPlan["base"]));
    const float neckAngle = (float)(double)pose["neck"] + pitch;
    const auto neckTop = neckBase + along(neckAngle) * (float)(double)neckPlan["length"];
    const auto neckWidths = readNumbers(neckPlan["widths"]);
    const auto crestSide = along(neckAngle + 90);
    {
        const float bulge = (float)(double)neckPlan["bulge"];
        juce::Path neck;
        const auto middle = (neckBase + neckTop) * 0.5f;
        neck.startNewSubPath(neckBase + crestSide * (neckWidths[0] * 0.5f));
        neck.quadraticTo(middle + crestSide * ((neckWidths[0] + neckWidths[1]) * 0.25f + bulge),
                         neckTop + crestSide * (neckWidths[1] * 0.5f));
        neck.lineTo(neckTop - crestSide * (neckWidths[1] * 0.5f));
        neck.quadraticTo(middle - crestSide * ((neckWidths[0] + neckWidths[1]) * 0.25f - bulge * 0.3f),
                         neckBase - crestSide * (neckWidths[0] * 0.5f));
        neck.closeSubPath();
        horse.near.push_back(neck);
    }

    // Head: a broad jowl tapering to the muzzle, ears at the poll.
    const auto headPlan = plan["head"];
    const float headAngle = (float)(double)pose["head"] + pitch;
    const auto headDir = along(headAngle);
    const auto headRadii = readNumbers(headPlan["radii"]);
    const auto poll = neckTop + crestSide * (neckWidths[1] * 0.3f);
    const auto jowl = poll + headDir * headRadii[0] * 0.6f - along(headAngle + 90) * (headRadii[0] * 0.35f);
    const auto muzzle = jowl + headDir * (float)(double)headPlan["length"];
    const auto headUp = along(headAngle + 90);
    horse.near.push_back(capsule(jowl, headRadii[0], muzzle, headRadii[1]));
    // The round cheek over the throat, and the lips a little below the nose.
    horse.near.push_back(capsule(jowl - headUp * 2.5f, headRadii[0] * 1.12f,
                                 jowl + headDir * 7.0f - headUp * 1.5f, headRadii[0] * 0.9f));
    horse.near.push_back(capsule(muzzle - headDir * 3.0f - headUp * 1.5f, headRadii[1] * 0.95f,
                                 muzzle + headDir * 0.5f - headUp * 1.0f, headRadii[1] * 0.85f));
    // The forehead line runs straight from the poll to above the nostril.
    horse.near.push_back(capsule(poll + headDir * 2.0f, headRadii[0] * 0.7f,
                                 muzzle + along(headAngle + 90) * (headRadii[1] * 0.3f),
                                 headRadii[1] * 0.8f));
    const auto earPlan = readNumbers(headPlan["ear"]); // length, width, angle from the head line
    for (int k = 0; k < 2; ++k)
    {
        const auto earDir = along(headAngle + earPlan[2] - 12.0f * (float)k);
        const auto base = poll - headDir * (2.0f + 3.5f * (float)k) + earDir * 2.0f;
        horse.near.push_back(lock(base, along(headAngle), earPlan[1] * 0.5f, base + earDir * earPlan[0]));
    }

    // Mane: locks along the crest, lying in the pose's mane direction; a forelock over the brow.
    const auto manePlan = readNumbers(plan["mane"]); // count, length, width
    const float maneAngle = (float)(double)pose["mane"];
    for (int i = 0; i < (int)manePlan[0]; ++i)
    {
        const float t = 0.08f + 0.9f * (float)i / (manePlan[0] - 1);
        const auto crest = neckTop + (neckBase - neckTop) * t + crestSide * (neckWidths[1] * 0.5f + 2.0f);
        const float wave = (i % 2 == 0 ? 1.0f : 0.78f) * manePlan[1] * (0.7f + 0.5f * t);
        horse.near.push_back(lock(crest, along(neckAngle), manePlan[2] * 0.5f,
                                  crest + along(maneAngle + 8.0f * (float)(i % 3)) * wave));
    }
    horse.near.push_back(lock(poll + headDir * 3.0f, headDir, 2.5f, poll + along(headAngle - 25) * 12.0f));

    // Tail: a curving band from the dock with two loose strands at its end.
    const auto tail = pose["tail"];
    const auto dock = place(readPoint(plan["dock"]));
    const auto control = dock + readPoint(tail["control"]);
    const auto end = dock + readPoint(tail["end"]);
    std::vector<Point> centre;
    for (int i = 0; i <= 24; ++i)
    {
        const float t = (float)i / 24.0f;
        centre.push_back(dock * ((1 - t) * (1 - t)) + control * (2 * (1 - t) * t) + end * (t * t));
    }
    horse.near.push_back(band(centre, readNumbers(plan["tailWidths"])));
    const auto tailEnd = centre.back() - centre[centre.size() - 3];
    const float endAngle = std::atan2(tailEnd.y, tailEnd.x) * 180.0f / juce::MathConstants<float>::pi;
    for (const float spread : {-14.0f, 12.0f})
    {
        const auto start = centre[centre.size() - 6];
        horse.near.push_back(lock(start, along(endAngle + 90), 4.0f, end + along(endAngle + spread) * 6.0f));
    }
    return horse;
}

namespace
{

juce::Rectangle<float> flippedBounds(const HorseShapes& horse)
{
    const auto flip = juce::AffineTransform::scale(1.0f, -1.0f);
    juce::Rectangle<float> bounds;
    for (const auto* part : {&horse.near, &horse.far})
        for (const auto& path : *part)
            bounds = bounds.isEmpty() ? path.getBoundsTransformed(flip)
                                      : bounds.getUnion(path.getBoundsTransformed(flip));
    return bounds;
}

} // namespace

float fittingScale(const HorseShapes& horse, juce::Rectangle<float> area)
{
    const auto bounds = flippedBounds(horse);
    return juce::jmin(area.getWidth() / bounds.getWidth(), area.getHeight() / bounds.getHeight());
}

juce::Image horseMask(const HorseShapes& horse, int width, int height, juce::Rectangle<float> area,
                      float farAlpha, float scale)
{
    const auto flip = juce::AffineTransform::scale(1.0f, -1.0f);
    const auto bounds = flippedBounds(horse);
    if (scale <= 0)
        scale = fittingScale(horse, area);
    const auto transform = flip.translated(-bounds.getCentreX(), -bounds.getBottom())
                               .scaled(scale)
                               .translated(area.getCentreX(), area.getBottom());

    // Each part is filled on its own (their outlines run both ways round, so one combined path would
    // punch holes where they overlap), and the far legs are united before they are faded.
    auto fill = [&](const std::vector<juce::Path>& parts)
    {
        juce::Image image(juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
        juce::Graphics g(image);
        g.setColour(juce::Colours::white);
        for (const auto& path : parts)
            g.fillPath(path, transform);
        return image;
    };
    auto mask = fill(horse.far);
    mask.multiplyAllAlphas(farAlpha);
    const auto near = fill(horse.near);
    juce::Graphics g(mask);
    g.drawImageAt(near, 0, 0);
    return mask;
}

} // namespace clop::artgen
