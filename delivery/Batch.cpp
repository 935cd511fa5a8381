/*
 * Spreads indexed renders over worker threads while the calling thread hands the results over in
 * index order. Workers claim indexes from one counter, render outside the lock and record a state
 * for each; the caller waits on index 0, then 1, and so on. A single mutex guards the counter,
 * states, errors and stop flag, and the condition variable wakes the caller after a render ends. A
 * failed render or delivery raises the flag, after which workers finish what they hold and claim
 * nothing more.
 */
#include "delivery/Batch.h"

#include "audio/sources/WorkerPool.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace clop::delivery
{

int defaultJobCount()
{
    return WorkerPool::usableCores();
}

void runInOrder(int count, int jobs, const std::function<void(int)>& render,
                const std::function<void(int)>& deliver)
{
    if (count <= 0)
        return;
    // A job count of 0 or less becomes one job, and 8 jobs for 3 clips become 3.
    jobs = std::clamp(jobs, 1, count);
    if (jobs == 1)
    {
        for (int i = 0; i < count; ++i)
        {
            render(i);
            deliver(i);
        }
        return;
    }

    enum class State
    {
        waiting,
        done,
        failed
    };
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<State> states((size_t)count, State::waiting);
    std::vector<std::exception_ptr> errors((size_t)count);
    int next = 0;
    bool stop = false;

    const auto work = [&]
    {
        for (;;)
        {
            int index = 0;
            {
                std::lock_guard lock(mutex);
                if (stop || next >= count)
                    return;
                // Indexes are claimed without gaps, so each one below next has been started and
                // will get a state; the caller's wait depends on that.
                index = next++;
            }
            std::exception_ptr error;
            try
            {
                render(index);
            }
            catch (...)
            {
                // An exception that left the thread function would terminate the process, so it
                // travels to the caller as a pointer.
                error = std::current_exception();
            }
            {
                std::lock_guard lock(mutex);
                states[(size_t)index] = error ? State::failed : State::done;
                errors[(size_t)index] = error;
                if (error)
                    stop = true;
            }
            changed.notify_all();
        }
    };

    std::vector<std::thread> workers;
    workers.reserve((size_t)jobs);
    for (int j = 0; j < jobs; ++j)
        workers.emplace_back(work);

    // Delivery happens outside the lock so that the workers go on while a clip's paths are printed.
    std::exception_ptr failure;
    try
    {
        for (int i = 0; i < count; ++i)
        {
            State state;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock,
                             [&] { return states[(size_t)i] != State::waiting || (stop && i >= next); });
                state = states[(size_t)i];
                if (state == State::waiting) // never started: an earlier render failed after it was due
                    break;
                if (state == State::failed)
                {
                    failure = errors[(size_t)i];
                    break;
                }
            }
            deliver(i);
        }
    }
    catch (...)
    {
        failure = std::current_exception();
    }

    {
        // Without this, a failed delivery would leave the joins below waiting until the remaining
        // clips had been rendered.
        std::lock_guard lock(mutex);
        stop = true;
    }
    for (auto& worker : workers)
        worker.join();

    if (failure)
        std::rethrow_exception(failure);
    // A failure of a later index than every delivered one ends the batch with its own error.
    for (int i = 0; i < count; ++i)
        if (states[(size_t)i] == State::failed)
            std::rethrow_exception(errors[(size_t)i]);
}

} // namespace clop::delivery
