#pragma once

extern "C"
{
#include <quickjs.h>
}

#include <array>
#include <cstddef>
#include <vector>

namespace clop
{

// The memory of one planner runtime: small chunks cut from large blocks and kept on free lists by size
// class, large ones from the C heap. A runtime allocates and frees millions of small chunks, and the C
// heap's general bookkeeping was a few percent of a long plan. The runtime's memory limit is kept as the
// engine's default allocator keeps it: every chunk counts its usable size and header against it, and an
// allocation that would pass it fails, which the engine reports as its own out-of-memory error.
// Single-threaded, like the runtime it serves; everything it holds is returned when it is destroyed, which
// must be after the runtime is freed.
class PlannerHeap
{
public:
    PlannerHeap();
    ~PlannerHeap();

    PlannerHeap(const PlannerHeap&) = delete;
    PlannerHeap& operator=(const PlannerHeap&) = delete;

    // A runtime whose every allocation goes through this heap, or nullptr.
    JSRuntime* newRuntime();

    static constexpr std::size_t blockSize = std::size_t{1} << 20;
    static constexpr std::size_t largestSmall = std::size_t{1} << 15;

private:
    struct Large; // a large chunk's header, linked into `large`
    static constexpr int classCount = 56;

    static int classOf(std::size_t size);
    static std::size_t usableSize(const void* chunk);

    void* allocate(JSMallocState* state, std::size_t size);
    void release(JSMallocState* state, void* chunk);
    void* resize(JSMallocState* state, void* chunk, std::size_t size);
    void* allocateSmall(int sizeClass);
    void* allocateLarge(std::size_t size);

    static void* jsMalloc(JSMallocState* state, std::size_t size);
    static void jsFree(JSMallocState* state, void* chunk);
    static void* jsRealloc(JSMallocState* state, void* chunk, std::size_t size);
    static std::size_t jsUsableSize(const void* chunk);

    std::array<void*, classCount> freeChunks{};
    std::vector<void*> blocks;
    char* next = nullptr; // the unused rest of the newest block
    char* end = nullptr;
    Large* large = nullptr;
};

} // namespace clop
