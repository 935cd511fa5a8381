#pragma once

#include <juce_core/juce_core.h>

namespace clop::delivery
{

// Parses exactly one JSON text (RFC 8259) into a var: objects as DynamicObjects (a member named twice is
// refused), arrays, strings, numbers (whole numbers without a fraction or exponent as 64-bit integers when
// they fit, others as doubles, a number too large for a double refused), true, false, null. Nothing but
// white space may follow the value. The framework's own reader accepts more than JSON (trailing text,
// among others), which would let a mistyped line pass as something else. On failure the Result says where
// ("column 17: expected ',' or '}'") and `out` is void.
juce::Result parseStrictJson(const juce::String& text, juce::var& out);

} // namespace clop::delivery
