#pragma once

#include "planner/PlanResult.h"
#include "planner/PlanTree.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

namespace clop
{

// One planner run on a thread of its own, begun before its input is known: the fresh runtime is made and
// the script evaluated at once, so that this overlaps what the caller does meanwhile, such as loading the
// samples the input describes. finish() hands over the input and returns what runPlanner would: the plan
// without its text.
// The runtime is made, used and destroyed on that one thread, and nothing of it outlives the run.
class PlannerRun
{
public:
    explicit PlannerRun(const juce::String& script);
    // An unfinished run is abandoned; waits for the thread either way.
    ~PlannerRun();

    PlannerRun(const PlannerRun&) = delete;
    PlannerRun& operator=(const PlannerRun&) = delete;

    // Calls plan(input) on the run's thread and checks the result; callable once. Throws as
    // runPlannerScript throws.
    PlanResult finish(const juce::var& planInput);

private:
    void work(juce::String script);

    std::mutex mutex;
    std::condition_variable changed;
    std::optional<juce::var> input; // set by finish()
    bool abandoned = false;
    bool done = false;
    PlanValue value; // the result
    std::exception_ptr error;
    std::thread thread; // last: started once everything it uses exists
};

} // namespace clop
