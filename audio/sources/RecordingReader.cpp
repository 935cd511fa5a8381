#include "audio/sources/RecordingReader.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

namespace clop
{
namespace
{
// A format chunk is 16 to 40 bytes in practice; anything much larger is not one.
constexpr std::uint32_t maximumFormatChunkBytes = 4096;
// Walking chunk headers is cheap, but a file of empty chunks must not keep it busy.
constexpr int maximumChunks = 100000;

// A stream made of pieces: bytes of its own and stretches of another stream, read in order.
class SplicedStream : public juce::InputStream
{
public:
    explicit SplicedStream(std::unique_ptr<juce::InputStream> sourceStream) : source(std::move(sourceStream))
    {
    }

    void addBytes(const void* data, size_t size)
    {
        pieces.push_back({total, (juce::int64)size, -1, juce::MemoryBlock(data, size)});
        total += (juce::int64)size;
    }
    void addStretch(juce::int64 offset, juce::int64 size)
    {
        pieces.push_back({total, size, offset, {}});
        total += size;
    }

    juce::int64 getTotalLength() override { return total; }
    bool isExhausted() override { return position >= total; }
    juce::int64 getPosition() override { return position; }
    bool setPosition(juce::int64 newPosition) override
    {
        position = juce::jlimit<juce::int64>(0, total, newPosition);
        return true;
    }

    int read(void* destination, int bytes) override
    {
        auto* out = static_cast<char*>(destination);
        int done = 0;
        while (done < bytes && position < total)
        {
            const auto& piece = pieceAt(position);
            const auto within = position - piece.start;
            const int count = (int)std::min<juce::int64>(bytes - done, piece.size - within);
            if (piece.sourceOffset < 0)
                std::memcpy(out + done, static_cast<const char*>(piece.bytes.getData()) + within,
                            (size_t)count);
            else
            {
                if (!source->setPosition(piece.sourceOffset + within))
                    break;
                const int got = source->read(out + done, count);
                if (got <= 0)
                    break;
                position += got;
                done += got;
                if (got < count)
                    break;
                continue;
            }
            position += count;
            done += count;
        }
        return done;
    }

private:
    struct Piece
    {
        juce::int64 start, size, sourceOffset; // sourceOffset < 0: the bytes are held here
        juce::MemoryBlock bytes;
    };

    const Piece& pieceAt(juce::int64 at) const
    {
        for (const auto& piece : pieces)
            if (at < piece.start + piece.size)
                return piece;
        return pieces.back();
    }

    std::unique_ptr<juce::InputStream> source;
    std::vector<Piece> pieces;
    juce::int64 total = 0, position = 0;
};

std::uint32_t littleEndian32(const unsigned char* p)
{
    return (std::uint32_t)p[0] | ((std::uint32_t)p[1] << 8) | ((std::uint32_t)p[2] << 16) |
           ((std::uint32_t)p[3] << 24);
}

std::uint64_t littleEndian64(const unsigned char* p)
{
    return littleEndian32(p) | ((std::uint64_t)littleEndian32(p + 4) << 32);
}

std::uint32_t bigEndian32(const unsigned char* p)
{
    return ((std::uint32_t)p[0] << 24) | ((std::uint32_t)p[1] << 16) | ((std::uint32_t)p[2] << 8) |
           (std::uint32_t)p[3];
}

void putLittleEndian32(unsigned char* p, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = (unsigned char)(value >> (8 * i));
}

void putBigEndian32(unsigned char* p, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = (unsigned char)(value >> (24 - 8 * i));
}

bool readAt(juce::InputStream& in, juce::int64 at, void* into, int bytes)
{
    return in.setPosition(at) && in.read(into, bytes) == bytes;
}

struct Chunks
{
    std::optional<juce::MemoryBlock> format; // the format chunk's body (fmt or COMM)
    juce::int64 dataOffset = -1, dataSize = 0;
};

// Walks the chunks after a 12-byte header, keeping the format chunk's body and where the audio data lies.
// `data` names the audio chunk; `bigEndian` sizes are AIFF's. RF64 keeps its 64-bit data size in ds64.
Chunks walkChunks(juce::InputStream& in, const char* formatId, const char* dataId, bool bigEndian, bool rf64)
{
    Chunks found;
    const auto end = in.getTotalLength();
    std::optional<std::uint64_t> ds64DataSize;
    juce::int64 at = 12;
    for (int n = 0; n < maximumChunks && at + 8 <= end; ++n)
    {
        unsigned char header[8];
        if (!readAt(in, at, header, 8))
            break;
        const auto size = bigEndian ? bigEndian32(header + 4) : littleEndian32(header + 4);
        const auto body = at + 8;
        const auto available = end - body;
        if (std::memcmp(header, formatId, 4) == 0 && !found.format)
        {
            if (size < 16 || size > maximumFormatChunkBytes || size > available)
                return {};
            juce::MemoryBlock block(size);
            if (!readAt(in, body, block.getData(), (int)size))
                return {};
            found.format = std::move(block);
        }
        else if (rf64 && std::memcmp(header, "ds64", 4) == 0 && size >= 24 && available >= 24)
        {
            unsigned char sizes[24];
            if (readAt(in, body, sizes, 24))
                ds64DataSize = littleEndian64(sizes + 8);
        }
        else if (std::memcmp(header, dataId, 4) == 0 && found.dataOffset < 0)
        {
            std::uint64_t claimed = size;
            if (rf64 && size == 0xffffffffu && ds64DataSize)
                claimed = *ds64DataSize;
            found.dataOffset = body;
            found.dataSize = (juce::int64)std::min<std::uint64_t>(claimed, (std::uint64_t)available);
            if (found.format || claimed >= (std::uint64_t)available)
                break;
            at = body + found.dataSize + (found.dataSize & 1);
            continue;
        }
        // Every other chunk is stepped over by its size; one claiming more than is left ends the walk.
        if (size >= (std::uint64_t)available)
            break;
        at = body + (juce::int64)size + (juce::int64)(size & 1);
    }
    return found;
}

// A container of the format chunk and the data found in the stream, nothing else: its header and those two
// chunk headers are written anew, the format chunk copied and the data read in place.
struct ContainerTags
{
    const char* container; // "RIFF" or "FORM"
    const char* type;      // "WAVE", "AIFF" or "AIFC"
    const char* formatId;
    const char* dataId;
    bool bigEndian;
};

std::unique_ptr<juce::InputStream> plainContainer(std::unique_ptr<juce::InputStream> in, const Chunks& chunks,
                                                  const ContainerTags& tags)
{
    const auto put32 = tags.bigEndian ? putBigEndian32 : putLittleEndian32;
    const auto formatSize = (std::uint32_t)chunks.format->getSize();
    const auto dataSize = (std::uint32_t)chunks.dataSize;
    const std::uint32_t formatPad = formatSize & 1, dataPad = dataSize & 1;

    std::vector<unsigned char> head(12 + 8 + formatSize + formatPad + 8);
    std::memcpy(head.data(), tags.container, 4);
    put32(head.data() + 4, 4 + 8 + formatSize + formatPad + 8 + dataSize + dataPad);
    std::memcpy(head.data() + 8, tags.type, 4);
    std::memcpy(head.data() + 12, tags.formatId, 4);
    put32(head.data() + 16, formatSize);
    std::memcpy(head.data() + 20, chunks.format->getData(), formatSize);
    auto* dataHeader = head.data() + 20 + formatSize + formatPad;
    std::memcpy(dataHeader, tags.dataId, 4);
    put32(dataHeader + 4, dataSize);

    auto spliced = std::make_unique<SplicedStream>(std::move(in));
    spliced->addBytes(head.data(), head.size());
    spliced->addStretch(chunks.dataOffset, dataSize);
    if (dataPad != 0)
        spliced->addBytes("", 1);
    return spliced;
}

// The stream as a plain WAV file of its format chunk and its data, nothing else.
std::unique_ptr<juce::InputStream> plainWav(std::unique_ptr<juce::InputStream> in, bool rf64)
{
    const auto chunks = walkChunks(*in, "fmt ", "data", false, rf64);
    if (!chunks.format || chunks.dataOffset < 0 || chunks.dataSize > 0x7fff0000)
        return nullptr;
    return plainContainer(std::move(in), chunks, {"RIFF", "WAVE", "fmt ", "data", false});
}

// The stream as a plain AIFF or AIFC file of its COMM chunk and its sound data, nothing else.
std::unique_ptr<juce::InputStream> plainAiff(std::unique_ptr<juce::InputStream> in, const char* type)
{
    const auto chunks = walkChunks(*in, "COMM", "SSND", true, false);
    // The sound data chunk starts with its offset and block size.
    if (!chunks.format || chunks.dataOffset < 0 || chunks.dataSize < 8 || chunks.dataSize > 0x7fff0000)
        return nullptr;
    return plainContainer(std::move(in), chunks, {"FORM", type, "COMM", "SSND", true});
}

bool isWav(const juce::AudioFormat& format)
{
    return format.getFormatName() == "WAV file";
}

bool isAiff(const juce::AudioFormat& format)
{
    return format.getFormatName() == "AIFF file";
}

std::unique_ptr<juce::AudioFormatReader> openWith(juce::AudioFormatManager& formats,
                                                  std::unique_ptr<juce::InputStream> stream,
                                                  const std::function<bool(juce::AudioFormat&)>& allowed)
{
    bool wavAllowed = false, aiffAllowed = false;
    for (auto* format : formats)
    {
        wavAllowed = wavAllowed || (isWav(*format) && allowed(*format));
        aiffAllowed = aiffAllowed || (isAiff(*format) && allowed(*format));
    }
    if (stream == nullptr || stream->getTotalLength() < 0)
        return nullptr;
    unsigned char header[12] = {};
    const bool haveHeader = readAt(*stream, 0, header, 12);
    stream->setPosition(0);

    const auto is = [&header](int at, const char* id) { return std::memcmp(header + at, id, 4) == 0; };
    if (wavAllowed && haveHeader && (is(0, "RIFF") || is(0, "RF64")) && is(8, "WAVE"))
    {
        auto plain = plainWav(std::move(stream), is(0, "RF64"));
        if (plain == nullptr)
            return nullptr;
        return std::unique_ptr<juce::AudioFormatReader>(
            juce::WavAudioFormat().createReaderFor(plain.release(), true));
    }
    if (aiffAllowed && haveHeader && is(0, "FORM") && (is(8, "AIFF") || is(8, "AIFC")))
    {
        auto plain = plainAiff(std::move(stream), is(8, "AIFF") ? "AIFF" : "AIFC");
        if (plain == nullptr)
            return nullptr;
        return std::unique_ptr<juce::AudioFormatReader>(
            juce::AiffAudioFormat().createReaderFor(plain.release(), true));
    }

    // Any other kind of stream: the registered formats that parse no RIFF or AIFF metadata of theirs.
    for (auto* format : formats)
    {
        if (isWav(*format) || isAiff(*format) || !allowed(*format))
            continue;
        stream->setPosition(0);
        if (auto* reader = format->createReaderFor(stream.get(), false))
        {
            stream.release(); // the reader owns it now
            return std::unique_ptr<juce::AudioFormatReader>(reader);
        }
    }
    return nullptr;
}
} // namespace

std::unique_ptr<juce::AudioFormatReader> openRecordingReader(juce::AudioFormatManager& formats,
                                                             std::unique_ptr<juce::InputStream> stream)
{
    return openWith(formats, std::move(stream), [](juce::AudioFormat&) { return true; });
}

std::unique_ptr<juce::AudioFormatReader> openRecordingReader(juce::AudioFormatManager& formats,
                                                             const juce::File& file)
{
    return openWith(formats, file.createInputStream(),
                    [&file](juce::AudioFormat& format) { return format.canHandleFile(file); });
}

} // namespace clop
