#include "audio/output/NativePath.h"

#include <cerrno>
#include <cstdint>
#include <sys/stat.h>

namespace clop
{
namespace
{
constexpr juce::juce_wchar standInBase = 0xdc00;

// The length of a valid UTF-8 sequence at p (1 to 4), or 0: overlong forms, surrogates and code points past
// U+10FFFF are not valid.
size_t validSequence(const unsigned char* p, size_t left)
{
    const auto c = p[0];
    if (c < 0x80)
        return 1;
    const auto continuation = [&](size_t i) { return i < left && (p[i] & 0xc0) == 0x80; };
    if (c >= 0xc2 && c <= 0xdf)
        return continuation(1) ? 2 : 0;
    if (c >= 0xe0 && c <= 0xef)
    {
        if (!continuation(1) || !continuation(2))
            return 0;
        if ((c == 0xe0 && p[1] < 0xa0) || (c == 0xed && p[1] >= 0xa0))
            return 0;
        return 3;
    }
    if (c >= 0xf0 && c <= 0xf4)
    {
        if (!continuation(1) || !continuation(2) || !continuation(3))
            return 0;
        if ((c == 0xf0 && p[1] < 0x90) || (c == 0xf4 && p[1] >= 0x90))
            return 0;
        return 4;
    }
    return 0;
}

void appendUtf8(std::string& out, juce::juce_wchar code)
{
    const auto c = (std::uint32_t)code;
    if (c < 0x80)
        out += (char)c;
    else if (c < 0x800)
    {
        out += (char)(0xc0 | (c >> 6));
        out += (char)(0x80 | (c & 0x3f));
    }
    else if (c < 0x10000)
    {
        out += (char)(0xe0 | (c >> 12));
        out += (char)(0x80 | ((c >> 6) & 0x3f));
        out += (char)(0x80 | (c & 0x3f));
    }
    else
    {
        out += (char)(0xf0 | (c >> 18));
        out += (char)(0x80 | ((c >> 12) & 0x3f));
        out += (char)(0x80 | ((c >> 6) & 0x3f));
        out += (char)(0x80 | (c & 0x3f));
    }
}
} // namespace

juce::String textOfNativePath(const std::string& bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    // Plain UTF-8, the usual case, needs no stand-ins.
    bool valid = true;
    for (size_t i = 0; i < bytes.size() && valid;)
    {
        const auto length = validSequence(p + i, bytes.size() - i);
        valid = length > 0;
        i += length;
    }
    if (valid)
        return juce::String::fromUTF8(bytes.data(), (int)bytes.size());

    std::string text;
    for (size_t i = 0; i < bytes.size();)
    {
        const auto length = validSequence(p + i, bytes.size() - i);
        if (length > 0)
        {
            text.append(bytes, i, length);
            i += length;
        }
        else
            appendUtf8(text, standInBase + p[i++]);
    }
    return juce::String(juce::CharPointer_UTF8(text.c_str()));
}

std::string nativePathOf(const juce::String& text)
{
    std::string bytes;
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c >= standInBase + 0x80 && c <= standInBase + 0xff)
            bytes += (char)(c - standInBase);
        else
            appendUtf8(bytes, c);
    }
    return bytes;
}

std::string nativePathOf(const juce::File& file)
{
    return nativePathOf(file.getFullPathName());
}

bool existsNatively(const juce::File& file)
{
    struct stat info = {};
    return stat(nativePathOf(file).c_str(), &info) == 0;
}

bool isFolderNatively(const juce::File& file)
{
    struct stat info = {};
    return stat(nativePathOf(file).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool createFoldersNatively(const juce::File& folder)
{
    if (isFolderNatively(folder))
        return true;
    const auto parent = folder.getParentDirectory();
    if (parent != folder && !createFoldersNatively(parent))
        return false;
    return mkdir(nativePathOf(folder).c_str(), 0777) == 0 || (errno == EEXIST && isFolderNatively(folder));
}

} // namespace clop
