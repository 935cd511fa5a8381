#pragma once

#include "audio/render/RenderClip.h"
#include "audio/sources/WorkerPool.h"
#include "model/Render.h"
#include "model/Sample.h"
#include "planner/PlanResult.h"
#include "scene/Scene.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace clop::scene
{

// One hoof hit as the scene plays it: taken whole from the plan of the surface under the rider at its plan
// time, then placed.
struct PlacedHit
{
    size_t plan = 0;     // into RiderRender::plans (and surfaces)
    size_t planHit = 0;  // into that plan's hits
    int surface = 0;
    double planTime = 0.0;
    double azimuth = 0.0;
    double distance = 1.0;
    double gain = 1.0; // the distance's level factor (the planner's own gain and the balance come on top)
    double rate = 1.0; // the planner's rate, times the Doppler factor when it is on
    std::int64_t onsetFrame = 0; // where the sample's onset sounds, in frames of the scene
};

// One saddle movement, from the plan of the rider's first surface, placed like a hit.
struct PlacedSaddle
{
    size_t event = 0; // into plans[0].saddle
    double planTime = 0.0;
    double azimuth = 0.0;
    double distance = 1.0;
    double gain = 1.0;
    double rate = 1.0;
    std::int64_t firstFrame = 0; // in frames of the scene
    std::int64_t frames = 0;
};

// What the scene made of one rider.
struct RiderRender
{
    std::vector<int> surfaces;        // each surface of the path once, in the order the path first names it
    std::vector<PlanResult> plans;    // one per surface, same settings and seed
    std::vector<SampleList> samples;  // the sample list of each plan
    std::vector<PlacedHit> hits;      // in the order they are played
    std::vector<PlacedSaddle> saddle; // empty without the saddle layer
    double leadIn = 0.0;              // seconds before the rider's plan time 0 at which its clip begins
    double length = 0.0;              // seconds of the rider's clip
    std::int64_t offsetFrame = 0;     // where its clip begins in the scene
};

struct SceneRender
{
    RenderPtr render;
    std::vector<RiderRender> riders;
    double tail = 0.0; // the room's, seconds at the end
};

// The built-in samples of a surface (0 ... 8) with the given normalise flag; may throw. Called from several
// threads at once.
using SceneSamplesSource = std::function<SampleList(int surface, bool normalise)>;

// Renders a scene at the rate of export format `format`. Every rider is planned once per surface of its
// path and its hits are played one by one, each placed at its own time (balance, distance, air, Doppler);
// the riders' layers are summed in rider order, the room is added, and the peak limit of a clip applies to
// the whole. A rider's lead-in is chosen over the hits the scene actually plays, as a clip chooses its own
// over its plan: the largest any of them needs, so no sample starts before the rider's clip (for a
// one-surface rider without Doppler exactly the plain clip's). Work runs on `pool`, the sums in a fixed order, so the same scene gives the same bytes. Throws
// as renderClip does ("Duration", planner texts, std::out_of_range).
SceneRender renderScene(const Scene& scene, int format, const SceneSamplesSource& samples,
                        const SaddleRecordings& saddleRecordings, const SaddleSlices& saddleSlices,
                        WorkerPool& pool);

} // namespace clop::scene
