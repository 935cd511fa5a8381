#include "audio/render/LayerMemory.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <new>

#if JUCE_LINUX
#include <sys/mman.h>
#endif

namespace clop
{

std::shared_ptr<void> mapZeroedFloats(size_t count, float*& data)
{
#if JUCE_LINUX
    constexpr size_t largePage = size_t{2} << 20;
    const size_t bytes = (count * sizeof(float) + largePage - 1) & ~(largePage - 1);
    // One large page more than needed, so that the block can start on a large-page boundary.
    const size_t mapped = bytes + largePage;
    void* base = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = (reinterpret_cast<std::uintptr_t>(base) + largePage - 1) & ~(largePage - 1);
    madvise(reinterpret_cast<void*>(start), bytes, MADV_HUGEPAGE); // only a hint; ordinary pages also do
    data = reinterpret_cast<float*>(start);
    return std::shared_ptr<void>(base, [mapped](void* block) { munmap(block, mapped); });
#else
    auto* block = new (std::align_val_t{64}) float[count]();
    data = block;
    return std::shared_ptr<void>(block, [](void* b)
                                 { ::operator delete[](static_cast<float*>(b), std::align_val_t{64}); });
#endif
}

} // namespace clop
