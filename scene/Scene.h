#pragma once

#include "model/ParameterSet.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace clop::scene
{

// From this time on (seconds of the rider's plan) the rider's hooves land on `surface` (0 ... 8).
struct PathSegment
{
    double at = 0.0;
    int surface = 0;
};

// Where the rider is at `at` (seconds of the rider's plan): azimuth in degrees, -90 left ... +90 right,
// distance from the listener in metres, 0.5 ... 200. Between key points both are interpolated linearly;
// before the first and after the last they hold.
struct PositionKey
{
    double at = 0.0;
    double azimuth = 0.0;
    double distance = 1.0;
};

enum class Room
{
    none,
    outdoor,
    street,
    stable,
    barn
};

inline constexpr const char* roomNames[] = {"none", "outdoor", "street", "stable", "barn"};

// One horse of a scene: a whole clip's settings (its own seed), when its clip begins in the scene, its level,
// the surfaces under it and where it is over time.
struct Rider
{
    ParameterSet settings;   // terrain is the first surface of the path
    double offset = 0.0;     // seconds into the scene at which the rider's clip begins
    double gainDb = 0.0;     // on top of the clip's own volumes
    std::vector<PathSegment> path;    // at least one, ascending `at`; the first also holds before its `at`
    std::vector<PositionKey> position; // at least one; ascending `at`
    bool doppler = false;
};

struct Scene
{
    std::vector<Rider> riders; // at least one
    Room room = Room::none;
    int seed = 1; // riders without a seed of their own take seed + their index
};

} // namespace clop::scene
