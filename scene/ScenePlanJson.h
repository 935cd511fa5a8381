#pragma once

#include "scene/Scene.h"
#include "scene/SceneRender.h"

#include <juce_core/juce_core.h>

namespace clop::scene
{

// A rendered scene as JSON, enough to analyse or re-render it: the scene (room, seed, rate, length and
// tail), and per rider its settings (as a preset object), offset, gain, path and position key points,
// lead-in and length, every plan it was planned with (surface, sample list with names, onsets and features,
// the planner's whole result), and each played hit with its surface, sample, plan and hit index, azimuth,
// distance, level and rate, `time` where its onset sounds in the scene's file and `planTime` the
// planner's own; likewise each saddle movement.
juce::var scenePlanJson(const Scene& scene, const SceneRender& rendered);

} // namespace clop::scene
