/*
 * Renders a scene of several riders into one mix with a hoof and a saddle layer. Each rider is
 * planned once per surface on its path, and the hits that fall on each segment are gathered into
 * one composite plan with positions and final rates. Every hit and saddle movement is then played
 * into a strip of its own, placed, and added to its rider's layers. Those layers are scaled and
 * added into the scene's at the rider's offset, the room follows, then the mix and the peak limit.
 * Work runs on the pool, but sums are made in a fixed order.
 */
#include "scene/SceneRender.h"

#include "audio/render/HitSynthesis.h"
#include "audio/render/LayerMemory.h"
#include "model/Decibels.h"
#include "planner/PlannerHost.h"
#include "scene/ScenePlacement.h"
#include "scene/SceneRoom.h"

#include <algorithm>
#include <map>
#include <stdexcept>

namespace clop::scene
{
namespace
{

// The surface under a rider at plan time t: the last segment begun by then (the first holds before it).
size_t segmentAt(const std::vector<PathSegment>& path, double t)
{
    // The path must be in time order. With segments at 0, 4 and 9 s, t = 3.9 gives 0, t = 4 gives
    // 1, and a negative t gives 0. Of two segments with the same time the later one wins.
    size_t s = 0;
    while (s + 1 < path.size() && path[s + 1].at <= t)
        ++s;
    return s;
}

// Two channels of zeroed floats in memory that costs nothing until it is written.
struct Layer
{
    // Holds the memory that `data` points into; the second channel begins `stride` floats after
    // the first.
    std::shared_ptr<void> owner;
    float* data = nullptr;
    size_t stride = 0;
    int frames = 0;

    void allocate(int length)
    {
        frames = length;
        // Rounded up to a multiple of 16 floats, so both channels start on the same alignment: 100
        // frames give a stride of 112.
        stride = ((size_t)length + 15) & ~size_t{15};
        owner = mapZeroedFloats(2 * stride, data);
    }
    float* channel(int c) const { return data + (size_t)c * stride; }
    explicit operator bool() const { return data != nullptr; }
};

constexpr int chunkFrames = 1 << 15;

// Runs body(begin, end) over [0, frames) in chunks on the pool; each frame lies in exactly one chunk.
void forEachChunk(WorkerPool& pool, int frames, const std::function<void(int, int)>& body)
{
    // The division rounds up: 70000 frames make three chunks, the last of 4464. Because the chunks
    // do not overlap, workers can write to the same layer without a lock, as long as the body
    // stays inside [begin, end).
    pool.run((size_t)((frames + chunkFrames - 1) / chunkFrames),
             [&](size_t chunk, size_t)
             {
                 const int begin = (int)chunk * chunkFrames;
                 body(begin, std::min(frames, begin + chunkFrames));
             });
}

// Everything a rider's voices need, resolved before any is played.
struct RiderWork
{
    const Rider* rider = nullptr;
    ParameterSet settings;
    // Entry i of the composite's hits and saddle events describes the same voice as entry i of the
    // rider's placed lists; both must be reordered together.
    PlanResult composite; // the played hits (sample indexes into `combined`) and saddle events, rates final
    SampleList combined;  // every plan's samples, one list after another
    int frames = 0;
    Layer hoof, saddle;
    bool saddleSounds = false;
    float hoofGain = 1.0f, saddleGain = 1.0f;
};

// One voice: a hit or a saddle event of a rider.
struct VoiceJob
{
    size_t rider = 0;
    bool saddle = false;
    size_t index = 0; // into the rider's composite hits or saddle events
};

// Plays one voice into `strip` from its frame 0 on and places it there: air, balance and distance. Returns
// the rider frame at which the strip begins.
std::int64_t playPlaced(const RiderWork& work, const RiderRender& rider, const VoiceJob& job,
                        const SaddleRecordings& recordings, const SaddleSlices& slices, double outputRate,
                        juce::AudioBuffer<float>& strip, int& stripFrames)
{
    const auto& settings = work.settings;
    double distance = 1.0, azimuth = 0.0;
    std::int64_t first = 0;
    stripFrames = 0;
    if (!job.saddle)
    {
        const auto& placed = rider.hits[job.index];
        const Hit& hit = work.composite.hits[job.index];
        const Sample& sample = *work.combined.at((size_t)hit.sampleIndex);
        // The time from the start of the voice to its onset, stretched by the rate: an onset at
        // 0.05 s played at rate 0.5 comes after 0.1 s. Starting that much earlier puts the onset,
        // not the start of the sample, on the planned time.
        const double onsetDelay = sample.onset / hit.rate;
        first = roundFramesHalfEven((hit.time + rider.leadIn - onsetDelay) * outputRate);
        const double seconds = ((double)sample.audio.getNumSamples() / sample.sampleRate) / hit.rate;
        // The two frames on top make sure that rounding down cannot cut off the end of the voice.
        stripFrames = (int)std::max<std::int64_t>(0, roundFramesHalfEven(seconds * outputRate)) + 2;
        strip.setSize(2, stripFrames, false, false, true);
        // setSize may reuse the memory of the previous batch, so the old voice has to be wiped
        // before this one is added.
        strip.clear();
        // At time 0 with the onset's own delay as lead-in the voice starts exactly at frame 0.
        Hit local = hit;
        local.time = 0.0;
        renderHit(strip, sample, local, settings, onsetDelay);
        distance = placed.distance;
        azimuth = placed.azimuth;
    }
    else
    {
        const auto& placed = rider.saddle[job.index];
        const SaddleEvent& event = work.composite.saddle[job.index];
        // Index 1 holds the walk recording and its slices, index 0 those for the other gaits;
        // renderScene uses the same rule when it measures the event.
        const size_t which = event.isWalk() ? 1 : 0;
        const auto& recording = recordings[which];
        const double sliceStart = slices[which].at((size_t)event.sliceIndex);
        if (recording == nullptr)
            throw std::runtime_error("saddle");
        first = roundFramesHalfEven((event.time + rider.leadIn) * outputRate);
        // The length comes from renderScene, which must have filled in `frames` before any voice
        // is played.
        stripFrames = (int)std::max<std::int64_t>(0, placed.frames) + 2;
        strip.setSize(2, stripFrames, false, false, true);
        strip.clear();
        SaddleEvent local = event;
        local.time = 0.0;
        renderHit(strip, *recording, local, settings, sliceStart, 0.0);
        distance = placed.distance;
        azimuth = placed.azimuth;
    }

    // Air, balance and level are fixed for the whole voice at the position of its planned time; a
    // rider's movement shows from one voice to the next.
    const AirFilter air(distance, outputRate);
    const auto balance = balanceGains(azimuth);
    const auto level = (float)distanceGain(distance);
    for (int c = 0; c < 2; ++c)
    {
        float* data = strip.getWritePointer(c);
        air.process(data, stripFrames);
        // At 4 m and -90° the left gain is 1.41 * 0.25, about 0.35, and the right 0. Straight
        // ahead at 1 m it is exactly 1 and the samples stay as they are.
        const float g = balance[(size_t)c] * level;
        if (g != 1.0f)
            juce::FloatVectorOperations::multiply(data, g, stripFrames);
    }
    return first;
}

// Adds the part of a strip that falls in layer frames [begin, end).
void addStrip(const Layer& layer, const juce::AudioBuffer<float>& strip, int stripFrames, std::int64_t first,
              int begin, int end)
{
    // A strip may span chunks, and each takes its own part: 20 frames from 32760 on give 8 to the
    // chunk that ends at 32768 and 12 to the next. A start before frame 0 is cut off in the same
    // way.
    const std::int64_t from = std::max<std::int64_t>(first, begin);
    const std::int64_t to = std::min<std::int64_t>(first + stripFrames, end);
    if (to <= from)
        return;
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::add(layer.channel(c) + from, strip.getReadPointer(c) + (from - first),
                                         (int)(to - from));
}

// The clip's volumes, mute and solo for one rider's layers, with the rider's own gain on top.
void chooseVolumes(RiderWork& work)
{
    const auto& settings = work.settings;
    const double master = settings.value("masterVolume") + work.rider->gainDb;
    // Solo on one layer mutes the other unless that one is soloed too. A saddle solo counts only
    // while the saddle layer is switched on, so it cannot silence the hooves of a rider without
    // one.
    const bool hoofMuted = settings.hm || (settings.saddle && settings.ss && !settings.hs);
    const bool saddleMuted = settings.sm || (settings.hs && !settings.ss);
    work.hoofGain = hoofMuted ? 0.0f : gainFromDecibels(settings.value("hoofVolume") + master);
    work.saddleGain = saddleMuted ? 0.0f : gainFromDecibels(settings.value("saddleVolume") + master);
    // Lets the scene do without a saddle layer when no rider's is heard, so this has to run before
    // renderScene decides how many buffers to map.
    if (work.saddleGain == 0.0f)
        work.saddleSounds = false;
}

// A rider's layer scaled by its gain (as a clip scales its own) and added into the scene's from `at` on,
// over scene frames [begin, end).
void addRider(float* scene, float* rider, float gain, int frames, int at, int begin, int end)
{
    const int from = std::max(begin, at), to = std::min(end, at + frames);
    if (to <= from || gain == 0.0f)
        return;
    // Scales the rider's layer in place, so each frame may pass through here only once; the
    // separate chunks see to that.
    if (gain != 1.0f)
        juce::FloatVectorOperations::multiply(rider + (from - at), gain, to - from);
    juce::FloatVectorOperations::add(scene + from, rider + (from - at), to - from);
}

} // namespace

// Throws std::runtime_error: "Duration" when a rider's clip is shorter than one frame or longer
// than 300 s, or the scene with its tail passes 300 s, and "saddle" when a saddle movement has no
// recording. A rider with the saddle on needs at least one path segment, since its saddle events
// come from the first surface's plan.
SceneRender renderScene(const Scene& scene, int format, const SceneSamplesSource& samplesOf,
                        const SaddleRecordings& saddleRecordings, const SaddleSlices& saddleSlices,
                        WorkerPool& pool)
{
    const int outputRate = outputSampleRate(format);
    SceneRender result;
    result.riders.resize(scene.riders.size());
    std::vector<RiderWork> work(scene.riders.size());

    // Each surface's samples once per normalise flag, then every plan: all independent of each other.
    std::vector<std::pair<int, bool>> lists;
    for (size_t r = 0; r < scene.riders.size(); ++r)
    {
        auto& rider = result.riders[r];
        work[r].rider = &scene.riders[r];
        work[r].settings = scene.riders[r].settings;
        // The whole scene has one output format, and a rider plays once through, so both override
        // what the rider's settings say. Only this copy changes.
        work[r].settings.format = format;
        work[r].settings.loop = false;
        // Surfaces are listed once, in order of first use: a path over A, B and A again gives two
        // plans, not three.
        for (const auto& segment : scene.riders[r].path)
            if (std::find(rider.surfaces.begin(), rider.surfaces.end(), segment.surface) == rider.surfaces.end())
                rider.surfaces.push_back(segment.surface);
        for (const int surface : rider.surfaces)
        {
            // The normalise flag belongs to the key because it is part of what the source is asked
            // for; riders who agree on surface and flag share one loaded list.
            const std::pair<int, bool> key{surface, work[r].settings.normalize};
            if (std::find(lists.begin(), lists.end(), key) == lists.end())
                lists.push_back(key);
        }
    }
    std::vector<SampleList> loaded(lists.size());
    pool.run(lists.size(), [&](size_t i, size_t) { loaded[i] = samplesOf(lists[i].first, lists[i].second); });

    std::vector<std::pair<size_t, size_t>> plans; // rider, surface position
    for (size_t r = 0; r < scene.riders.size(); ++r)
    {
        auto& rider = result.riders[r];
        // Sized before the pool runs, so that each worker moves its plan into an element of its
        // own and nothing is reallocated meanwhile.
        rider.plans.resize(rider.surfaces.size());
        for (size_t s = 0; s < rider.surfaces.size(); ++s)
        {
            const std::pair<int, bool> key{rider.surfaces[s], work[r].settings.normalize};
            rider.samples.push_back(loaded[(size_t)(std::find(lists.begin(), lists.end(), key) - lists.begin())]);
            plans.emplace_back(r, s);
        }
    }
    pool.run(plans.size(),
             [&](size_t i, size_t)
             {
                 const auto [r, s] = plans[i];
                 auto settings = work[r].settings;
                 // The plans of a rider differ only in surface and samples; each covers the whole
                 // ride, and the segments pick from them below.
                 settings.terrain = result.riders[r].surfaces[s];
                 auto plan = runPlanner(settings, result.riders[r].samples[s], saddleSlices);
                 plan.text = juce::String(); // the parsed result is kept for the plan JSON; its text never
                 result.riders[r].plans[s] = std::move(plan);
             });

    // Which plan each hit comes from, where it is and how it is played; then each rider's clip.
    std::int64_t sceneFrames = 0;
    for (size_t r = 0; r < scene.riders.size(); ++r)
    {
        const auto& source = scene.riders[r];
        auto& rider = result.riders[r];
        auto& w = work[r];
        std::vector<int> firstIndex;
        for (const auto& list : rider.samples)
        {
            // Where each list begins in `combined`. With lists of 12 and 8 samples the second
            // starts at 12, so its sample 3 becomes 15.
            firstIndex.push_back((int)w.combined.size());
            w.combined.insert(w.combined.end(), list.begin(), list.end());
        }
        const auto planOf = [&](int surface)
        { return (size_t)(std::find(rider.surfaces.begin(), rider.surfaces.end(), surface) - rider.surfaces.begin()); };

        // Each segment takes, from its own surface's plan, the hits whose plan time falls inside it.
        for (size_t s = 0; s < source.path.size(); ++s)
        {
            const size_t p = planOf(source.path[s].surface);
            const auto& plan = rider.plans[p];
            for (size_t i = 0; i < plan.hits.size(); ++i)
            {
                const Hit& hit = plan.hits[i];
                // A segment holds its hits from its own start up to, but not including, the next
                // one's. Where two segments share a surface they read the same plan, and this test
                // keeps a hit from being taken twice.
                if (segmentAt(source.path, hit.time) != s)
                    continue;
                const auto where = placementAt(source.position, hit.time);
                PlacedHit placed{p, i, source.path[s].surface, hit.time, where.azimuth, where.distance,
                                 distanceGain(where.distance), hit.rate};
                Hit played = hit;
                // Both records take the new rate: `played` drives the synthesis and `placed` is
                // what the plan JSON reports. The planner's own hit stays unchanged.
                if (source.doppler)
                    played.rate = placed.rate = hit.rate * dopplerRate(where.radialSpeed);
                played.sampleIndex = hit.sampleIndex + firstIndex[p];
                rider.hits.push_back(placed);
                w.composite.hits.push_back(played);
            }
        }
        // Played in time order, as a clip plays its plan.
        std::vector<size_t> order(rider.hits.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        // Sorts indexes rather than hits, so that the placed and the played list get the same
        // order. Hits at equal times keep the order of their segments.
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return rider.hits[a].planTime < rider.hits[b].planTime; });
        {
            std::vector<PlacedHit> hits;
            std::vector<Hit> played;
            for (const size_t i : order)
            {
                hits.push_back(rider.hits[i]);
                played.push_back(w.composite.hits[i]);
            }
            rider.hits = std::move(hits);
            w.composite.hits = std::move(played);
        }
        w.composite.duration = 0.0;
        for (const auto& plan : rider.plans)
            w.composite.duration = std::max(w.composite.duration, plan.duration);
        if (w.settings.saddle)
        {
            // Saddle movements come from the first surface's plan for the whole ride, whatever
            // lies underfoot later. The stored index e refers to that plan, and the markers look
            // it up there.
            const auto& events = rider.plans.front().saddle;
            for (size_t e = 0; e < events.size(); ++e)
            {
                const auto where = placementAt(source.position, events[e].time);
                PlacedSaddle placed{e, events[e].time, where.azimuth, where.distance, distanceGain(where.distance),
                                    events[e].rate};
                SaddleEvent played = events[e];
                if (source.doppler)
                    played.rate = placed.rate = events[e].rate * dopplerRate(where.radialSpeed);
                rider.saddle.push_back(placed);
                w.composite.saddle.push_back(played);
            }
        }

        // Needs the finished composite: the Doppler rates and the indexes into `combined` must be
        // in place first.
        const auto geometry = clipGeometry(w.composite, w.settings, w.combined);
        rider.leadIn = geometry.leadIn;
        rider.length = geometry.length;
        // Written as a negation so that NaN is refused as well.
        if (!(geometry.length <= 300.0))
            throw std::runtime_error("Duration");
        const auto frames = roundFramesHalfEven(geometry.length * outputRate);
        if (frames < 1)
            throw std::runtime_error("Duration");
        w.frames = (int)frames;
        rider.offsetFrame = roundFramesHalfEven(source.offset * outputRate);
        // The scene lasts until its last rider ends: at 48000 Hz, an offset of 2 s and a clip of
        // 10 s reach frame 576000.
        sceneFrames = std::max(sceneFrames, rider.offsetFrame + frames);

        for (size_t i = 0; i < rider.hits.size(); ++i)
        {
            const Hit& hit = w.composite.hits[i];
            const Sample& sample = *w.combined.at((size_t)hit.sampleIndex);
            const double onsetDelay = sample.onset / hit.rate;
            // Start and onset delay are rounded apart, as in playPlaced, so that the frame matches
            // where the onset sounds. A start of 10.4 and a delay of 5.4 frames give 15, where
            // rounding the sum would give 16.
            rider.hits[i].onsetFrame = rider.offsetFrame +
                                       roundFramesHalfEven((hit.time + rider.leadIn - onsetDelay) * outputRate) +
                                       roundFramesHalfEven(onsetDelay * outputRate);
        }
        for (size_t e = 0; e < rider.saddle.size(); ++e)
        {
            const SaddleEvent& event = w.composite.saddle[e];
            const size_t which = event.isWalk() ? 1 : 0;
            const auto& recording = saddleRecordings[which];
            const double sliceStart = saddleSlices[which].at((size_t)event.sliceIndex);
            double seconds = 0.0;
            if (recording != nullptr && event.rate > 0.0)
                seconds = std::max(0.0, std::min({(recording->audio.getNumSamples() / recording->sampleRate - sliceStart) /
                                                       event.rate,
                                                   event.duration, (event.isWalk() ? 1.48 : 0.78) / event.rate}));
            rider.saddle[e].frames = roundFramesHalfEven(seconds * outputRate);
            rider.saddle[e].firstFrame =
                rider.offsetFrame + roundFramesHalfEven((event.time + rider.leadIn) * outputRate);
        }
        w.hoof.allocate(w.frames);
        w.saddleSounds = !rider.saddle.empty();
        if (w.saddleSounds)
            w.saddle.allocate(w.frames);
    }

    result.tail = roomTail(scene.room);
    const auto tailFrames = roundFramesHalfEven(result.tail * outputRate);
    // The limit covers the scene with its room tail, so riders that each fit can still be refused
    // together.
    if (!((double)(sceneFrames + tailFrames) / outputRate <= 300.0))
        throw std::runtime_error("Duration");

    // Every voice of every rider, played side by side in batches and added in a fixed order.
    std::vector<VoiceJob> jobs;
    for (size_t r = 0; r < work.size(); ++r)
    {
        for (size_t i = 0; i < result.riders[r].hits.size(); ++i)
            jobs.push_back({r, false, i});
        for (size_t e = 0; e < result.riders[r].saddle.size(); ++e)
            jobs.push_back({r, true, e});
    }
    int longestRider = 0;
    for (const auto& w : work)
        longestRider = std::max(longestRider, w.frames);
    // Limits how many strips exist at once, and their buffers are reused from batch to batch.
    // Seven workers make batches of 64. The size cannot change the result, since batches follow
    // one another in job order.
    const size_t batch = 8 * ((size_t)pool.workerCount() + 1);
    std::vector<juce::AudioBuffer<float>> strips(batch);
    std::vector<int> stripFrames(batch, 0);
    std::vector<std::int64_t> firsts(batch, 0);
    for (size_t from = 0; from < jobs.size(); from += batch)
    {
        const size_t count = std::min(batch, jobs.size() - from);
        // The first run writes the strips and the second only reads them, so all voices of a batch
        // must be done before any is added.
        pool.run(count,
                 [&](size_t i, size_t)
                 {
                     const auto& job = jobs[from + i];
                     firsts[i] = playPlaced(work[job.rider], result.riders[job.rider], job, saddleRecordings,
                                            saddleSlices, outputRate, strips[i], stripFrames[i]);
                 });
        // Every frame receives the batch's strips in job order, whichever chunk it lies in.
        forEachChunk(pool, longestRider,
                     [&](int begin, int end)
                     {
                         for (size_t i = 0; i < count; ++i)
                         {
                             const auto& job = jobs[from + i];
                             const auto& w = work[job.rider];
                             addStrip(job.saddle ? w.saddle : w.hoof, strips[i], stripFrames[i], firsts[i], begin, end);
                         }
                     });
    }

    auto render = std::make_shared<Render>();
    render->sampleRate = outputRate;
    const int n = (int)(sceneFrames + tailFrames);
    bool saddleSounds = false;
    for (auto& w : work)
    {
        chooseVolumes(w);
        saddleSounds = saddleSounds || w.saddleSounds;
    }
    // The mix and the sounding layers share one zeroed block, as a clip's do.
    const size_t stride = ((size_t)n + 15) & ~size_t{15};
    float* block = nullptr;
    // Two channels for each buffer, in the order mix, hooves, saddle. The buffers only refer to
    // this memory, so `storage` has to live as long as they do. The layers are added into, which
    // relies on the block starting at zero.
    render->storage = mapZeroedFloats(2 * stride * (saddleSounds ? 3 : 2), block);
    const auto refer = [&](juce::AudioBuffer<float>& buffer)
    {
        float* const channels[2] = {block, block + stride};
        buffer.setDataToReferTo(channels, 2, n);
        block += 2 * stride;
    };
    refer(render->mix);
    refer(render->hoofLayer);
    if (saddleSounds)
        refer(render->saddleLayer);
    else
    {
        render->saddleLayer.clear(); // marked silent, as a clip's is without the saddle layer
        render->saddleLayer.setSize(2, n);
    }
    // The riders in their order, frame by frame.
    std::array<float*, 2> hoof{render->hoofLayer.getWritePointer(0), render->hoofLayer.getWritePointer(1)};
    std::array<float*, 2> saddle{};
    // Taken only when a saddle is heard, since asking for a write pointer would remove the clear
    // mark that sceneMarkers tests.
    if (saddleSounds)
        saddle = {render->saddleLayer.getWritePointer(0), render->saddleLayer.getWritePointer(1)};
    forEachChunk(pool, n,
                 [&](int begin, int end)
                 {
                     for (size_t r = 0; r < work.size(); ++r)
                     {
                         const auto& w = work[r];
                         const int at = (int)result.riders[r].offsetFrame;
                         for (int c = 0; c < 2; ++c)
                         {
                             addRider(hoof[(size_t)c], w.hoof.channel(c), w.hoofGain, w.frames, at, begin, end);
                             if (w.saddleSounds)
                                 addRider(saddle[(size_t)c], w.saddle.channel(c), w.saddleGain, w.frames, at, begin, end);
                         }
                     }
                 });
    // Frees the riders' own layers, which are not needed after this point, before the room is
    // added.
    work.clear();

    // The two layers are separate buffers, so each can have a worker of its own. The room goes in
    // before the mix is made, so that the mix contains it.
    pool.run(2, [&](size_t layer, size_t)
             { addRoom(layer == 0 ? render->hoofLayer : render->saddleLayer, scene.room, outputRate); });

    // The pointers are taken here, once: getWritePointer marks the buffer as not clear, a write that the
    // workers must not race on.
    const std::array<float*, 2> mix{render->mix.getWritePointer(0), render->mix.getWritePointer(1)};
    const std::array<const float*, 2> hoofRead{render->hoofLayer.getReadPointer(0),
                                               render->hoofLayer.getReadPointer(1)};
    const std::array<const float*, 2> saddleRead{render->saddleLayer.getReadPointer(0),
                                                 render->saddleLayer.getReadPointer(1)};
    forEachChunk(pool, n,
                 [&](int begin, int end)
                 {
                     for (size_t c = 0; c < 2; ++c)
                     {
                         float* out = mix[c] + begin;
                         // The mix is the plain sum of the layers; without a sounding saddle it is
                         // a copy of the hooves.
                         if (saddleSounds)
                             juce::FloatVectorOperations::add(out, hoofRead[c] + begin, saddleRead[c] + begin,
                                                              end - begin);
                         else
                             juce::FloatVectorOperations::copy(out, hoofRead[c] + begin, end - begin);
                     }
                 });
    // Comes last because it needs the finished mix.
    limitPeak(*render);
    result.render = std::move(render);
    return result;
}

} // namespace clop::scene
