#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace clop::delivery
{

// The files one clip of a run would write (audio, saddle file, label files, plan JSON), as full paths
// spelled the same way for every clip, and how a message names the clip ("line 3, variation 2").
struct PlannedFiles
{
    juce::String clip;
    juce::StringArray files;
    juce::StringArray shown{}; // how a message names each file, when `files` are keys rather than paths
};

// A run in which two clips, or one clip twice, would write the same file is refused before anything is
// written: the message names the file and both clips. Nullopt when every file is written once.
std::optional<juce::String> nameCollision(const std::vector<PlannedFiles>& run);

} // namespace clop::delivery
