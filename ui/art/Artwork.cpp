/*
 * Finds embedded PNG bytes by their position in one table and decodes them on request. The Png
 * functions return a view of the bytes; the image functions decode that view anew on each call, an
 * empty one giving a null image.
 */
#include "ui/art/Artwork.h"

namespace clop
{
namespace artdata
{
// Written by clopwright_artgen (tools/artgen) into the build tree.
struct Blob
{
    const unsigned char* data;
    std::size_t size;
};
extern const Blob pictures[];
extern const std::size_t pictureCount;
} // namespace artdata

namespace
{

// The order clopwright_artgen writes them in.
constexpr int headerIndex = gaitCount;
// Gaits take 0 to 3, the header 4 and icons 5 onwards, so size 48, fourth in appIconSizes, is
// picture 8.
constexpr int firstIconIndex = gaitCount + 1;

PngData picture(int index)
{
    if (index < 0 || (std::size_t)index >= artdata::pictureCount)
        return {};
    return {artdata::pictures[index].data, artdata::pictures[index].size};
}

juce::Image decode(const PngData& png)
{
    if (png.data == nullptr)
        return {};
    return juce::ImageFileFormat::loadFrom(png.data, png.size);
}

int iconIndex(int size)
{
    for (int i = 0; i < (int)std::size(appIconSizes); ++i)
        if (appIconSizes[i] == size)
            return firstIconIndex + i;
    return -1;
}

} // namespace

PngData gaitSilhouettePng(int gait)
{
    // Index 4 would pass picture's own range check and return the header, hence the test against
    // gaitCount.
    return gait >= 0 && gait < gaitCount ? picture(gait) : PngData{};
}

juce::Image gaitSilhouette(int gait)
{
    return decode(gaitSilhouettePng(gait));
}

PngData headerPicturePng()
{
    return picture(headerIndex);
}

juce::Image headerPicture()
{
    return decode(headerPicturePng());
}

PngData appIconPng(int size)
{
    const int index = iconIndex(size);
    return index < 0 ? PngData{} : picture(index);
}

juce::Image appIcon(int size)
{
    return decode(appIconPng(size));
}

} // namespace clop
