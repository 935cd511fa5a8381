#pragma once

#include <cstddef>
#include <juce_graphics/juce_graphics.h>

// The program's embedded pictures, drawn by tools/artgen from the sources in assets/.
namespace clop
{

struct PngData
{
    const unsigned char* data = nullptr;
    std::size_t size = 0;
};

inline constexpr int gaitCount = 4;
inline constexpr int appIconSizes[] = {16, 24, 32, 48, 64, 128, 256};

// The horse silhouette of one gait (0 walk, 1 trot, 2 canter, 3 gallop), 239 px high; only its alpha
// channel carries the picture. A null image for any other index.
juce::Image gaitSilhouette(int gait);
PngData gaitSilhouettePng(int gait);

// The 154 x 107 engraving of a horse's head shown in the header.
juce::Image headerPicture();
PngData headerPicturePng();

// The application icon at one of appIconSizes; a null image (empty data) for any other size.
juce::Image appIcon(int size);
PngData appIconPng(int size);

} // namespace clop
