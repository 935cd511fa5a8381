/*
 * Turns the placed hits and saddle movements of a rendered scene into marker lists for its sound
 * file. sceneMarkers walks the riders of the scene and of the render side by side, looks each
 * event up again in the plan it came from, and drops what starts outside the mix. The helpers
 * choose the gait name and put the collected markers in time order.
 */
#include "scene/SceneMarkers.h"

#include "settings/ParameterLists.h"

#include <algorithm>

namespace clop::scene
{
namespace
{

juce::String gaitOf(const juce::var& hitJson, const ParameterSet& settings)
{
    // The planner may name a hit's own gait (across transitions); otherwise the rider's gait.
    const auto own = hitJson["gait"].toString();
    if (own.isNotEmpty())
        return own;
    // The index is clamped to the list, so a setting out of range names the first or last gait
    // instead of reading past the end.
    return gaitNames[(size_t)juce::jlimit(0, (int)gaitNames.size() - 1, settings.gait)];
}

void sortByFrame(std::vector<Marker>& markers)
{
    // Stable, so markers on the same frame stay in rider order.
    std::stable_sort(markers.begin(), markers.end(),
                     [](const Marker& a, const Marker& b) { return a.frame < b.frame; });
}

} // namespace

ClipMarkers sceneMarkers(const Scene& scene, const SceneRender& rendered)
{
    ClipMarkers markers;
    if (rendered.render == nullptr)
        return markers;
    const std::int64_t frames = rendered.render->mix.getNumSamples();
    const bool hoofSounds = !rendered.render->hoofLayer.hasBeenCleared();
    const bool saddleSounds = !rendered.render->saddleLayer.hasBeenCleared();
    for (size_t r = 0; r < rendered.riders.size() && r < scene.riders.size(); ++r)
    {
        const auto& rider = rendered.riders[r];
        const auto& settings = scene.riders[r].settings;
        const auto name = "R" + juce::String((int)r + 1);
        if (hoofSounds)
            for (const auto& hit : rider.hits)
            {
                if (hit.onsetFrame < 0 || hit.onsetFrame >= frames)
                    continue;
                const auto* hits = rider.plans[hit.plan].json()["hits"].getArray();
                // planHit counts within the plan's own hits array. Without an entry there, the
                // void var yields no hoof name and the rider's own gait.
                const juce::var hitJson =
                    hits != nullptr && (int)hit.planHit < hits->size() ? (*hits)[(int)hit.planHit] : juce::var();
                auto label = name;
                if (const auto foot = hitJson["foot"].toString(); foot.isNotEmpty())
                    label << " " << foot;
                label << " " << gaitOf(hitJson, settings) << " " << surfaceNames[(size_t)hit.surface];
                markers.hoof.push_back({hit.onsetFrame, 0, label});
            }
        if (saddleSounds)
            for (const auto& event : rider.saddle)
            {
                if (event.firstFrame < 0 || event.firstFrame >= frames)
                    continue;
                // Clipped at the end of the mix: 500 frames starting 200 before the end give a
                // region of 200.
                const auto length = std::min(event.frames, frames - event.firstFrame);
                markers.saddle.push_back(
                    {event.firstFrame, length, name + " saddle " + rider.plans.front().saddle[event.event].gait});
            }
    }
    sortByFrame(markers.hoof);
    sortByFrame(markers.saddle);
    return markers;
}

} // namespace clop::scene
