/*
 * Splits one planner run between a worker thread and its owner, who meet at one mutex and
 * condition variable. The worker evaluates the script, then sleeps until finish() stores the input
 * or the destructor sets the abandoned flag. It stores the value and any exception under the lock
 * together with the done flag, and finish() then rethrows or converts them.
 */
#include "planner/PlannerRun.h"

#include "model/FreeMemory.h"
#include "planner/PlannerRuntime.h"

#include <stdexcept>

namespace clop
{

PlannerRun::PlannerRun(const juce::String& script) : thread([this, script] { work(script); }) {}

PlannerRun::~PlannerRun()
{
    {
        const std::lock_guard lock(mutex);
        abandoned = true;
    }
    changed.notify_all();
    thread.join();
}

void PlannerRun::work(juce::String script)
{
    std::optional<PlannerRuntime> runtime;
    std::exception_ptr failure;
    try
    {
        runtime.emplace(script);
    }
    catch (...)
    {
        // Held until the input arrives, because an exception leaving a thread's function would end
        // the process; finish() rethrows it to the caller.
        failure = std::current_exception();
    }
    script = juce::String();

    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return input.has_value() || abandoned; });
    if (!input)
        return; // the runtime goes with this thread's stack
    const auto planInput = std::move(*input);
    lock.unlock();

    PlanValue result;
    try
    {
        if (failure)
            std::rethrow_exception(failure);
        result = runtime->callPlanValue(planInput);
    }
    catch (...)
    {
        failure = std::current_exception();
    }
    // This thread's allocator arena held the engine's memory; unless it is given back here it stays beside
    // the parsed plan while the caller renders it.
    runtime.reset();
    releaseFreeMemory();

    lock.lock();
    value = std::move(result);
    error = failure;
    done = true;
    lock.unlock();
    changed.notify_all();
}

PlanResult PlannerRun::finish(const juce::var& planInput)
{
    std::unique_lock lock(mutex);
    // The input is never cleared, so its presence marks the one permitted call.
    if (input.has_value())
        throw std::logic_error("PlannerRun::finish called twice");
    input = planInput;
    lock.unlock();
    changed.notify_all();

    lock.lock();
    changed.wait(lock, [this] { return done; });
    if (error)
        std::rethrow_exception(error);
    return planFromValue(std::move(value));
}

} // namespace clop
