#include "audio/render/ParallelVoices.h"

#include "audio/render/LayerMemory.h"
#include "audio/render/RenderCancel.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>

namespace clop
{
namespace
{

// The adding is split into lanes that run side by side: a lane is one channel and every other block of
// frames, so each frame of a layer belongs to exactly one lane, and every lane adds the strips in list
// order. Adding strip after strip on one thread held up the others on long, dense clips.
constexpr int blockShift = 12;
constexpr std::int64_t parities = 2;
constexpr size_t laneCount = 2 * parities;

// Adds a lane's share of a strip into its layer in frame order, coming round to the start as often as the
// voice does.
void addStripLane(std::int64_t layerFrames, float* const out[2], const VoiceStrip& strip, size_t lane)
{
    const size_t channel = lane / parities;
    const auto parity = static_cast<std::int64_t>(lane) % parities;
    const float* source = channel == 0 ? strip.left() : strip.right();
    std::int64_t k = strip.firstFrame;
    for (std::int64_t n = 0; n < strip.frames;)
    {
        const std::int64_t run = std::min(strip.frames - n, layerFrames - k);
        for (std::int64_t at = k; at < k + run;)
        {
            const std::int64_t blockEnd = std::min(k + run, ((at >> blockShift) + 1) << blockShift);
            if (((at >> blockShift) % parities) == parity)
                juce::FloatVectorOperations::add(out[channel] + at, source + n + (at - k),
                                                 static_cast<int>(blockEnd - at));
            at = blockEnd;
        }
        n += run;
        k = 0;
    }
}

constexpr size_t notReady = std::numeric_limits<size_t>::max();

} // namespace

void playVoicesInParallel(const std::vector<LayerVoice>& voices,
                          std::array<juce::AudioBuffer<float>*, 2> layers, WorkerPool& pool,
                          const std::atomic<bool>* cancel)
{
    // A layer that any voice plays into is marked as holding sound, once, as playing them one by one would.
    std::array<std::array<float*, 2>, 2> out{};
    for (const auto& v : voices)
    {
        const auto l = static_cast<size_t>(v.layer);
        if (out[l][0] == nullptr)
            out[l] = {layers[l]->getWritePointer(0), layers[l]->getWritePointer(1)};
    }

    // One strip per thread and a few spare: voices are played up to `window` ahead of the one being added,
    // so a thread that is held up costs the others little, while the strips in flight stay a small part
    // of the render's memory.
    const size_t window = static_cast<size_t>(pool.workerCount()) + 1 + 4;
    // Sized up front on this thread: mapping memory while the others fault pages in makes them queue.
    std::vector<VoiceStrip> strips(window);
    std::int64_t longest = 0;
    for (const auto& v : voices)
        longest = std::max(longest,
                           voiceSpan(v.voice, layers[static_cast<size_t>(v.layer)]->getNumSamples()).frames);
    // All in one block, which the system may back with large pages: a page fault for every few kilobytes
    // a voice writes was a good part of a short clip's synthesis.
    const auto capacity = (longest + 15) & ~std::int64_t{15};
    float* block = nullptr;
    const auto owner = mapZeroedFloats(window * 2 * static_cast<size_t>(capacity), block);
    for (size_t s = 0; s < window; ++s)
    {
        strips[s].owner = owner;
        strips[s].data = block + s * 2 * static_cast<size_t>(capacity);
        strips[s].capacity = capacity;
    }
    std::unique_ptr<std::atomic<size_t>[]> ready(new std::atomic<size_t>[window]);
    // turn[s]: the voice whose turn strip s is, so voice j waits on its own strip alone and an add wakes
    // at most the one thread waiting for that strip. Waking every waiter on every add made the adding
    // thread spend most of its time in the kernel and held the others back. Kept to 32 bits, which the
    // kernel waits on directly; a strip's turns go up by `window` at a time, so the truncated count
    // matches voice j only on j's own turn.
    std::unique_ptr<std::atomic<std::uint32_t>[]> turn(new std::atomic<std::uint32_t>[window]);
    for (size_t s = 0; s < window; ++s)
    {
        ready[s] = notReady;
        turn[s] = static_cast<std::uint32_t>(s);
    }
    // lanesDone[s]: how many lanes have added strip s's voice; the last one hands the strip on.
    std::unique_ptr<std::atomic<size_t>[]> lanesDone(new std::atomic<size_t>[window]);
    for (size_t s = 0; s < window; ++s)
        lanesDone[s] = 0;
    struct Lane
    {
        std::atomic<size_t> added{0}; // voices this lane has added, in list order
        std::atomic<bool> adding{false};
    };
    std::array<Lane, laneCount> lanes;
    std::atomic<bool> failed{false};

    // Whoever finds a lane's next voice ready adds it, and every ready one after it; a strip just played is
    // often still in that thread's cache. Checking again after letting go means no ready strip is ever left
    // behind.
    const auto addReady = [&](size_t l)
    {
        auto& lane = lanes[l];
        while (!lane.adding.exchange(true))
        {
            size_t next = lane.added.load();
            while (next < voices.size() && ready[next % window].load() == next && !failed)
            {
                const auto layer = static_cast<size_t>(voices[next].layer);
                addStripLane(layers[layer]->getNumSamples(), out[layer].data(), strips[next % window], l);
                if (lanesDone[next % window].fetch_add(1) + 1 == laneCount)
                {
                    lanesDone[next % window] = 0;
                    auto& strip = turn[next % window];
                    strip.store(static_cast<std::uint32_t>(next + window));
                    strip.notify_all();
                }
                lane.added.store(++next);
            }
            lane.adding.store(false);
            if (next >= voices.size() || ready[next % window].load() != next || failed)
                return;
        }
    };

    pool.run(
        voices.size(),
        [&](size_t j, size_t)
        {
            // The strip's previous voice must have been added before it is played over.
            auto& strip = turn[j % window];
            for (auto now = strip.load(); now != static_cast<std::uint32_t>(j) && !failed; now = strip.load())
                strip.wait(now);
            if (failed)
                return;
            try
            {
                throwIfCancelled(cancel);
                renderVoice(voices[j].voice, layers[static_cast<size_t>(voices[j].layer)]->getNumSamples(),
                            strips[j % window]);
            }
            catch (...)
            {
                // Waiters only wake for a changed turn, and then see the failure.
                failed = true;
                for (size_t s = 0; s < window; ++s)
                {
                    turn[s].fetch_add(1);
                    turn[s].notify_all();
                }
                throw;
            }
            ready[j % window].store(j);
            for (size_t l = 0; l < laneCount; ++l)
                addReady((j + l) % laneCount);
        });
}

} // namespace clop
