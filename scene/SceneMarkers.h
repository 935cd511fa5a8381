#pragma once

#include "audio/output/ClipMarkers.h"
#include "scene/Scene.h"
#include "scene/SceneRender.h"

namespace clop::scene
{

// The markers of a rendered scene, in frames of the scene's file: a point per hoof hit where its onset
// sounds, labelled with the rider (from 1), the hoof, the gait and the surface ("R2 LF gallop wood"), and a
// region per saddle movement ("R2 saddle gallop"). Markers outside the file, and those of a silent layer,
// are left out. Both lists are in frame order.
ClipMarkers sceneMarkers(const Scene& scene, const SceneRender& rendered);

} // namespace clop::scene
