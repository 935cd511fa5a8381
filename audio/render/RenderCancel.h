#pragma once

#include <atomic>
#include <exception>

namespace clop
{

// Thrown by a render whose cancel flag was found set: it was asked to stop, and nothing failed.
struct RenderCancelled : std::exception
{
    const char* what() const noexcept override { return "cancelled"; }
};

// A render's cancel flag is set from another thread and may be absent (nullptr: the render cannot be
// cancelled).
inline void throwIfCancelled(const std::atomic<bool>* cancel)
{
    if (cancel != nullptr && cancel->load(std::memory_order_relaxed))
        throw RenderCancelled();
}

} // namespace clop
