/*
 * Builds the replacement list apart from the current one, so a load that throws leaves the
 * caller's samples intact.
 */
#include "audio/sources/SurfaceSelection.h"

namespace clop
{

std::optional<SampleList> selectSurfaceSamples(const SoundBank& bank, int surfaceIndex, bool normalize,
                                               const SampleList& current)
{
    try
    {
        auto samples = bank.loadSurfaceSamples(surfaceIndex, normalize);
        // Null entries are dropped along with the built-in ones.
        for (const auto& sample : current)
            if (sample != nullptr && !sample->builtIn)
                samples.push_back(sample);
        return samples;
    }
    catch (...)
    {
        return std::nullopt;
    }
}

} // namespace clop
