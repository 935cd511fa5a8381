#pragma once

#include "planner/PlanTree.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace clop
{

// A fresh QuickJS runtime with the planner's stack and memory limits, in which a script has been evaluated
// once. It must be made, used and destroyed on one thread: its stack limit is measured from the thread that
// makes it. Nothing of it outlives the object.
class PlannerRuntime
{
public:
    // A global function of numbers installed before the script is evaluated: what measuring the script from
    // outside needs (the planner itself uses none).
    struct NativeFunction
    {
        std::string name;
        std::function<double(const std::vector<double>&)> call;
    };

    // Evaluates `script`; an exception it throws is kept and reported by callPlan. Throws
    // std::runtime_error when the engine cannot start.
    explicit PlannerRuntime(const juce::String& script, std::vector<NativeFunction> natives = {});
    ~PlannerRuntime();

    PlannerRuntime(const PlannerRuntime&) = delete;
    PlannerRuntime& operator=(const PlannerRuntime&) = delete;

    // Calls plan(input), once, and returns JSON.stringify of its value. Throws PlannerScriptError with the
    // text and place of the exception that the script's evaluation or the call ended in.
    juce::String callPlan(const juce::var& planInput);

    // Calls plan(input), once, and returns the value of parsePlanText(callPlan(input)): copied straight
    // from the engine's values into the compact form where the value allows it, else parsed from the
    // text. Throws as callPlan throws.
    PlanValue callPlanValue(const juce::var& planInput);

private:
    struct Engine;
    std::unique_ptr<Engine> engine;
};

} // namespace clop
