/*
 * Builds the starting ParameterSet from the parameter table and draws its random seed.
 */
#include "settings/ParameterDefaults.h"

#include "settings/ParameterTable.h"

namespace clop
{

int newSeed()
{
    // Clearing the sign bit maps -1 to 2147483647, for example.
    return juce::Random::getSystemRandom().nextInt() & 0x7fffffff;
}

ParameterSet makeDefaultParameterSet()
{
    ParameterSet set;
    for (const auto& [key, spec] : parameterTable())
        set.values[key] = spec.defaultValue;
    set.seed = newSeed();
    return set;
}

} // namespace clop
