#pragma once

#include "settings/ParameterOps.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace clop::delivery
{

// The selections by the names a delivery request uses, or by index as a number (case, spaces, "-" and "_"
// ignored; the English texts are accepted too). Nullopt when unknown.
std::optional<int> gaitIndex(const juce::String& text);
std::optional<int> surfaceIndex(const juce::String& text);   // "none" gives -1
std::optional<int> characterIndex(const juce::String& text); // the ten presets, not Custom; "Heavy" too
std::optional<int> modeIndex(const juce::String& text);
std::optional<int> formatIndex(const juce::String& text);
// A clip flag by its option name ("loop", "saddle", "separate", "start", "stop", "left", "normalize").
std::optional<ParameterFlag> flagNamed(const juce::String& name);

// The name of an export format ("wav-48k-24", ..., "mp3-128"), of a surface ("none" for -1) and the English
// name of a character ("Heavy horse"); indexes outside their lists are clamped.
juce::String formatName(int format);
juce::String surfaceName(int surface);
juce::String characterName(int character);

} // namespace clop::delivery
