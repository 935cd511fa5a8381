#include "settings/ParameterDefaults.h"

#include "settings/ParameterTable.h"

namespace clop
{

int newSeed(juce::Random& generator)
{
    return generator.nextInt() & 0x7fffffff;
}

int newSeed()
{
    thread_local juce::Random generator; // seeded from the clock and a process-wide atomic
    return newSeed(generator);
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
