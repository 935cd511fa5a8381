#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace clop
{

// File names are bytes, not text: a name the user gives may hold bytes that are not UTF-8. Such a byte is
// carried in a juce::String as the code point U+DC00 + byte (U+DC80 ... U+DCFF, which no valid text holds),
// so that names can be split and joined as text and still reach the same bytes on disk.

// The text of a native path: valid UTF-8 as it is, every other byte as its stand-in.
juce::String textOfNativePath(const std::string& bytes);

// The native bytes of a path held as text: stand-ins back to their bytes, the rest as UTF-8.
std::string nativePathOf(const juce::String& text);
std::string nativePathOf(const juce::File& file);

// The framework's checks, on the native bytes: whether something exists at the path (links followed),
// whether it is a folder, and creating a folder with every missing parent.
bool existsNatively(const juce::File& file);
bool isFolderNatively(const juce::File& file);
bool createFoldersNatively(const juce::File& folder);

} // namespace clop
