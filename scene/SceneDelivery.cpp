/*
 * Delivers a rendered scene the way a single clip is delivered, supplying the pieces in which a
 * scene differs. sceneExportSettings derives one set of clip settings to stand for all riders, and
 * deliverScene hands deliverRendered the render with two callbacks, which take the markers and the
 * plan from the scene and ignore the render passed to them.
 */
#include "scene/SceneDelivery.h"

#include "delivery/PlanJson.h"
#include "scene/SceneMarkers.h"
#include "scene/ScenePlanJson.h"

#include <algorithm>

namespace clop::scene
{

ParameterSet sceneExportSettings(const Scene& scene, int format, bool separate)
{
    // The scene must have at least one rider, since front() on an empty vector is undefined.
    auto settings = scene.riders.front().settings;
    settings.seed = scene.seed;
    settings.format = format;
    settings.loop = false;
    settings.saddle = std::any_of(scene.riders.begin(), scene.riders.end(),
                                  [](const Rider& rider) { return rider.settings.saddle; });
    settings.separate = settings.saddle && separate;
    return settings;
}

juce::String sceneBaseName(const Scene& scene)
{
    return "Clopwright-scene-" + juce::String(scene.seed);
}

delivery::DeliveredClip deliverScene(const Scene& scene, const SceneRender& rendered,
                                     const ParameterSet& exportSettings, const juce::File& target,
                                     const delivery::DeliveryOptions& options)
{
    // The callbacks capture the arguments by reference, so they must not be kept beyond this call.
    delivery::RenderedParts parts;
    // Normalising scales the layers and the limiter only lowers peaks: which markers fall in silence is
    // the same before and after, so they are read from the scene as rendered.
    parts.markers = [&](const Render&) { return sceneMarkers(scene, rendered); };
    parts.planJson = [&](const Render&, const juce::Array<juce::File>& files,
                         const std::optional<delivery::ClipLoudness>& loudness)
    {
        auto json = scenePlanJson(scene, rendered);
        if (auto* members = json.getDynamicObject())
        {
            // The written files and the loudness arrive only as callback arguments, so they are
            // added here.
            juce::Array<juce::var> names;
            for (const auto& file : files)
                names.add(file.getFullPathName());
            members->setProperty("files", names);
            if (loudness)
                members->setProperty("loudness", delivery::loudnessJson(*loudness));
        }
        return json;
    };
    return delivery::deliverRendered(rendered.render, exportSettings, parts, target, options);
}

} // namespace clop::scene
