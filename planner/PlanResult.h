#pragma once

#include "model/PlanEvents.h"

#include <juce_core/juce_core.h>

#include <initializer_list>
#include <memory>
#include <vector>

namespace clop
{

struct PlanTree;
struct PlanValue;

struct PlanResult
{
    std::vector<Hit> hits;
    std::vector<SaddleEvent> saddle;
    double duration = 0.0;
    juce::String text; // the JSON text exactly as the script produced it

    // The parsed result, including the script's working members. A plan read straight from the engine's
    // values builds it on the first read (from any thread, once): on a long plan it is tens of megabytes
    // of objects that most renders never look at.
    const juce::var& json() const;
    void setJson(juce::var json);
    // The parsed result reduced to a "hits" list whose objects keep only the members `names` (where they
    // have them): what a reader of a few hit members needs, without the rest being built or kept.
    void keepOnlyHitMembers(std::initializer_list<juce::Identifier> names);

    class Json;

private:
    std::shared_ptr<Json> parsed;
    friend PlanResult planFromTree(std::shared_ptr<const PlanTree> tree);
};

// Reads the typed records out of a parsed result; members that are absent read as 0 / false / "".
PlanResult planResultFromJson(const juce::var& json);

// The plan of a compact plan value, with the records read from it directly and the parsed result built
// when first read. Throws std::runtime_error("Empty schedule") as planFromJson.
PlanResult planFromTree(std::shared_ptr<const PlanTree> tree);

// The plan of the value the engine handed over, in whichever form it came.
PlanResult planFromValue(PlanValue value);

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
