#include "ui/controls/Fonts.h"

namespace clop
{

// The interface was designed around Georgia and Segoe UI; on systems without them these free faces come
// closest in proportion and weight (installed by tools/setup.sh).
juce::String serifTypefaceName()
{
    return "Noto Serif";
}

juce::String sansTypefaceName()
{
    return "Open Sans";
}

juce::Font serifFont(float height, int styleFlags)
{
    return juce::Font(serifTypefaceName(), height, styleFlags);
}

juce::Font sansFont(float height, int styleFlags)
{
    return juce::Font(sansTypefaceName(), height, styleFlags);
}

} // namespace clop
