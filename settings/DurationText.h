#pragma once

#include <juce_core/juce_core.h>

namespace clop
{

// The duration dial's text: minutes:seconds.hundredths, e.g. 8 s reads "00:08.00".
juce::String formatDuration(double seconds);

// Reads what the user typed into the duration dial. Only the part after the first ":" counts (minutes are
// ignored) and "," is read as a decimal point; unreadable text gives 0, which the dial then clamps.
double parseDuration(const juce::String& text);

} // namespace clop
