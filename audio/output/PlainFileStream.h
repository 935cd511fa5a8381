#pragma once

#include <juce_core/juce_core.h>

#include <cstdio>

namespace clop
{

// A buffered file output stream that, unlike JUCE's, does not ask the disk to sync on every flush: the file
// is staged and synced once by its owner before it replaces anything. Opening truncates the file.
class PlainFileStream : public juce::OutputStream
{
public:
    explicit PlainFileStream(const juce::File& file);
    ~PlainFileStream() override;

    bool openedOk() const { return handle != nullptr; }

    // Flushes and tells whether every byte written so far reached the file: a write that the disk took only
    // part of (a full disk) is caught here too.
    bool flushedWhole();

    // Asks the system to start writing what has reached the file so far to the disk, without waiting: the
    // owner's sync before the file replaces anything then has little left to wait for. Bytes still in this
    // stream's buffer are not included.
    void startWriteback();

    void flush() override;
    juce::int64 getPosition() override;
    bool setPosition(juce::int64 position) override;
    bool write(const void* data, size_t bytes) override;

private:
    std::FILE* handle = nullptr;
    bool failed = false;
    juce::HeapBlock<char> buffer;
};

} // namespace clop
