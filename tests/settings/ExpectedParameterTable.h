#pragma once

// The 27 numeric settings as a user meets them, written out by hand and independent of the table in
// settings/: a typo or a changed number in the program's table must fail a test instead of being compared
// with itself. Shared by the settings tests and the window's dial test.

#include <array>

namespace clop::test
{

struct ExpectedParameter
{
    const char* key;
    double minimum, maximum, step, defaultValue;
    const char* suffix; // what the dial's text box adds after the number ("" for none)
};

// In code-point order of the keys, the order every consumer walks the table in.
inline constexpr std::array<ExpectedParameter, 27> expectedParameters{{
    {"body", 0, 200, 1, 42, ""},
    {"cycleCorrelation", 0, 100, 1, 84, ""},
    {"cycleStability", 0, 100, 1, 88, ""},
    {"dissociation", 0, 120, 1, 6, ""},
    {"duration", 2, 30, 0.01, 8, ""}, // shown as minutes:seconds.hundredths
    {"energy", 5, 220, 1, 58, ""},
    {"hoofVolume", -24, 6, 0.5, 0, " dB"},
    {"jitter", 0, 100, 1, 7, ""},
    {"mass", 100, 1500, 10, 500, ""},
    {"masterVolume", -24, 6, 0.5, 0, " dB"},
    {"motionStartTime", 3, 15, 0.5, 6, ""},
    {"motionStopTime", 3, 15, 0.5, 6, ""},
    {"panStrength", 0, 100, 1, 0, ""},
    {"pitchJitter", 0, 50, 1, 3, ""},
    {"saddleVolume", -24, 6, 0.5, -6, " dB"},
    {"sampleVariant", 0, 100, 1, 48, " %"},
    {"speed", 20, 240, 1, 100, ""},
    {"strideLength", 40, 180, 1, 100, ""},
    {"suspension", 0, 80, 1, 0, ""},
    {"tempo", 20, 220, 1, 45, " BPM"},
    {"tempoChange", -85, 85, 1, 0, ""},
    {"tempoChangeTime", 0.2, 15, 0.1, 1, ""},
    {"tempoDrift", 0, 50, 1, 5, ""},
    {"transient", 0, 200, 1, 18, ""},
    {"transitionAt", 0, 30, 0.5, 0, ""},
    {"transitionDur", 0.3, 12, 0.1, 1, ""},
    {"volJitter", 0, 100, 1, 13, ""},
}};

} // namespace clop::test
