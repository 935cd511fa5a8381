/*
 * Shrinks an audio layer to a fixed number of peak values by splitting its frames into nearly
 * equal, gapless ranges.
 */
#include "audio/render/RenderOverview.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace clop
{

void computeOverview(const juce::AudioBuffer<float>& layer, Overview& overview)
{
    overview.fill(0.0f);
    if (layer.hasBeenCleared())
        return;

    const std::int64_t frames = layer.getNumSamples();
    const int channels = layer.getNumChannels();
    for (int column = 0; column < overviewColumns; ++column)
    {
        // 64-bit products: 14.4 million frames times 1400 overflow 32 bits.
        const auto begin = static_cast<int>(column * frames / overviewColumns);
        // This equals the next column's begin, so no frame is missed. Short layers leave some
        // ranges empty: with 700 frames, column 0 covers none and stays 0, column 1 covers frame
        // 0.
        const auto end = static_cast<int>((column + 1) * frames / overviewColumns);
        float peak = 0.0f;
        for (int channel = 0; channel < channels; ++channel)
        {
            const float* data = layer.getReadPointer(channel);
            for (int i = begin; i < end; ++i)
                peak = std::max(peak, std::abs(data[i]));
        }
        overview[static_cast<size_t>(column)] = peak;
    }
}

} // namespace clop
