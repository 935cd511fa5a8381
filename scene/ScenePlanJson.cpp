/*
 * Writes a rendered scene out as one tree of JSON values. For each rider it joins three sources:
 * the scene's description (path, position, offset, gain), the planner's results for each surface,
 * and the placed hits and saddle movements that the render recorded. Frame counts become seconds
 * through the render's sample rate. It only reads its inputs, so it can run at any time after the
 * render.
 */
#include "scene/ScenePlanJson.h"

#include "presets/PresetFile.h"
#include "settings/ParameterLists.h"

namespace clop::scene
{
namespace
{

juce::var object(std::initializer_list<std::pair<const char*, juce::var>> members)
{
    // The var takes a counted reference, so the object is freed with its last holder and needs no
    // delete here.
    auto* o = new juce::DynamicObject();
    for (const auto& [key, value] : members)
        o->setProperty(key, value);
    return juce::var(o);
}

juce::var sampleList(const SampleList& samples)
{
    juce::Array<juce::var> list;
    for (const auto& sample : samples)
        list.add(object({{"name", sample->name}, {"onset", sample->onset}, {"features", sample->features}}));
    return list;
}

} // namespace

juce::var scenePlanJson(const Scene& scene, const SceneRender& rendered)
{
    // Without a render the rate falls back to 48000 and the frame count to 0, so the divisions
    // below stay defined and the length comes out as 0.
    const double rate = rendered.render != nullptr ? rendered.render->sampleRate : 48000.0;
    const auto frames = rendered.render != nullptr ? rendered.render->mix.getNumSamples() : 0;

    juce::Array<juce::var> riders;
    for (size_t r = 0; r < rendered.riders.size() && r < scene.riders.size(); ++r)
    {
        const auto& source = scene.riders[r];
        const auto& rider = rendered.riders[r];

        juce::Array<juce::var> path, position, plans, hits, saddle;
        for (const auto& segment : source.path)
            path.add(object({{"at", segment.at}, {"surface", surfaceNames[(size_t)segment.surface]}}));
        for (const auto& key : source.position)
            position.add(object({{"at", key.at}, {"azimuth", key.azimuth}, {"distance", key.distance}}));
        // Plans, surfaces and samples run in parallel: entry p of each belongs to the same
        // surface.
        for (size_t p = 0; p < rider.plans.size(); ++p)
            plans.add(object({{"surface", surfaceNames[(size_t)rider.surfaces[p]]},
                              {"samples", sampleList(rider.samples[p])},
                              {"plan", rider.plans[p].json()}}));
        for (const auto& hit : rider.hits)
        {
            // sampleIndex counts within the sample list of the hit's own plan, so `hit.plan` has
            // to pick both the plan and the list.
            const Hit& planned = rider.plans[hit.plan].hits[hit.planHit];
            // Times include the rider's offset: onset frame 24000 at 48000 Hz is 0.5 s. The rate
            // is the one played, with any Doppler factor; the planner's own stays in the plan.
            hits.add(object({{"time", (double)hit.onsetFrame / rate},
                             {"planTime", hit.planTime},
                             {"surface", surfaceNames[(size_t)hit.surface]},
                             {"sample", rider.samples[hit.plan].at((size_t)planned.sampleIndex)->name},
                             {"plan", (int)hit.plan},
                             {"planHit", (int)hit.planHit},
                             {"azimuth", hit.azimuth},
                             {"distance", hit.distance},
                             {"gain", hit.gain},
                             {"rate", hit.rate}}));
        }
        for (const auto& event : rider.saddle)
            saddle.add(object({{"time", (double)event.firstFrame / rate},
                               {"planTime", event.planTime},
                               {"event", (int)event.event},
                               {"azimuth", event.azimuth},
                               {"distance", event.distance},
                               {"gain", event.gain},
                               {"rate", event.rate}}));

        // Parsed back from preset text so that the settings nest as an object, not a string. They
        // are the scene's own, without the format and loop values that renderScene sets in its
        // copy. The samples are those of the first surface, so a rider needs at least one.
        const auto settings = juce::JSON::parse(presetText(source.settings, rider.samples.front()));
        riders.add(object({{"rider", (int)r + 1},
                           {"settings", settings},
                           {"offset", source.offset},
                           {"gain", source.gainDb},
                           {"doppler", source.doppler},
                           {"path", path},
                           {"position", position},
                           {"leadIn", rider.leadIn},
                           {"length", rider.length},
                           {"plans", plans},
                           {"hits", hits},
                           {"saddle", saddle}}));
    }
    return object({{"scene", object({{"room", roomNames[(int)scene.room]},
                                     {"seed", scene.seed},
                                     {"sampleRate", rate},
                                     {"frames", (juce::int64)frames},
                                     {"length", (double)frames / rate},
                                     {"tail", rendered.tail}})},
                   {"riders", riders}});
}

} // namespace clop::scene
