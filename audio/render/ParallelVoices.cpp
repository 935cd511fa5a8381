#include "audio/render/ParallelVoices.h"

#include "audio/render/LayerMemory.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>

namespace clop
{
namespace
{

// Adds a strip into its layer in frame order, coming round to the start as often as the voice does.
void addStrip(juce::AudioBuffer<float>& layer, float* const out[2], const VoiceStrip& strip)
{
    const std::int64_t layerFrames = layer.getNumSamples();
    std::int64_t k = strip.firstFrame;
    for (std::int64_t n = 0; n < strip.frames;)
    {
        const std::int64_t run = std::min(strip.frames - n, layerFrames - k);
        juce::FloatVectorOperations::add(out[0] + k, strip.left() + n, static_cast<int>(run));
        juce::FloatVectorOperations::add(out[1] + k, strip.right() + n, static_cast<int>(run));
        n += run;
        k = 0;
    }
}

constexpr size_t notReady = std::numeric_limits<size_t>::max();

} // namespace

void playVoicesInParallel(const std::vector<LayerVoice>& voices,
                          std::array<juce::AudioBuffer<float>*, 2> layers, WorkerPool& pool)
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
    std::atomic<size_t> added{0}; // voices added so far, in list order
    std::atomic<bool> adding{false};
    std::atomic<bool> failed{false};

    // Whoever finds the next voice ready adds it, and every ready one after it; a strip just played is often
    // still in that thread's cache. Checking again after letting go means no ready strip is ever left behind.
    const auto addReady = [&]
    {
        while (!adding.exchange(true))
        {
            size_t next = added.load();
            while (next < voices.size() && ready[next % window].load() == next && !failed)
            {
                const auto& v = voices[next];
                addStrip(*layers[static_cast<size_t>(v.layer)], out[static_cast<size_t>(v.layer)].data(),
                         strips[next % window]);
                auto& strip = turn[next % window];
                strip.store(static_cast<std::uint32_t>(next + window));
                strip.notify_all();
                added.store(++next);
            }
            adding.store(false);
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
            addReady();
        });
}

} // namespace clop
