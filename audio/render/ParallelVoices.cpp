#include "audio/render/ParallelVoices.h"

#include "audio/render/LayerMemory.h"
#include "audio/render/RenderCancel.h"
#include "audio/render/VoiceKernel.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace clop
{
namespace
{

// The adding is split into lanes that run side by side: a lane is every eighth block of frames, both
// channels, so each frame of a layer belongs to exactly one lane, and every lane adds the strips in list
// order. Adding strip after strip on one thread held up the others on long, dense clips.
constexpr int blockShift = 12;
constexpr std::int64_t laneCount = 8;

// Adds a lane's share of a strip into its layer in frame order, coming round to the start as often as the
// voice does. A strip shared by both channels is read once for the two.
void addStripLane(std::int64_t layerFrames, float* const out[2], const VoiceStrip& strip, std::int64_t lane)
{
    std::int64_t k = strip.firstFrame;
    for (std::int64_t n = 0; n < strip.frames;)
    {
        const std::int64_t run = std::min(strip.frames - n, layerFrames - k);
        for (std::int64_t at = k; at < k + run;)
        {
            const std::int64_t blockEnd = std::min(k + run, ((at >> blockShift) + 1) << blockShift);
            if (((at >> blockShift) % laneCount) == lane)
            {
                const auto frames = static_cast<int>(blockEnd - at);
                const std::int64_t from = n + (at - k);
                juce::FloatVectorOperations::add(out[0] + at, strip.channel[0] + from, frames);
                juce::FloatVectorOperations::add(out[1] + at, strip.channel[1] + from, frames);
            }
            at = blockEnd;
        }
        n += run;
        k = 0;
    }
}

// Consecutive voices of one kind that fill the kernel's lanes, played together into one stretch of the
// strip memory.
struct Pack
{
    size_t first = 0, count = 0;
    size_t offset = 0, size = 0; // floats of the strip memory
    // Packs that must have been added before this one may write: those whose memory it reuses.
    std::uint32_t addedBefore = 0;
};

constexpr size_t stripAlignment = 16; // floats: every strip starts 64-byte aligned

size_t alignedFloats(std::int64_t frames)
{
    return (static_cast<size_t>(frames) + stripAlignment - 1) & ~(stripAlignment - 1);
}

// Where a voice lands in its layer.
VoiceSpan spanOf(const LayerVoice& v, const std::array<juce::AudioBuffer<float>*, 2>& layers)
{
    return voiceSpan(v.voice, layers[static_cast<size_t>(v.layer)]->getNumSamples());
}

std::vector<Pack> makePacks(const std::vector<LayerVoice>& voices,
                            const std::array<juce::AudioBuffer<float>*, 2>& layers, int packLanes)
{
    std::vector<Pack> packs;
    int lanes = 0;
    for (size_t v = 0; v < voices.size(); ++v)
    {
        const int wanted = voiceLanes(voices[v].voice);
        const auto& head = packs.empty() ? voices[v] : voices[packs.back().first];
        if (packs.empty() || lanes + wanted > packLanes || head.voice.kind != voices[v].voice.kind ||
            head.layer != voices[v].layer)
        {
            packs.push_back({v, 0});
            lanes = 0;
        }
        auto& pack = packs.back();
        ++pack.count;
        pack.size += static_cast<size_t>(wanted) * alignedFloats(spanOf(voices[v], layers).frames);
        lanes += wanted;
    }
    return packs;
}

// Lays the packs out one after another in a ring of `ringSize` floats (a pack that does not fit before the
// end starts again at the beginning), and notes for each which earlier packs it overwrites. Packs are added
// in order, so waiting for the last of those is enough. A pack waits for at least what the one before it
// waits for: memory that pack took over from an older one may lie under this one too. A pack also waits
// for the one `slots` before it, whose strips' records it takes over.
void placePacks(std::vector<Pack>& packs, size_t ringSize, size_t slots)
{
    std::deque<size_t> live; // packs whose memory is still in use, oldest first
    size_t offset = 0;
    std::uint32_t addedBefore = 0;
    for (size_t p = 0; p < packs.size(); ++p)
    {
        auto& pack = packs[p];
        if (offset + pack.size > ringSize)
            offset = 0;
        pack.offset = offset;
        offset += pack.size;
        const auto overlaps = [&](const Pack& other)
        { return other.offset < pack.offset + pack.size && pack.offset < other.offset + other.size; };
        size_t lastOverlapping = live.size();
        for (size_t l = 0; l < live.size(); ++l)
            if (overlaps(packs[live[l]]))
                lastOverlapping = l;
        if (lastOverlapping < live.size())
        {
            addedBefore = std::max(addedBefore, static_cast<std::uint32_t>(live[lastOverlapping] + 1));
            live.erase(live.begin(), live.begin() + static_cast<std::ptrdiff_t>(lastOverlapping) + 1);
        }
        if (p >= slots)
            addedBefore = std::max(addedBefore, static_cast<std::uint32_t>(p - slots + 1));
        pack.addedBefore = addedBefore;
        live.push_back(p);
    }
}

// Clears every layer a voice plays into, in blocks side by side on the pool.
void clearLayers(const std::vector<LayerVoice>& voices, std::array<juce::AudioBuffer<float>*, 2> layers,
                 WorkerPool& pool)
{
    constexpr int clearFrames = 1 << 16;
    std::vector<std::pair<float*, int>> blocks;
    std::array<bool, 2> sounds{};
    for (const auto& v : voices)
        sounds[static_cast<size_t>(v.layer)] = true;
    for (size_t l = 0; l < 2; ++l)
        if (sounds[l])
            for (int c = 0; c < layers[l]->getNumChannels(); ++c)
                for (int at = 0; at < layers[l]->getNumSamples(); at += clearFrames)
                    blocks.emplace_back(layers[l]->getWritePointer(c) + at,
                                        std::min(clearFrames, layers[l]->getNumSamples() - at));
    pool.run(blocks.size(), [&](size_t b, size_t)
             { juce::FloatVectorOperations::clear(blocks[b].first, blocks[b].second); });
}

void playInPacks(const std::vector<LayerVoice>& voices, std::array<juce::AudioBuffer<float>*, 2> layers,
                 WorkerPool& pool, const std::atomic<bool>* cancel, bool clearFirst)
{
    if (clearFirst)
        clearLayers(voices, layers, pool);
    // A layer that any voice plays into is marked as holding sound, once, as playing them one by one would.
    std::array<std::array<float*, 2>, 2> out{};
    for (const auto& v : voices)
    {
        const auto l = static_cast<size_t>(v.layer);
        if (out[l][0] == nullptr)
            out[l] = {layers[l]->getWritePointer(0), layers[l]->getWritePointer(1)};
    }

    // Full packs, unless that would leave threads idle: a clip of few voices is spread over all of them.
    size_t allLanes = 0;
    std::int64_t longest = 0;
    for (const auto& v : voices)
    {
        allLanes += static_cast<size_t>(voiceLanes(v.voice));
        longest = std::max(longest, spanOf(v, layers).frames);
    }
    const size_t threads = static_cast<size_t>(pool.workerCount()) + 1;
    const int packLanes =
        static_cast<int>(std::clamp<size_t>((allLanes + threads - 1) / threads, 2, kernelLanes));
    auto packs = makePacks(voices, layers, packLanes);
    if (packs.empty())
        return;

    // As much strip memory as two channels of the longest voice for every thread and a few spare: packs are
    // played up to that far ahead of the one being added, so a thread that is held up costs the others
    // little, while the strips in flight stay a small part of the render's memory. Packs whose voices are
    // shorter than the longest fit more of them in.
    size_t largest = 0, total = 0;
    for (const auto& pack : packs)
    {
        largest = std::max(largest, pack.size);
        total += pack.size;
    }
    const size_t budget = (threads + 4) * 2 * alignedFloats(longest);
    const size_t ringSize = std::min(total, std::max(2 * largest, budget));
    // The records of the strips of the packs in flight, a slot per pack, reused in turn.
    const size_t slotCount = std::min(packs.size(), 4 * threads + 4);
    placePacks(packs, ringSize, slotCount);
    // Sized up front on this thread, all in one block, which the system may back with large pages: mapping
    // memory while the others fault pages in makes them queue.
    float* ring = nullptr;
    const auto owner = mapZeroedFloats(std::max<size_t>(ringSize, 1), ring);
    std::vector<std::array<VoiceStrip, kernelLanes>> slots(slotCount);

    std::unique_ptr<std::atomic<bool>[]> ready(new std::atomic<bool>[packs.size()]);
    // lanesDone[p]: how many lanes have added pack p; the last one counts it as added.
    std::unique_ptr<std::atomic<int>[]> lanesDone(new std::atomic<int>[packs.size()]);
    for (size_t p = 0; p < packs.size(); ++p)
    {
        ready[p] = false;
        lanesDone[p] = 0;
    }
    // Packs added by every lane. Each lane adds in order, so packs become added in order too, and a pack
    // waits for the count to pass the last pack whose memory it reuses. Kept to 32 bits, which the kernel
    // waits on directly.
    std::atomic<std::uint32_t> added{0};
    std::atomic<int> waiting{0};
    struct Lane
    {
        std::atomic<size_t> added{0}; // packs this lane has added, in list order
        std::atomic<bool> adding{false};
    };
    std::array<Lane, laneCount> lanes;
    std::atomic<bool> failed{false};

    // Whoever finds a lane's next pack ready adds it, and every ready one after it; strips just played are
    // often still in that thread's cache. Checking again after letting go means no ready pack is ever left
    // behind.
    const auto addReady = [&](std::int64_t l)
    {
        auto& lane = lanes[static_cast<size_t>(l)];
        while (!lane.adding.exchange(true))
        {
            size_t next = lane.added.load();
            while (next < packs.size() && ready[next].load() && !failed)
            {
                const auto& pack = packs[next];
                const auto layer = static_cast<size_t>(voices[pack.first].layer);
                for (size_t v = 0; v < pack.count; ++v)
                    addStripLane(layers[layer]->getNumSamples(), out[layer].data(),
                                 slots[next % slotCount][v], l);
                if (lanesDone[next].fetch_add(1) + 1 == laneCount)
                {
                    added.store(static_cast<std::uint32_t>(next + 1));
                    if (waiting.load() > 0)
                        added.notify_all();
                }
                lane.added.store(++next);
            }
            lane.adding.store(false);
            if (next >= packs.size() || !ready[next].load() || failed)
                return;
        }
    };

    pool.run(packs.size(),
             [&](size_t p, size_t)
             {
                 const auto& pack = packs[p];
                 // The packs whose memory this one reuses must have been added before it is played over.
                 if (added.load() < pack.addedBefore)
                 {
                     ++waiting;
                     for (auto now = added.load(); now < pack.addedBefore && !failed; now = added.load())
                         added.wait(now);
                     --waiting;
                 }
                 if (failed)
                     return;
                 try
                 {
                     throwIfCancelled(cancel);
                     // The pack's strips lie one after another in its stretch of the ring; a voice whose
                     // channels are identical has one for both.
                     auto& strips = slots[p % slotCount];
                     const Voice* packVoices[kernelLanes];
                     float* at = ring + pack.offset;
                     for (size_t v = 0; v < pack.count; ++v)
                     {
                         const auto& voice = voices[pack.first + v];
                         packVoices[v] = &voice.voice;
                         const size_t floats = alignedFloats(spanOf(voice, layers).frames);
                         strips[v].channel[0] = strips[v].channel[1] = at;
                         at += floats;
                         if (!identicalChannels(voice.voice))
                         {
                             strips[v].channel[1] = at;
                             at += floats;
                         }
                     }
                     renderVoicePack(packVoices, pack.count,
                                     layers[static_cast<size_t>(voices[pack.first].layer)]->getNumSamples(),
                                     strips.data());
                 }
                 catch (...)
                 {
                     // Waiters only wake for a changed count, and then see the failure.
                     failed = true;
                     added.fetch_add(1);
                     added.notify_all();
                     throw;
                 }
                 ready[p].store(true);
                 for (std::int64_t l = 0; l < laneCount; ++l)
                     addReady((static_cast<std::int64_t>(p) + l) % laneCount);
             });
}

// Calls f(layerFrame, stripIndex, run) for each stretch of a span that runs without wrapping.
template <typename F> void forEachRun(const VoiceSpan& span, std::int64_t layerFrames, F f)
{
    std::int64_t k = span.firstFrame;
    for (std::int64_t n = 0; n < span.frames;)
    {
        const std::int64_t run = std::min(span.frames - n, layerFrames - k);
        f(k, n, run);
        n += run;
        k = 0;
    }
}

// Adds the part of a strip that falls on layer frames [begin, end), in frame order.
// With `mirrored` only the left channel is added: the right one is made a copy of it afterwards.
void addStripPart(std::int64_t layerFrames, float* const out[2], const VoiceStrip& strip, std::int64_t begin,
                  std::int64_t end, bool mirrored)
{
    forEachRun({strip.firstFrame, strip.frames}, layerFrames,
               [&](std::int64_t k, std::int64_t n, std::int64_t run)
               {
                   const std::int64_t from = std::max(k, begin);
                   const std::int64_t to = std::min(k + run, end);
                   if (from >= to)
                       return;
                   const auto frames = static_cast<int>(to - from);
                   const std::int64_t at = n + (from - k);
                   juce::FloatVectorOperations::add(out[0] + from, strip.channel[0] + at, frames);
                   if (!mirrored)
                       juce::FloatVectorOperations::add(out[1] + from, strip.channel[1] + at, frames);
               });
}

// How many frames of a voice's strip a stretch [begin, end) needs (0 when it reaches none of them): up to
// the last one inside it.
std::int64_t framesNeeded(const VoiceSpan& span, std::int64_t layerFrames, std::int64_t begin,
                          std::int64_t end)
{
    std::int64_t needed = 0;
    forEachRun(span, layerFrames,
               [&](std::int64_t k, std::int64_t n, std::int64_t run)
               {
                   if (k < end && begin < k + run)
                       needed = n + (std::min(k + run, end) - k);
               });
    return needed;
}

struct Tile
{
    size_t layer = 0;
    std::int64_t begin = 0, end = 0;
    double work = 0.0; // lane frames, its voices' starts played again included
};

constexpr std::int64_t tileGrain = 4096; // frames: tiles start on multiples of this

// Each layer's work (lane frames) before every multiple of tileGrain: element g is the work of grains [0, g).
using WorkBefore = std::array<std::vector<double>, 2>;

// Cuts each layer into about `count` tiles in all, of about equal work (voice frames), and adds to `repeated`
// the frames that tiles play again because their voices started before them. `before` receives where the
// work lies along each layer.
std::vector<Tile> cutTiles(const std::vector<LayerVoice>& voices, const std::vector<VoiceSpan>& spans,
                           const std::array<std::int64_t, 2>& layerFrames, size_t count, double& work,
                           double& repeated, WorkBefore& before)
{
    std::array<std::vector<double>, 2> cost;
    std::array<double, 2> layerWork{};
    for (size_t l = 0; l < 2; ++l)
        cost[l].assign(static_cast<size_t>((layerFrames[l] + tileGrain - 1) / tileGrain), 0.0);
    for (size_t v = 0; v < voices.size(); ++v)
    {
        const auto l = static_cast<size_t>(voices[v].layer);
        const double lanes = voiceLanes(voices[v].voice);
        forEachRun(spans[v], layerFrames[l],
                   [&](std::int64_t k, std::int64_t, std::int64_t run)
                   {
                       for (std::int64_t at = k; at < k + run;)
                       {
                           const std::int64_t next = std::min(k + run, (at / tileGrain + 1) * tileGrain);
                           cost[l][static_cast<size_t>(at / tileGrain)] +=
                               lanes * static_cast<double>(next - at);
                           at = next;
                       }
                   });
        layerWork[l] += lanes * static_cast<double>(spans[v].frames);
    }
    work = layerWork[0] + layerWork[1];
    for (size_t l = 0; l < 2; ++l)
    {
        before[l].assign(cost[l].size() + 1, 0.0);
        for (size_t g = 0; g < cost[l].size(); ++g)
            before[l][g + 1] = before[l][g] + cost[l][g];
    }

    std::vector<Tile> tiles;
    std::array<std::vector<std::int64_t>, 2> starts;
    std::array<std::vector<size_t>, 2> tileOf; // the tile of each start
    for (size_t l = 0; l < 2; ++l)
    {
        if (layerWork[l] <= 0.0)
            continue;
        const double share = std::max(1.0, std::round(static_cast<double>(count) * layerWork[l] / work));
        const double perTile = layerWork[l] / share;
        double sum = 0.0, nextCut = perTile, tileStartSum = 0.0;
        std::int64_t begin = 0;
        for (size_t b = 0; b < cost[l].size(); ++b)
        {
            sum += cost[l][b];
            const std::int64_t end = std::min(layerFrames[l], static_cast<std::int64_t>(b + 1) * tileGrain);
            if ((sum >= nextCut && end < layerFrames[l]) || end == layerFrames[l])
            {
                tileOf[l].push_back(tiles.size());
                tiles.push_back({l, begin, end, sum - tileStartSum});
                tileStartSum = sum;
                starts[l].push_back(begin);
                begin = end;
                while (nextCut <= sum)
                    nextCut += perTile;
            }
        }
    }

    // A voice plays again, in every tile after its first, from its start up to that tile's start.
    repeated = 0.0;
    for (size_t v = 0; v < voices.size(); ++v)
    {
        const auto l = static_cast<size_t>(voices[v].layer);
        const auto& cuts = starts[l];
        const double lanes = voiceLanes(voices[v].voice);
        forEachRun(spans[v], layerFrames[l],
                   [&](std::int64_t k, std::int64_t n, std::int64_t run)
                   {
                       for (auto it = std::upper_bound(cuts.begin(), cuts.end(), k);
                            it != cuts.end() && *it < k + run; ++it)
                       {
                           const double again = lanes * static_cast<double>(n + (*it - k));
                           repeated += again;
                           tiles[tileOf[l][static_cast<size_t>(it - cuts.begin())]].work += again;
                       }
                   });
    }
    return tiles;
}

// Strip memory of one thread: a share of the caller's scratch when that holds a full pack, otherwise a
// block of its own, made on first use and grown when a pack needs more.
struct LaneScratch
{
    float* shared = nullptr;
    size_t sharedFloats = 0;
    std::unique_ptr<float[]> own;
    size_t ownFloats = 0;

    size_t capacity() const { return std::max(sharedFloats, ownFloats); }

    float* get(size_t floats)
    {
        if (floats <= sharedFloats)
            return shared;
        if (floats > ownFloats)
        {
            // Left uninitialised: strips are written before they are read.
            own.reset(new float[floats]);
            ownFloats = floats;
        }
        return own.get();
    }
};

// Tiles are worth it while they play at most this share of the work again.
constexpr double maxRepeated = 0.2;

constexpr size_t packFloats = size_t{1} << 18; // a full pack of hits fits, and stays in a core's cache

// The tiles being played, and the parts of them that threads left without work take over: a thread with no
// tile left to start splits the one with most frames still ahead of its player, at a frame that player
// has not reached, and plays the rest itself. The player reads its tile's end before each pack, under the
// same lock, and never writes past the frames it has claimed.
class TileBoard
{
public:
    TileBoard(const std::vector<Tile>& tiles, const WorkBefore& workBefore, std::int64_t smallestPart,
              bool clearFirst)
        : before(workBefore), smallest(smallestPart), clearing(clearFirst)
    {
        for (const auto& tile : tiles)
            board.push_back({tile, tile.begin, false});
        unstarted = board.size();
    }

    // A tile to play (its index), or none when all are started and none is worth splitting.
    std::optional<size_t> take()
    {
        const std::lock_guard<std::mutex> hold(lock);
        if (next < unstarted)
        {
            // Nothing of it can be taken over before its player has cleared it (see cleared).
            board[next].playing = true;
            board[next].claimed = clearing ? board[next].tile.end : board[next].tile.begin;
            return next++;
        }
        // The part with the most work still ahead of its player, among those long enough to be worth the
        // voice starts its new player has to play again: where voices are dense a short part can hold more
        // work than a long sparse one.
        size_t widest = board.size();
        double widestWork = 0.0;
        for (size_t t = 0; t < board.size(); ++t)
        {
            const auto& entry = board[t];
            const std::int64_t from = std::max(entry.claimed, entry.tile.begin);
            const double ahead = workBetween(entry.tile.layer, from, entry.tile.end);
            if (entry.playing && entry.tile.end - from >= smallest && ahead > widestWork)
            {
                widest = t;
                widestWork = ahead;
            }
        }
        if (widest == board.size())
            return std::nullopt;
        // The new player first plays again the starts of the voices that reach its part, about half a
        // typical voice each at the part's density of work, so its part holds that much less than half.
        auto& split = board[widest];
        const std::int64_t from = std::max(split.claimed, split.tile.begin);
        const auto& work = before[split.tile.layer];
        const double again =
            widestWork / static_cast<double>(split.tile.end - from) * static_cast<double>(smallest) / 2;
        const double target = work[grainAt(from)] + (widestWork + again) / 2;
        size_t grain = grainAt(from) + 1;
        while (grain + 1 < work.size() && work[grain] < target)
            ++grain;
        const std::int64_t cut = static_cast<std::int64_t>(grain) * tileGrain;
        if (cut >= split.tile.end)
            return std::nullopt;
        Tile rest = split.tile;
        rest.begin = cut;
        split.tile.end = cut;
        board.push_back({rest, rest.begin, true});
        return board.size() - 1;
    }

    // Claims for tile t the frames up to what claimUpTo gives for the tile's end as it stands, and returns
    // that end: its player then writes only below both.
    std::int64_t claim(size_t t, const std::function<std::int64_t(std::int64_t end)>& claimUpTo)
    {
        const std::lock_guard<std::mutex> hold(lock);
        auto& entry = board[t];
        entry.claimed = std::max(entry.claimed, claimUpTo(entry.tile.end));
        return entry.tile.end;
    }

    // Its player has cleared tile t: its frames may be taken over.
    void cleared(size_t t)
    {
        const std::lock_guard<std::mutex> hold(lock);
        board[t].claimed = board[t].tile.begin;
    }

    Tile tile(size_t t)
    {
        const std::lock_guard<std::mutex> hold(lock);
        return board[t].tile;
    }

    // Its player is done with tile t: nothing more of it can be taken over. Returns its end.
    std::int64_t finish(size_t t)
    {
        const std::lock_guard<std::mutex> hold(lock);
        board[t].playing = false;
        return board[t].tile.end;
    }

private:
    struct Entry
    {
        Tile tile;
        std::int64_t claimed = 0; // the player writes no frame at or past this without claiming it first
        bool playing = false;
    };

    // The grain frame `frame` lies in.
    static size_t grainAt(std::int64_t frame) { return static_cast<size_t>(frame / tileGrain); }

    // About the work of a layer's frames [from, end): whole grains, from the one `from` lies in.
    double workBetween(size_t layer, std::int64_t from, std::int64_t end) const
    {
        const auto& work = before[layer];
        const size_t last = std::min(work.size() - 1, static_cast<size_t>((end + tileGrain - 1) / tileGrain));
        const size_t first = std::min(last, grainAt(from));
        return work[last] - work[first];
    }

    std::mutex lock;
    std::deque<Entry> board;
    size_t next = 0, unstarted = 0;
    const WorkBefore& before;
    const std::int64_t smallest;
    const bool clearing;
};

void playInTiles(const std::vector<LayerVoice>& voices, const std::vector<VoiceSpan>& spans,
                 const std::vector<Tile>& tiles, const WorkBefore& before,
                 std::array<juce::AudioBuffer<float>*, 2> layers,
                 const std::array<std::array<float*, 2>, 2>& out, WorkerPool& pool,
                 const std::atomic<bool>* cancel, float* scratch, size_t scratchFloats, bool clearFirst)
{
    const auto threads = static_cast<size_t>(pool.workerCount()) + 1;
    std::vector<LaneScratch> lanes(threads);
    const size_t share = (scratchFloats / threads) & ~(stripAlignment - 1);
    if (scratch != nullptr && share >= packFloats)
        for (size_t t = 0; t < threads; ++t)
            lanes[t] = {scratch + t * share, share, nullptr, 0};

    // A part is worth taking over when it is longer than a typical voice, whose start its new player has to
    // play again.
    std::int64_t spanned = 0;
    for (const auto& span : spans)
        spanned += span.frames;
    const std::int64_t typical = spanned / std::max<std::int64_t>(1, static_cast<std::int64_t>(spans.size()));
    TileBoard board(tiles, before, std::max(tileGrain, typical), clearFirst);

    // A layer whose every voice gives both channels the same values, played into cleared channels, ends
    // with two equal channels: only the left one is played, and each tile copies it to the right when done.
    std::array<bool, 2> mirrored{clearFirst, clearFirst};
    for (const auto& v : voices)
        if (!identicalChannels(v.voice))
            mirrored[static_cast<size_t>(v.layer)] = false;

    const auto playTile = [&](size_t t, LaneScratch& memory)
    {
        const Tile tile = board.tile(t);
        const std::int64_t layerFrames = layers[tile.layer]->getNumSamples();
        const bool mirror = mirrored[tile.layer];
        if (clearFirst && t < tiles.size()) // a part taken over was cleared with its tile
        {
            for (size_t c = 0; c < (mirror ? 1u : 2u); ++c)
                juce::FloatVectorOperations::clear(out[tile.layer][c] + tile.begin,
                                                   static_cast<int>(tile.end - tile.begin));
            board.cleared(t);
        }
        const size_t capacity = std::max(memory.capacity(), packFloats);

        const Voice* packVoices[kernelLanes];
        size_t packIndex[kernelLanes];
        std::int64_t limits[kernelLanes];
        std::array<VoiceStrip, kernelLanes> strips;
        size_t count = 0, packSize = 0;
        int packLanes = 0;
        std::int64_t end = tile.end;

        const auto play = [&]
        {
            if (count == 0)
                return;
            throwIfCancelled(cancel);
            // Claims the frames the pack writes, within the tile's end as it stands now.
            end = board.claim(t,
                              [&](std::int64_t currentEnd)
                              {
                                  std::int64_t reach = tile.begin;
                                  for (size_t v = 0; v < count; ++v)
                                  {
                                      const auto& span = spans[packIndex[v]];
                                      limits[v] = framesNeeded(span, layerFrames, tile.begin, currentEnd);
                                      // A voice that comes round to the start may write anywhere.
                                      const bool wraps = span.firstFrame + span.frames > layerFrames;
                                      if (limits[v] > 0)
                                          reach = std::max(reach,
                                                           wraps ? currentEnd : span.firstFrame + limits[v]);
                                  }
                                  return reach;
                              });
            float* at = memory.get(packSize);
            for (size_t v = 0; v < count; ++v)
            {
                const size_t floats = alignedFloats(limits[v]);
                strips[v].channel[0] = strips[v].channel[1] = at;
                at += floats;
                if (!identicalChannels(*packVoices[v]))
                {
                    strips[v].channel[1] = at;
                    at += floats;
                }
            }
            renderVoicePack(packVoices, count, layerFrames, strips.data(), KernelBuild::widest, limits);
            for (size_t v = 0; v < count; ++v)
                addStripPart(layerFrames, out[tile.layer].data(), strips[v], tile.begin, end, mirror);
            count = packSize = 0;
            packLanes = 0;
        };

        for (size_t v = 0; v < voices.size(); ++v)
        {
            if (static_cast<size_t>(voices[v].layer) != tile.layer)
                continue;
            const std::int64_t needed = framesNeeded(spans[v], layerFrames, tile.begin, end);
            if (needed == 0)
                continue;
            const Voice& voice = voices[v].voice;
            const int wanted = voiceLanes(voice);
            const size_t size = static_cast<size_t>(wanted) * alignedFloats(needed);
            if (count > 0 && (packLanes + wanted > kernelLanes || packVoices[0]->kind != voice.kind ||
                              packSize + size > capacity))
                play();
            packVoices[count] = &voice;
            packIndex[count] = v;
            ++count;
            packSize += size;
            packLanes += wanted;
        }
        play();
        const std::int64_t last = board.finish(t);
        if (mirror)
            juce::FloatVectorOperations::copy(out[tile.layer][1] + tile.begin,
                                              out[tile.layer][0] + tile.begin,
                                              static_cast<int>(last - tile.begin));
    };

    pool.run(threads,
             [&](size_t, size_t lane)
             {
                 while (const auto t = board.take())
                     playTile(*t, lanes[lane]);
             });
}

} // namespace

void playVoicesInParallel(const std::vector<LayerVoice>& voices,
                          std::array<juce::AudioBuffer<float>*, 2> layers, WorkerPool& pool,
                          const std::atomic<bool>* cancel, float* scratch, size_t scratchFloats,
                          bool clearFirst, VoiceSpread spread)
{
    if (spread == VoiceSpread::packs)
    {
        playInPacks(voices, layers, pool, cancel, clearFirst);
        return;
    }

    std::vector<VoiceSpan> spans;
    spans.reserve(voices.size());
    for (const auto& v : voices)
        spans.push_back(spanOf(v, layers));
    const std::array<std::int64_t, 2> layerFrames{layers[0]->getNumSamples(), layers[1]->getNumSamples()};

    // As many tiles as threads, unless that plays too much again (then packs); threads that finish early
    // take over parts of the others' tiles.
    const auto threads = static_cast<size_t>(pool.workerCount()) + 1;
    double work = 0.0, repeated = 0.0;
    WorkBefore before;
    auto tiles = cutTiles(voices, spans, layerFrames, spread == VoiceSpread::oneTile ? 1 : threads, work,
                          repeated, before);
    if (spread == VoiceSpread::automatic && repeated > maxRepeated * work)
        tiles.clear();
    if (tiles.empty())
    {
        playInPacks(voices, layers, pool, cancel, clearFirst);
        return;
    }
    // The largest first, so that the last to finish are small.
    std::stable_sort(tiles.begin(), tiles.end(),
                     [](const Tile& a, const Tile& b) { return a.work > b.work; });

    // A layer that any voice plays into is marked as holding sound, once, as playing them one by one would.
    std::array<std::array<float*, 2>, 2> out{};
    for (const auto& v : voices)
    {
        const auto l = static_cast<size_t>(v.layer);
        if (out[l][0] == nullptr)
            out[l] = {layers[l]->getWritePointer(0), layers[l]->getWritePointer(1)};
    }
    playInTiles(voices, spans, tiles, before, layers, out, pool, cancel, scratch, scratchFloats, clearFirst);
}

} // namespace clop
