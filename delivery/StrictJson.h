#pragma once

#include <juce_core/juce_core.h>

namespace clop::delivery
{

// Exactly one JSON text (RFC 8259) into a var, by the presets' strict reader, with a member named twice
// refused: a hand-typed line must not pass as something else. On failure the Result says where ("column
// 17: expected ',' or '}'", with "line 2, " before it past the first line) and `out` is void.
juce::Result parseStrictJson(const juce::String& text, juce::var& out);

} // namespace clop::delivery
