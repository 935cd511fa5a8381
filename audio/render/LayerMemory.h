#pragma once

#include <cstddef>
#include <memory>

namespace clop
{

// `count` zeroed floats, 64-byte aligned, in memory the system may back with large pages: a long clip's
// buffers then cost a few page faults instead of thousands. The block lives as long as the returned owner.
std::shared_ptr<void> mapZeroedFloats(size_t count, float*& data);

} // namespace clop
