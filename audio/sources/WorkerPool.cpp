#include "audio/sources/WorkerPool.h"

#include <algorithm>
#include <exception>
#include <thread>

#include <sched.h>

namespace clop
{

struct WorkerPool::Job
{
    size_t count = 0;
    const std::function<void(size_t, size_t)>* body = nullptr;

    // Guarded by the pool's mutex.
    size_t next = 0;
    size_t active = 0; // items running right now
    std::exception_ptr error;
    std::condition_variable finished;

    bool hasItems() const { return error == nullptr && next < count; }
};

WorkerPool::WorkerPool(int workers)
{
    threads.reserve(static_cast<size_t>(std::max(workers, 0)));
    for (int i = 0; i < workers; ++i)
        threads.emplace_back([this, i] { workerLoop(static_cast<size_t>(i) + 1); });
}

WorkerPool::~WorkerPool()
{
    {
        const std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    workAvailable.notify_all();
    for (auto& thread : threads)
        thread.join();
}

WorkerPool& WorkerPool::shared()
{
    // The calling thread works on its own render too, so one worker fewer than cores. Never destroyed: its
    // idle threads end with the process, which spares every exit a join and the release of a stack per
    // thread, each of which makes every core flush its address cache.
    static WorkerPool* const pool =
        new WorkerPool(usableCores() - 1);
    return *pool;
}

int WorkerPool::usableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

WorkerPool::Job* WorkerPool::jobWithItems()
{
    for (auto* job : jobs)
        if (job->hasItems())
            return job;
    return nullptr;
}

void WorkerPool::runOne(Job& job, size_t lane, std::unique_lock<std::mutex>& lock)
{
    const size_t item = job.next++;
    ++job.active;
    lock.unlock();
    std::exception_ptr error;
    try
    {
        (*job.body)(item, lane);
    }
    catch (...)
    {
        error = std::current_exception();
    }
    lock.lock();
    --job.active;
    if (error != nullptr && job.error == nullptr)
        job.error = error;
    if (job.active == 0 && !job.hasItems())
        job.finished.notify_all();
}

void WorkerPool::workerLoop(size_t lane)
{
    std::unique_lock<std::mutex> lock(mutex);
    for (;;)
    {
        Job* job = nullptr;
        workAvailable.wait(lock, [&] { return stopping || (job = jobWithItems()) != nullptr; });
        if (stopping)
            return;
        runOne(*job, lane, lock);
    }
}

void WorkerPool::run(size_t count, const std::function<void(size_t, size_t)>& body)
{
    if (count == 0)
        return;

    Job job;
    job.count = count;
    job.body = &body;

    std::unique_lock<std::mutex> lock(mutex);
    jobs.push_back(&job);
    workAvailable.notify_all();
    while (job.hasItems())
        runOne(job, 0, lock);

    // Nothing may still be running an item once the job goes out of scope.
    jobs.remove(&job);
    job.finished.wait(lock, [&] { return job.active == 0; });
    lock.unlock();
    if (job.error != nullptr)
        std::rethrow_exception(job.error);
}

} // namespace clop
