#include "planner/PlannerHeap.h"

#include <cstdlib>
#include <cstring>

namespace clop
{

namespace
{
// Before every chunk: its usable size, and its size class (or `largeKind`). Sixteen bytes keep the payload
// as aligned as the C heap's.
struct Header
{
    std::size_t usable;
    std::size_t kind;
};
static_assert(sizeof(Header) == 16);

constexpr std::size_t largeKind = ~std::size_t{0};
// Larger requests fail at once, so that no size computation below can wrap around.
constexpr std::size_t maxChunk = ~std::size_t{0} >> 2;

// Multiples of 16 up to 512, then four steps to each doubling up to 32 KiB.
constexpr std::size_t classSize(int sizeClass)
{
    if (sizeClass < 32)
        return 16 * static_cast<std::size_t>(sizeClass + 1);
    const int k = 9 + (sizeClass - 32) / 4;
    const int step = (sizeClass - 32) % 4 + 1;
    return (std::size_t{1} << k) + static_cast<std::size_t>(step) * (std::size_t{1} << (k - 2));
}

Header* headerOf(const void* chunk)
{
    return static_cast<Header*>(const_cast<void*>(chunk)) - 1;
}
} // namespace

struct PlannerHeap::Large
{
    Large* previous;
    Large* next;
    Header header;
};
static_assert(classSize(0) == 16 && classSize(31) == 512 && classSize(32) == 640 && classSize(35) == 1024);

PlannerHeap::PlannerHeap()
{
    static_assert(classSize(classCount - 1) == largestSmall);
    static_assert(sizeof(Large) % 16 == 0);
}

PlannerHeap::~PlannerHeap()
{
    while (large != nullptr)
    {
        auto* const following = large->next;
        std::free(large);
        large = following;
    }
    for (auto* block : blocks)
        std::free(block);
}

int PlannerHeap::classOf(std::size_t size)
{
    if (size <= 512)
        return size == 0 ? 0 : static_cast<int>((size - 1) >> 4);
    // size in (2^k, 2^(k+1)]: the quarter steps of that doubling
    const int k = 63 - __builtin_clzll(static_cast<unsigned long long>(size - 1));
    const std::size_t quarter = std::size_t{1} << (k - 2);
    const auto step = static_cast<int>((size - (std::size_t{1} << k) + quarter - 1) / quarter);
    return 32 + (k - 9) * 4 + step - 1;
}

std::size_t PlannerHeap::usableSize(const void* chunk)
{
    return headerOf(chunk)->usable;
}

void* PlannerHeap::allocateSmall(int sizeClass)
{
    if (void* chunk = freeChunks[static_cast<std::size_t>(sizeClass)])
    {
        std::memcpy(&freeChunks[static_cast<std::size_t>(sizeClass)], chunk, sizeof(void*));
        return chunk;
    }
    const auto usable = classSize(sizeClass);
    const auto needed = sizeof(Header) + usable;
    if (static_cast<std::size_t>(end - next) < needed)
    {
        // The rest of the block, if any, stays unused: at most the size of the largest class.
        auto* block = static_cast<char*>(std::malloc(blockSize));
        if (block == nullptr)
            return nullptr;
        blocks.push_back(block);
        next = block;
        end = block + blockSize;
    }
    auto* header = reinterpret_cast<Header*>(next);
    next += needed;
    header->usable = usable;
    header->kind = static_cast<std::size_t>(sizeClass);
    return header + 1;
}

void* PlannerHeap::allocateLarge(std::size_t size)
{
    auto* chunk = static_cast<Large*>(std::malloc(sizeof(Large) + size));
    if (chunk == nullptr)
        return nullptr;
    chunk->previous = nullptr;
    chunk->next = large;
    if (large != nullptr)
        large->previous = chunk;
    large = chunk;
    chunk->header = {size, largeKind};
    return chunk + 1;
}

void* PlannerHeap::allocate(JSMallocState* state, std::size_t size)
{
    if (size > maxChunk || state->malloc_size + size > state->malloc_limit)
        return nullptr;
    const bool small = size <= largestSmall;
    void* chunk = small ? allocateSmall(classOf(size)) : allocateLarge(size);
    if (chunk == nullptr)
        return nullptr;
    state->malloc_count++;
    state->malloc_size += usableSize(chunk) + (small ? sizeof(Header) : sizeof(Large));
    return chunk;
}

void PlannerHeap::release(JSMallocState* state, void* chunk)
{
    if (chunk == nullptr)
        return;
    auto* header = headerOf(chunk);
    state->malloc_count--;
    if (header->kind == largeKind)
    {
        state->malloc_size -= header->usable + sizeof(Large);
        auto* whole = static_cast<Large*>(chunk) - 1;
        (whole->previous != nullptr ? whole->previous->next : large) = whole->next;
        if (whole->next != nullptr)
            whole->next->previous = whole->previous;
        std::free(whole);
        return;
    }
    state->malloc_size -= header->usable + sizeof(Header);
    auto& head = freeChunks[header->kind];
    std::memcpy(chunk, &head, sizeof(void*));
    head = chunk;
}

void* PlannerHeap::resize(JSMallocState* state, void* chunk, std::size_t size)
{
    if (chunk == nullptr)
        return size == 0 ? nullptr : allocate(state, size);
    if (size == 0)
    {
        release(state, chunk);
        return nullptr;
    }
    auto* header = headerOf(chunk);
    const auto oldSize = header->usable;
    // A small chunk that still holds the new size stays, unless most of it would lie idle; its class, and so
    // its accounting, stand.
    if (header->kind != largeKind && size <= oldSize && (oldSize <= 256 || size >= oldSize / 2))
        return chunk;
    if (size > maxChunk || state->malloc_size + size - oldSize > state->malloc_limit)
        return nullptr;
    if (header->kind == largeKind && size > largestSmall)
    {
        auto* whole = static_cast<Large*>(chunk) - 1;
        auto* moved = static_cast<Large*>(std::realloc(whole, sizeof(Large) + size));
        if (moved == nullptr)
            return nullptr;
        (moved->previous != nullptr ? moved->previous->next : large) = moved;
        if (moved->next != nullptr)
            moved->next->previous = moved;
        moved->header.usable = size;
        state->malloc_size += size - oldSize;
        return moved + 1;
    }
    // Between the small classes, or between small and large: a new chunk and a copy. The limit was checked
    // for the difference, as the engine's own reallocation checks it.
    const auto limit = state->malloc_limit;
    state->malloc_limit = ~std::size_t{0};
    void* moved = allocate(state, size);
    state->malloc_limit = limit;
    if (moved == nullptr)
        return nullptr;
    std::memcpy(moved, chunk, oldSize < size ? oldSize : size);
    release(state, chunk);
    return moved;
}

void* PlannerHeap::jsMalloc(JSMallocState* state, std::size_t size)
{
    return static_cast<PlannerHeap*>(state->opaque)->allocate(state, size);
}

void PlannerHeap::jsFree(JSMallocState* state, void* chunk)
{
    static_cast<PlannerHeap*>(state->opaque)->release(state, chunk);
}

void* PlannerHeap::jsRealloc(JSMallocState* state, void* chunk, std::size_t size)
{
    return static_cast<PlannerHeap*>(state->opaque)->resize(state, chunk, size);
}

std::size_t PlannerHeap::jsUsableSize(const void* chunk)
{
    return chunk == nullptr ? 0 : usableSize(chunk);
}

JSRuntime* PlannerHeap::newRuntime()
{
    static const JSMallocFunctions functions{jsMalloc, jsFree, jsRealloc, jsUsableSize};
    return JS_NewRuntime2(&functions, this);
}

} // namespace clop
