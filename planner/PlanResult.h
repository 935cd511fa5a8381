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

// juce::JSON::parse(text), value for value (the same member order, and ints, 64-bit ints and doubles
// exactly where it has them), read directly for text as the host writes it: the generic parser spends
// most of its time on a plan's hundreds of thousands of numbers and member names. Any other text (white
// space, escapes, non-ASCII, anything malformed) goes to juce::JSON::parse itself.
juce::var parsePlanText(const juce::String& text);

// The number that parsePlanText reads from `text`, one number as the plan's writer writes it; false when
// parsePlanText would hand the text that holds it to juce::JSON::parse instead.
bool readPlanNumber(const std::string& text, juce::var& out);

// The plan of a parsed result, with no text. Throws std::runtime_error("Empty schedule") when it has no
// hits, or no list of them.
PlanResult planFromJson(juce::var json);

// The plan that the script's JSON text describes, keeping the text and the parsed value. Throws
// std::runtime_error("Empty schedule") when it has no hits, or no list of them.
PlanResult planFromText(juce::String text);

} // namespace clop
