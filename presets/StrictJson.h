#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace clop
{

// The outcome of reading JSON text: the value, or where and why the text is not JSON.
struct StrictJsonResult
{
    std::optional<juce::var> value;
    int line = 0;       // 1-based line of the fault, when there is one
    int column = 0;     // 1-based, in characters from the start of that line
    juce::String error; // "expected a number", ...

    // "line 3: expected a number", or empty when the text was read.
    juce::String describe() const;
};

// Reads exactly one JSON value as RFC 8259 defines it, surrounded by nothing but white space: no sign but a
// leading minus, no leading zeros, no NaN or Infinity, no trailing commas, no comments, no single quotes, no
// control characters in strings. Objects become DynamicObjects (a repeated member keeps its last value),
// arrays Arrays, integers that fit int or int64 those types, other numbers doubles (out-of-range magnitudes
// become infinity or zero). Text that is not valid UTF-8 is read as 8-bit text. Nesting beyond 256 levels is
// refused.
// With `refuseRepeatedMembers`, a member named twice in one object is a fault instead ("member "a" given
// twice"): where a line is typed by hand, the second spelling silently winning hides a mistake.
StrictJsonResult parseStrictJson(const juce::String& text, bool refuseRepeatedMembers = false);

} // namespace clop
