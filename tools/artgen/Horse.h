#pragma once

#include <juce_graphics/juce_graphics.h>
#include <vector>

namespace clop::artgen
{

// A horse in side view, facing right, built from the body plan and one gait's pose in assets/horse.json.
// Coordinates: withers height 100, ground at y = 0, y pointing up.
struct HorseShapes
{
    std::vector<juce::Path> near; // body, head, neck, mane, tail and the two legs on the viewer's side
    std::vector<juce::Path>
        far; // the two legs on the other side, drawn a shade fainter so the legs stay apart
};

HorseShapes buildHorse(const juce::var& plan, const juce::var& pose);

// The largest scale at which the horse fits into area.
float fittingScale(const HorseShapes& horse, juce::Rectangle<float> area);

// A white picture of the horse whose alpha carries the shape, centred in area and standing on its bottom,
// at the given scale (0: as large as fits); the far legs get farAlpha.
juce::Image horseMask(const HorseShapes& horse, int width, int height, juce::Rectangle<float> area,
                      float farAlpha, float scale = 0);

} // namespace clop::artgen
