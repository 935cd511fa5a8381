// The editor's player runs on the audio thread, which must never allocate or free. The global allocation
// functions of this test binary are replaced by ones that count, but only on a thread that asks for it;
// everywhere else they are plain malloc and free.
#include "audio/output/Player.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

namespace
{
thread_local bool countAllocations = false;
std::atomic<int> allocations{0};
std::atomic<int> releases{0};

void* allocate(std::size_t size)
{
    if (countAllocations)
        ++allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void release(void* p) noexcept
{
    if (countAllocations && p != nullptr)
        ++releases;
    std::free(p);
}
} // namespace

void* operator new(std::size_t size)
{
    return allocate(size);
}
void* operator new[](std::size_t size)
{
    return allocate(size);
}
// The no-throw forms too (std::stable_sort's buffer comes from one): a replaced delete must never see
// memory that the library's own new handed out.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate(size);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return operator new(size, std::nothrow);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    release(p);
}
void operator delete(void* p) noexcept
{
    release(p);
}
void operator delete[](void* p) noexcept
{
    release(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    release(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    release(p);
}

namespace clop
{
namespace
{

class AudioCallbackAllocation : public ::testing::Test
{
protected:
    AudioCallbackAllocation() : left(blockSize), right(blockSize)
    {
        auto clip = std::make_shared<Render>();
        clip->mix.setSize(2, 48000);
        for (int i = 0; i < clip->mix.getNumSamples(); ++i)
            for (int ch = 0; ch < 2; ++ch)
                clip->mix.setSample(ch, i, 0.5f * std::sin(0.05f * static_cast<float>(i)));
        render = clip;
    }

    // Runs blocks with counting on; returns the peak of the last block.
    float runBlocks(int count)
    {
        float* outputs[] = {left.data(), right.data()};
        const juce::AudioIODeviceCallbackContext context;
        float peak = 0.0f;
        countAllocations = true;
        for (int b = 0; b < count; ++b)
        {
            player.audioDeviceIOCallbackWithContext(nullptr, 0, outputs, 2, blockSize, context);
            peak = 0.0f;
            for (int i = 0; i < blockSize; ++i)
                peak = std::max(peak, std::abs(left[static_cast<size_t>(i)]));
        }
        countAllocations = false;
        return peak;
    }

    static constexpr int blockSize = 512;
    std::vector<float> left, right;
    RenderPtr render;
    Player player;
};

TEST_F(AudioCallbackAllocation, PlayingPausedLoopingAndEndingNeverAllocate)
{
    allocations = 0;
    releases = 0;

    player.toggle(render, false);
    EXPECT_GT(runBlocks(20), 0.1f); // playing: sound comes out
    player.toggle(render, false);
    EXPECT_EQ(runBlocks(5), 0.0f); // paused: silence
    player.toggle(render, false);
    runBlocks(200); // resumes and runs past the end, where the player stops itself
    EXPECT_FALSE(player.isPlaying());

    player.stop();
    player.toggle(render, true);
    EXPECT_GT(runBlocks(300), 0.1f); // looping over the end several times
    EXPECT_TRUE(player.isPlaying());

    player.stop();
    EXPECT_EQ(runBlocks(3), 0.0f); // stopped, no render held

    EXPECT_EQ(allocations.load(), 0);
    EXPECT_EQ(releases.load(), 0);
}

TEST(AllocationGuard, CountsOnlyWhileAsked)
{
    static int* volatile sink = nullptr; // keeps the pair from being optimised away
    allocations = 0;
    countAllocations = true;
    sink = new int(3);
    countAllocations = false;
    delete sink;
    EXPECT_EQ(allocations.load(), 1);
}

} // namespace
} // namespace clop
