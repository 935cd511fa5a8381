#pragma once

#include "model/ParameterSet.h"

#include <juce_core/juce_core.h>

namespace clop
{

// A fresh seed from the given generator, never negative.
int newSeed(juce::Random& generator);
// The same from a generator of the calling thread's own, seeded from the system: safe on any thread, and
// never the framework's shared generator, which is not.
int newSeed();

// Every member at its default, the values at the table defaults and a fresh seed.
ParameterSet makeDefaultParameterSet();

} // namespace clop
