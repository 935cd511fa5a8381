#pragma once

extern "C"
{
#include <quickjs.h>
}

#include <juce_core/juce_core.h>

#include <optional>

namespace clop
{

// parsePlanText(plainJsonText(value)), value for value and type for type, built straight from the engine's
// values without the text between: on a long plan the text is megabytes, and writing and reading it back
// was most of what the host spends after the script. Returns nothing, and leaves no pending exception,
// wherever the text route would leave the plain form (anything plainJsonText refuses, or text that
// parsePlanText hands to the framework's parser); the caller then takes that route.
std::optional<juce::var> plainJsonValue(JSContext* context, JSValueConst value);

} // namespace clop
