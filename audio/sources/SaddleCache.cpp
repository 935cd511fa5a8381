#include "audio/sources/SaddleCache.h"

#include "audio/sources/InterruptCleanup.h"
#include "audio/sources/TemporaryFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <typeinfo>
#include <unistd.h>

namespace clop
{
namespace
{

constexpr char magic[8] = {'C', 'L', 'O', 'P', 'S', 'D', 'L', 'C'};
constexpr std::uint32_t layoutVersion = 3;
// Every channel starts on this boundary, so that a recording can be played from the mapped file itself.
constexpr std::uint64_t channelAlignment = 64;

// Bytes from offset to the next boundary. The outer modulo turns a full 64 into 0 for aligned
// offsets: 70 gives 58, 128 gives 0.
std::uint64_t paddingAt(std::uint64_t offset)
{
    return (channelAlignment - offset % channelAlignment) % channelAlignment;
}

// A fast 64-bit hash over a byte stream, four independent lanes of 64-bit words (xxHash-style rounds). Any
// change of one word changes the result, which is all a checksum against torn or flipped files needs.
class Hasher
{
public:
    // How the input is cut into calls does not affect the result. Adding 10 and then 30 bytes
    // completes one 32-byte block with 22 of the 30 and leaves 8 pending, just as a single call
    // with 40 would.
    void add(const void* data, size_t size)
    {
        const auto* bytes = static_cast<const unsigned char*>(data);
        total += size;
        if (pending > 0)
        {
            const size_t take = std::min(size, sizeof(block) - pending);
            std::memcpy(block + pending, bytes, take);
            pending += take;
            bytes += take;
            size -= take;
            if (pending < sizeof(block))
                return;
            round(block);
            pending = 0;
        }
        for (; size >= sizeof(block); bytes += sizeof(block), size -= sizeof(block))
            round(bytes);
        // Nothing is pending at this point and size is below one block, so the copy fits and
        // overwrites no unhashed bytes.
        std::memcpy(block, bytes, size);
        pending = size;
    }

    // Hashes the object's raw bytes in native byte order, so T must be a plain type without
    // padding.
    template <typename T> void addValue(const T& value) { add(&value, sizeof(value)); }

    // Works on a copy of the state, so adding may continue afterwards. It folds in the total
    // length, the four lanes and the pending tail, then the shifts and multiplications spread the
    // high bits into the low ones.
    std::uint64_t finish() const
    {
        std::uint64_t h = total * prime5;
        for (auto lane : lanes)
            h = (rotl(h, 27) ^ (lane * prime2)) * prime1 + prime4;
        for (size_t i = 0; i < pending; ++i)
            h = rotl(h ^ (block[i] * prime5), 11) * prime1;
        h ^= h >> 33;
        h *= prime2;
        h ^= h >> 29;
        h *= prime3;
        h ^= h >> 32;
        return h;
    }

private:
    static constexpr std::uint64_t prime1 = 0x9E3779B185EBCA87ull, prime2 = 0xC2B2AE3D27D4EB4Full,
                                   prime3 = 0x165667B19E3779F9ull, prime4 = 0x85EBCA77C2B2AE63ull,
                                   prime5 = 0x27D4EB2F165667C5ull;

    // r must lie between 1 and 63, because shifting a 64-bit value by 64 is undefined.
    static std::uint64_t rotl(std::uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

    void round(const unsigned char* bytes)
    {
        for (int l = 0; l < 4; ++l)
        {
            std::uint64_t word;
            // Copied rather than cast, because the input may start at an unaligned address.
            std::memcpy(&word, bytes + 8 * l, 8);
            lanes[l] = rotl(lanes[l] + word * prime2, 31) * prime1;
        }
    }

    std::uint64_t lanes[4] = {prime1 + prime2, prime2, 0, 0 - prime1};
    unsigned char block[32] = {};
    size_t pending = 0;
    std::uint64_t total = 0;
};

std::mutex folderLock;
// A default File means that no override is set.
juce::File folderOverride;

// A temporary a killed writer left is removed once it is this old; a younger one may be another writer's.
constexpr long staleTemporarySeconds = 3600;
// Magic, layout, reserved, key and the file's own size.
constexpr std::uint64_t headerBytes = 8 + 4 + 4 + 8 + 8;
// Two recordings of two channels of 120 s at 384 kHz, with room for names and slices: no cache is larger.
constexpr std::uint64_t largestCacheBytes = 2ull * 2 * 120 * 384000 * sizeof(float) + (64ull << 20);

// A read-only mapping of a whole file, unmapped when the last recording that plays from it goes.
struct Mapping
{
    const void* data = nullptr;
    size_t size = 0;
    ~Mapping()
    {
        if (data != nullptr)
            munmap(const_cast<void*>(data), size);
    }
};

// Maps the cache file if it is a regular file whose size is what its header says. Opened without blocking
// (a FIFO or a device at its name must not hang a render), and checked on the open file itself.
std::shared_ptr<Mapping> mapCacheFile(const juce::File& file)
{
    const int fd = open(file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    std::shared_ptr<Mapping> mapping;
    struct stat info = {};
    unsigned char header[headerBytes];
    std::uint64_t declared = 0;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && (std::uint64_t)info.st_size > headerBytes &&
        (std::uint64_t)info.st_size <= largestCacheBytes &&
        pread(fd, header, sizeof header, 0) == (ssize_t)sizeof header)
    {
        std::memcpy(&declared, header + headerBytes - 8, 8);
        if (declared == (std::uint64_t)info.st_size)
        {
            void* data = mmap(nullptr, (size_t)info.st_size, PROT_READ, MAP_PRIVATE, fd, 0);
            if (data != MAP_FAILED)
            {
                mapping = std::make_shared<Mapping>();
                mapping->data = data;
                mapping->size = (size_t)info.st_size;
            }
        }
    }
    close(fd);
    return mapping;
}

// Walks the mapped file: every byte taken is fed to the checksum, and nothing is read past the end.
struct Cursor
{
    const unsigned char* data = nullptr;
    std::uint64_t size = 0;
    // Never exceeds size. It is also the offset from the file's start, from which the padding is
    // worked out.
    std::uint64_t used = 0;
    Hasher hasher;

    const unsigned char* take(std::uint64_t bytes)
    {
        // Written as a subtraction because used + bytes could wrap around for a huge count from a
        // damaged file.
        if (bytes > size - used)
            return nullptr;
        const auto* at = data + used;
        used += bytes;
        hasher.add(at, static_cast<size_t>(bytes));
        return at;
    }

    template <typename T> bool read(T& value)
    {
        // Copied out because fields are not aligned: a name of odd length shifts everything up to
        // the next padding.
        const auto* at = take(sizeof(value));
        if (at != nullptr)
            std::memcpy(&value, at, sizeof(value));
        return at != nullptr;
    }
};

struct Writer
{
    juce::OutputStream& out;
    Hasher hasher;

    // Offset from the file's first byte. pad() depends on it, so everything before the last
    // channel has to go through write().
    std::uint64_t written = 0;

    bool write(const void* data, size_t size)
    {
        hasher.add(data, size);
        written += size;
        return out.write(data, size);
    }

    bool pad()
    {
        static constexpr char zeros[channelAlignment] = {};
        return write(zeros, static_cast<size_t>(paddingAt(written)));
    }

    template <typename T> bool writeValue(const T& value) { return write(&value, sizeof(value)); }
};

} // namespace

std::uint64_t saddleCacheKey(std::span<const std::byte> generalBytes, std::span<const std::byte> walkBytes,
                             const juce::AudioFormatManager& formats)
{
    Hasher hasher;
    hasher.addValue(layoutVersion);
    hasher.addValue(saddleDecoderVersion);
    // Another decoder behind the same extension may decode the same bytes differently.
    for (auto* format : formats)
    {
        // Dereferencing gives the type of the actual format object, not of the base class. The
        // order of registration counts as well.
        const auto& type = typeid(*format);
        const char* name = type.name();
        // Including the terminating zero keeps neighbouring names apart: "ab", "c" and "a", "bc"
        // hash different bytes.
        hasher.add(name, std::strlen(name) + 1);
    }
    for (const auto bytes : {generalBytes, walkBytes})
    {
        // The length goes first, so moving bytes from the end of one recording to the start of the
        // other changes the hashed data.
        hasher.addValue(static_cast<std::uint64_t>(bytes.size()));
        hasher.add(bytes.data(), bytes.size());
    }
    return hasher.finish();
}

juce::File saddleCacheFolder()
{
    {
        const std::lock_guard<std::mutex> lock(folderLock);
        if (folderOverride != juce::File())
            return folderOverride;
    }
    // Only an absolute XDG_CACHE_HOME counts.
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg != nullptr && juce::File::isAbsolutePath(xdg))
        return juce::File(juce::String::fromUTF8(xdg)).getChildFile("Clopwright");
    return juce::File::getSpecialLocation(juce::File::userHomeDirectory)
        .getChildFile(".cache")
        .getChildFile("Clopwright");
}

// Affects later lookups only; passing a default File restores the normal location.
void setSaddleCacheFolder(const juce::File& folder)
{
    const std::lock_guard<std::mutex> lock(folderLock);
    folderOverride = folder;
}

juce::File saddleCacheFile()
{
    return saddleCacheFolder().getChildFile("saddle.cache");
}

std::optional<SaddleBankContents> readSaddleCache(const juce::File& file, std::uint64_t key,
                                                  const std::array<juce::String, 2>& names)
{
    // The recordings are played from the mapped file itself: reading 25 MB into fresh memory cost more than
    // everything else a short saddle clip does. The file is only ever replaced by a rename, never rewritten
    // in place, so the mapped pages stay what was checked.
    const auto mapping = mapCacheFile(file);
    if (mapping == nullptr)
        return std::nullopt;
    Cursor in{static_cast<const unsigned char*>(mapping->data), mapping->size, 0, {}};

    char fileMagic[8];
    std::uint32_t fileLayout = 0, reserved = 0;
    std::uint64_t fileKey = 0, fileSize = 0;
    if (!in.read(fileMagic) || !in.read(fileLayout) || !in.read(reserved) || !in.read(fileKey) ||
        !in.read(fileSize))
        return std::nullopt;
    if (std::memcmp(fileMagic, magic, sizeof(magic)) != 0 || fileLayout != layoutVersion || fileKey != key)
        return std::nullopt;

    SaddleBankContents contents;
    std::array<std::array<const unsigned char*, 2>, 2> audio{};
    for (size_t r = 0; r < 2; ++r)
    {
        std::uint32_t nameBytes = 0, channels = 0;
        double sampleRate = 0.0;
        std::uint64_t frames = 0, sliceCount = 0;
        if (!in.read(nameBytes))
            return std::nullopt;
        const auto* name = in.take(nameBytes);
        if (name == nullptr || juce::String::fromUTF8(reinterpret_cast<const char*>(name),
                                                      static_cast<int>(nameBytes)) != names[r])
            return std::nullopt;
        if (!in.read(channels) || !in.read(sampleRate) || !in.read(frames) || !in.read(sliceCount))
            return std::nullopt;
        // Every count is checked before it sizes anything, so a damaged one can ask for no absurd memory.
        if (channels < 1 || channels > 2 || !(sampleRate >= 1000.0 && sampleRate <= 384000.0) || frames < 1 ||
            static_cast<double>(frames) > 120.0 * sampleRate || sliceCount < 1 ||
            sliceCount > (in.size - in.used) / sizeof(double))
            return std::nullopt;

        std::vector<double> slices(static_cast<size_t>(sliceCount));
        const auto* sliceBytes = in.take(sliceCount * sizeof(double));
        if (sliceBytes == nullptr)
            return std::nullopt;
        std::memcpy(slices.data(), sliceBytes, slices.size() * sizeof(double));
        for (size_t k = 0; k < slices.size(); ++k)
            if (!std::isfinite(slices[k]) || (k > 0 && slices[k] < slices[k - 1]))
                return std::nullopt;

        for (std::uint32_t c = 0; c < channels; ++c)
            if (in.take(paddingAt(in.used)) == nullptr ||
                (audio[r][c] = in.take(frames * sizeof(float))) == nullptr)
                return std::nullopt;

        auto sample = std::make_shared<Sample>();
        sample->name = names[r];
        sample->sampleRate = sampleRate;
        sample->builtIn = true;
        float* channelData[2] = {};
        for (std::uint32_t c = 0; c < channels; ++c)
            channelData[c] = reinterpret_cast<float*>(const_cast<unsigned char*>(audio[r][c]));
        sample->audio.setDataToReferTo(channelData, static_cast<int>(channels), static_cast<int>(frames));
        sample->storage = mapping;

        contents.slices[r] = std::move(slices);
        contents.recordings[r] = std::move(sample);
    }

    // The checksum covers every byte before it and is the file's last.
    std::uint64_t checksum = 0;
    if (in.size - in.used != sizeof(checksum))
        return std::nullopt;
    std::memcpy(&checksum, in.data + in.used, sizeof(checksum));
    if (checksum != in.hasher.finish())
        return std::nullopt;
    return contents;
}

void removeStaleSaddleCacheTemporaries(const juce::File& folder)
{
    // Earlier builds named theirs after the cache file: ".saddle.cache.<time>-<hex>.tmp".
    removeStaleTemporaries(folder.getFullPathName().toStdString(), staleTemporarySeconds,
                           [](const std::string& name)
                           { return name.starts_with(".saddle.cache.") && name.ends_with(".tmp"); });
}

bool writeSaddleCache(const juce::File& file, std::uint64_t key, const SaddleBankContents& contents)
{
    for (const auto& recording : contents.recordings)
        if (recording == nullptr)
            return false;

    const auto folder = file.getParentDirectory();
    if (!folder.createDirectory())
        return false;

    // Where the file system allows, the file has no name until it is complete, so a writer stopped at any
    // moment leaves nothing; otherwise its hidden name is removed by the interrupt clean-up.
    TemporaryFile temporary;
    if (!temporary.create(folder.getFullPathName().toStdString()))
        return false;

    std::uint64_t total = headerBytes;
    for (size_t r = 0; r < 2; ++r)
    {
        const auto& sample = *contents.recordings[r];
        total +=
            4 + sample.name.toStdString().size() + 4 + 8 + 8 + 8 + contents.slices[r].size() * sizeof(double);
        for (int c = 0; c < sample.audio.getNumChannels(); ++c)
            total += paddingAt(total) + (std::uint64_t)sample.audio.getNumSamples() * sizeof(float);
    }
    total += sizeof(std::uint64_t); // the checksum

    bool written = false;
    {
        juce::FileOutputStream out(juce::File(juce::String(temporary.reopenPath())));
        if (out.openedOk())
        {
            Writer writer{out, {}, 0};
            bool ok = writer.write(magic, sizeof(magic)) && writer.writeValue(layoutVersion) &&
                      writer.writeValue(std::uint32_t{0}) && writer.writeValue(key) &&
                      writer.writeValue(total);
            for (size_t r = 0; r < 2 && ok; ++r)
            {
                const auto& sample = *contents.recordings[r];
                const auto& slices = contents.slices[r];
                const auto name = sample.name.toStdString();
                const auto channels = static_cast<std::uint32_t>(sample.audio.getNumChannels());
                const auto frames = static_cast<std::uint64_t>(sample.audio.getNumSamples());
                ok = writer.writeValue(static_cast<std::uint32_t>(name.size())) &&
                     writer.write(name.data(), name.size()) && writer.writeValue(channels) &&
                     writer.writeValue(sample.sampleRate) && writer.writeValue(frames) &&
                     writer.writeValue(static_cast<std::uint64_t>(slices.size())) &&
                     writer.write(slices.data(), slices.size() * sizeof(double));
                for (int c = 0; c < static_cast<int>(channels) && ok; ++c)
                    ok = writer.pad() && writer.write(sample.audio.getReadPointer(c), frames * sizeof(float));
            }
            const auto checksum = writer.hasher.finish();
            ok = ok && out.write(&checksum, sizeof(checksum));
            out.flush();
            written = ok && out.getStatus().wasOk() && writer.written + sizeof(checksum) == total;
        }
    }
    struct stat info = {};
    written = written && fstat(temporary.descriptor(), &info) == 0 && (std::uint64_t)info.st_size == total &&
              fchmod(temporary.descriptor(), 0644) == 0;
    if (!written)
        return false;

    const InterruptsBlocked blocked;
    if (!InterruptCleanup::enterCommit())
        return false;
    const auto named = temporary.giveName();
    bool placed = !named.empty() && rename(named.c_str(), file.getFullPathName().toRawUTF8()) == 0;
    if (placed)
        temporary.releaseName();
    temporary.discard();
    InterruptCleanup::leaveCommit();
    return placed;
}

} // namespace clop
