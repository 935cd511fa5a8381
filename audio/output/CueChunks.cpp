/*
 * Turns markers into RIFF chunks and adds such chunks to the end of a WAV. cueChunks builds the
 * bytes in memory; appendCueChunks puts them on a WAV image, while appendChunksToWavFile puts
 * bytes already built on a file. Both then rewrite the size at offset 4, since a reader that
 * trusts it would otherwise stop before the new chunks.
 */
#include "audio/output/CueChunks.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace clop
{
namespace
{

void writeTag(juce::MemoryOutputStream& out, const char* tag)
{
    out.write(tag, 4);
}

void writeSize(juce::MemoryOutputStream& out, std::size_t size)
{
    out.writeInt((int)(juce::uint32)size); // little-endian, as RIFF wants
}

// Tests the parity of the whole stream, which equals the chunk's own only because every chunk
// before it was padded too. The pad byte is not counted in the chunk's size field.
void padToEven(juce::MemoryOutputStream& out)
{
    if ((out.getDataSize() & 1) != 0)
        out.writeByte(0);
}

// Clamped rather than just cast, so a frame past 32 bits becomes 4294967295 instead of wrapping to
// an early position.
juce::uint32 frameOf(const Marker& marker)
{
    return (juce::uint32)juce::jlimit<std::int64_t>(0, std::numeric_limits<juce::uint32>::max(),
                                                    marker.frame);
}

} // namespace

juce::MemoryBlock cueChunks(const std::vector<Marker>& markers)
{
    juce::MemoryOutputStream out;
    if (markers.empty())
        return out.getMemoryBlock();

    writeTag(out, "cue ");
    // The count takes 4 bytes and each point six 4-byte fields: two markers give 4 + 48 = 52.
    writeSize(out, 4 + 24 * markers.size());
    writeSize(out, markers.size());
    for (size_t i = 0; i < markers.size(); ++i)
    {
        writeSize(out, i + 1);               // identifier
        writeSize(out, frameOf(markers[i])); // position in play order
        writeTag(out, "data");               // the chunk the point lies in
        writeSize(out, 0);                   // chunk start: no wave list
        writeSize(out, 0);                   // block start: uncompressed data
        writeSize(out, frameOf(markers[i])); // frame offset in the data chunk
    }

    // Built apart from out because the LIST header needs the finished length first.
    juce::MemoryOutputStream list;
    writeTag(list, "adtl");
    for (size_t i = 0; i < markers.size(); ++i)
    {
        const auto text = markers[i].label.toUTF8();
        const auto textBytes = std::strlen(text.getAddress()) + 1; // with its terminating zero
        writeTag(list, "labl");
        // The label "walk" takes 5 bytes with its zero, so the size says 9 and an uncounted pad
        // byte follows.
        writeSize(list, 4 + textBytes);
        writeSize(list, i + 1);
        list.write(text.getAddress(), textBytes);
        padToEven(list);
    }
    // Points are skipped but ids are not renumbered, so each entry still matches its cue point:
    // lengths 0 and 4800 give one ltxt, with id 2.
    for (size_t i = 0; i < markers.size(); ++i)
    {
        if (markers[i].length <= 0)
            continue;
        writeTag(list, "ltxt");
        writeSize(list, 20);
        writeSize(list, i + 1);
        writeSize(list, (juce::uint32)juce::jlimit<std::int64_t>(0, std::numeric_limits<juce::uint32>::max(),
                                                                 markers[i].length));
        writeTag(list, "rgn "); // purpose: a region
        list.writeInt(0);       // country and language
        list.writeInt(0);       // dialect and code page
    }

    writeTag(out, "LIST");
    writeSize(out, list.getDataSize());
    out.write(list.getData(), list.getDataSize());
    padToEven(out);
    return out.getMemoryBlock();
}

juce::Result appendCueChunks(juce::MemoryBlock& wav, const std::vector<Marker>& markers)
{
    const auto* bytes = static_cast<const char*>(wav.getData());
    if (wav.getSize() < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0)
        return juce::Result::fail("Not a RIFF WAVE file");

    const auto chunks = cueChunks(markers);
    if (chunks.getSize() == 0)
        return juce::Result::ok();

    // A RIFF file holds an even number of bytes after its header; a writer that left the last chunk odd
    // gets its pad byte here, so the appended chunks start on a word boundary.
    const std::size_t start = wav.getSize() + (wav.getSize() & 1);
    const std::size_t total = start + chunks.getSize();
    // The RIFF size leaves out its own tag and size field: 1001 bytes plus 100 of chunks start at
    // 1002, total 1102 and store 1094.
    if (total - 8 > std::numeric_limits<juce::uint32>::max())
        return juce::Result::fail("The marked file would exceed 4 GiB");

    // Zeroing the new space also supplies the pad byte.
    wav.setSize(total, true);
    wav.copyFrom(chunks.getData(), (int)start, chunks.getSize());
    const auto riffSize = juce::ByteOrder::swapIfBigEndian((juce::uint32)(total - 8));
    wav.copyFrom(&riffSize, 4, 4);
    return juce::Result::ok();
}

bool appendChunksToWavFile(const juce::File& stagedWav, const juce::MemoryBlock& chunks)
{
    const int fd = open(stagedWav.getFullPathName().toRawUTF8(), O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    char header[12] = {};
    struct stat info = {};
    bool ok = pread(fd, header, sizeof header, 0) == (ssize_t)sizeof header &&
              std::memcmp(header, "RIFF", 4) == 0 && std::memcmp(header + 8, "WAVE", 4) == 0 &&
              fstat(fd, &info) == 0;
    const auto start = (std::uint64_t)info.st_size + ((std::uint64_t)info.st_size & 1);
    const auto total = start + chunks.getSize();
    ok = ok && total - 8 <= std::numeric_limits<juce::uint32>::max();
    // pwrite may take fewer bytes than asked or be interrupted by a signal, so this goes on from
    // where it stopped.
    const auto writeAt = [fd](const void* data, size_t size, std::uint64_t offset)
    {
        const auto* bytes = static_cast<const char*>(data);
        while (size > 0)
        {
            const auto done = pwrite(fd, bytes, size, (off_t)offset);
            if (done < 0 && errno == EINTR)
                continue;
            if (done <= 0)
                return false;
            bytes += done, size -= (size_t)done, offset += (std::uint64_t)done;
        }
        return true;
    };
    const char pad = 0;
    const auto riffSize = juce::ByteOrder::swapIfBigEndian((juce::uint32)(total - 8));
    // The size goes last, so the header does not count the chunks until all their bytes are
    // written.
    ok = ok && (start == (std::uint64_t)info.st_size || writeAt(&pad, 1, (std::uint64_t)info.st_size)) &&
         writeAt(chunks.getData(), chunks.getSize(), start) && writeAt(&riffSize, 4, 4);
    // Closing can report a write error that pwrite did not.
    if (close(fd) != 0)
        ok = false;
    return ok;
}

} // namespace clop
