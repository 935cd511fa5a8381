#pragma once

#include <functional>

namespace clop::delivery
{

// Runs render(i) for every i in [0, count) on up to `jobs` worker threads (at most one render per worker at
// a time) and hands each finished index to deliver(i) on the calling thread, in index order, as soon as it
// and every index before it are done. When a render throws, no further renders start; the indexes before
// it are still delivered, and then its exception is rethrown here after every worker has stopped.
// With one job (or one clip) everything runs on the calling thread.
void runInOrder(int count, int jobs, const std::function<void(int)>& render,
                const std::function<void(int)>& deliver);

// The default worker count: the machine's hardware threads (at least 1).
int defaultJobCount();

} // namespace clop::delivery
