#pragma once

#include "model/PlanEvents.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace clop
{

struct PlanResult
{
    std::vector<Hit> hits;
    std::vector<SaddleEvent> saddle;
    double duration = 0.0;
    juce::var json;    // the parsed result, including the script's working members
    juce::String text; // the JSON text exactly as the script produced it
};

// Reads the typed records out of a parsed result; members that are absent read as 0 / false / "".
PlanResult planResultFromJson(const juce::var& json);

} // namespace clop
