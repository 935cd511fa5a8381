#pragma once

#include "scene/Scene.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace clop::scene
{

inline constexpr const char* sceneExtension = ".clopscene";

// A scene read whole, or why it is refused: "<file>: riders[1].position[0].distance: a number from 0.5 to
// 200 m". Nothing of a refused scene is kept.
struct SceneReadResult
{
    std::optional<Scene> scene;
    juce::String error;

    bool ok() const { return scene.has_value(); }
};

// Reads scene text. `fileName` names the file in the error; a rider's `preset` path is resolved against
// `folder` (the scene file's folder). Riders take their clip options as the command line and a batch line
// spell them (gait, surface, character, mode, seed, set, saddle, start, stop, left, normalize), or start from
// a preset file; a rider without a seed takes the scene's seed plus its index (a preset's own seed
// included, so that riders sharing a preset do not march in step).
SceneReadResult readScene(const juce::String& text, const juce::String& fileName, const juce::File& folder);

// The same from a file: a regular file of at most 1 MiB, opened without blocking (a FIFO or a device is
// refused at once).
SceneReadResult readSceneFile(const juce::File& file);

} // namespace clop::scene
