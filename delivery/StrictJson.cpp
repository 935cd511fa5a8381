/*
 * Runs the presets' strict reader on one text and turns its outcome into a juce::Result, clearing
 * the output first so that a failure leaves no earlier value behind.
 */
#include "delivery/StrictJson.h"

#include "presets/StrictJson.h"

namespace clop::delivery
{

juce::Result parseStrictJson(const juce::String& text, juce::var& out)
{
    out = juce::var();
    auto result = clop::parseStrictJson(text, true);
    if (result.value)
    {
        out = std::move(*result.value);
        return juce::Result::ok();
    }
    const auto where = result.line > 1 ? "line " + juce::String(result.line) + ", " : juce::String();
    return juce::Result::fail(where + "column " + juce::String(result.column) + ": " + result.error);
}

} // namespace clop::delivery
