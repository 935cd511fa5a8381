#pragma once

#include <cstddef>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace clop
{

// Hands the memory the allocator holds free back to the system, in every thread's arena, when there is
// enough of it to matter: each trim makes every core running one of our threads flush its address cache.
inline void releaseFreeMemory()
{
#if defined(__GLIBC__)
    constexpr std::size_t worthBytes = std::size_t{4} << 20;
    if (mallinfo2().fordblks > worthBytes)
        malloc_trim(0);
#endif
}

} // namespace clop
