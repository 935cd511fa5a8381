#pragma once

#include "model/ParameterSet.h"

namespace clop
{

// A fresh seed from the process-wide system generator, never negative.
int newSeed();

// Every member at its default, the values at the table defaults and a fresh seed.
ParameterSet makeDefaultParameterSet();

} // namespace clop
