#pragma once

#include <cstddef>

namespace clop::embedded
{

// One file of an embedded text (cmake/EmbedText.cmake): its path in the source tree, the line of the text
// on which it begins (from 1) and how many lines it has.
struct TextPart
{
    const char* path;
    int firstLine;
    int lineCount;
};

} // namespace clop::embedded
