/*
 * Splits one section's key list into separate keys, answering an out-of-range index with an empty
 * list.
 */
#include "settings/ParameterLists.h"

namespace clop
{

juce::StringArray sectionKeys(int section)
{
    if (section < 0 || section >= static_cast<int>(sectionKeyLists.size()))
        return {};
    return juce::StringArray::fromTokens(sectionKeyLists[static_cast<std::size_t>(section)], " ", {});
}

} // namespace clop
