#pragma once

#include "delivery/ClipDelivery.h"
#include "model/ParameterSet.h"
#include "scene/Scene.h"
#include "scene/SceneRender.h"

#include <juce_core/juce_core.h>

namespace clop::scene
{

// The settings a scene is exported and named by: the first rider's gait, surface and character (for name
// templates and the broadcast description), the scene's seed, `format`, the saddle layer when any rider has
// it and, with it, `separate` for a saddle file of its own. A scene never loops.
ParameterSet sceneExportSettings(const Scene& scene, int format, bool separate);

// The default base name of a scene's file, before the format's extension: "Clopwright-scene-<seed>".
juce::String sceneBaseName(const Scene& scene);

// Writes a rendered scene as a clip is written: normalised as the options say, the mix (or the hoof and
// saddle layers when separate) in one staged write with the scene's markers, and its plan JSON with the
// files written and the loudness. File errors leave as delivery::DeliveryError.
delivery::DeliveredClip deliverScene(const Scene& scene, const SceneRender& rendered,
                                     const ParameterSet& exportSettings, const juce::File& target,
                                     const delivery::DeliveryOptions& options);

} // namespace clop::scene
