#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

namespace clop
{

// Worker threads shared by every render in the process. Several threads may run work on it at once; each
// caller also works on its own items, so a busy or empty pool slows a render down but never stalls it.
class WorkerPool
{
public:
    // `workers` threads; 0 leaves every item to the caller.
    explicit WorkerPool(int workers);
    ~WorkerPool();

    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // The process's pool, made on first use with one worker per core beside the calling thread; it lives
    // until the process ends.
    static WorkerPool& shared();

    // The cores this process may run on (its CPU affinity, so `taskset` counts), at least 1.
    static int usableCores();

    int workerCount() const { return static_cast<int>(threads.size()); }

    // Calls body(item, lane) for every item in [0, count) on the workers and the calling thread, and returns
    // when all have finished. Items are taken in ascending order, and a thread that has taken an item runs
    // it to the end before it takes another, so an item may wait for earlier ones. `lane` is below
    // workerCount() + 1 and is never used by two items at the same time, so the caller can keep one scratch
    // buffer per lane. After an exception no further items are started; it is rethrown here once every
    // started item has finished.
    void run(size_t count, const std::function<void(size_t item, size_t lane)>& body);

private:
    struct Job;

    void workerLoop(size_t lane);
    Job* jobWithItems();
    void runOne(Job& job, size_t lane, std::unique_lock<std::mutex>& lock);

    std::mutex mutex;
    std::condition_variable workAvailable;
    std::list<Job*> jobs;
    bool stopping = false;
    std::vector<std::thread> threads;
};

} // namespace clop
