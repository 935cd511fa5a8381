#include "audio/output/PlainFileStream.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

namespace clop
{
namespace
{
constexpr size_t bufferBytes = 1 << 18;
}

PlainFileStream::PlainFileStream(const juce::File& file)
{
    handle = std::fopen(file.getFullPathName().toRawUTF8(), "wbe");
    if (handle != nullptr)
    {
        buffer.malloc(bufferBytes);
        // Must come before any other operation on the handle. The buffer has to outlive the
        // handle, which holds because the destructor body closes the file before the members are
        // destroyed.
        std::setvbuf(handle, buffer.get(), _IOFBF, bufferBytes);
    }
}

PlainFileStream::~PlainFileStream()
{
    if (handle != nullptr)
        std::fclose(handle);
}

bool PlainFileStream::flushedWhole()
{
    if (handle == nullptr)
        return false;
    flush();
    struct stat info
    {
    };
    // The size is compared with the current position, so the stream must stand at the end of the
    // file when this is asked.
    const auto position = ::ftello(handle);
    return !failed && position >= 0 && fstat(fileno(handle), &info) == 0 && info.st_size == position;
}

void PlainFileStream::startWriteback()
{
#if JUCE_LINUX
    // Only a hint: a pipe or a device refuses it, and nothing depends on it.
    if (handle != nullptr && !failed)
        sync_file_range(fileno(handle), 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

void PlainFileStream::flush()
{
    if (handle != nullptr && std::fflush(handle) != 0)
        failed = true;
}

juce::int64 PlainFileStream::getPosition()
{
    return handle != nullptr ? static_cast<juce::int64>(::ftello(handle)) : -1;
}

bool PlainFileStream::setPosition(juce::int64 position)
{
    if (handle == nullptr || ::fseeko(handle, static_cast<off_t>(position), SEEK_SET) != 0)
    {
        failed = true;
        return false;
    }
    return true;
}

bool PlainFileStream::write(const void* data, size_t bytes)
{
    if (handle == nullptr || failed)
        return false;
    if (bytes > 0 && std::fwrite(data, 1, bytes, handle) != bytes)
        failed = true;
    return !failed;
}

} // namespace clop
