#include "audio/output/BroadcastChunk.h"

#include <cstdlib>
#include <cstring>

namespace clop
{
namespace
{

// Writes `text` as ASCII into a field of `size` bytes, zero-filled after it.
void writeField(juce::MemoryOutputStream& out, const juce::String& text, int size)
{
    int written = 0;
    for (auto p = text.getCharPointer(); !p.isEmpty() && written < size; ++written)
    {
        const auto c = p.getAndAdvance();
        out.writeByte(c >= 0x20 && c < 0x7f ? (char)c : '?');
    }
    for (; written < size; ++written)
        out.writeByte(0);
}

// The latest moment the four-digit year of the date field can hold: 9999-12-31 23:59:59 UTC.
constexpr std::int64_t lastStampableSecond = 253402300799;

} // namespace

juce::MemoryBlock broadcastChunk(const BroadcastInfo& info)
{
    constexpr int fieldBytes = 602;
    juce::MemoryOutputStream out;
    out.write("bext", 4);
    out.writeInt(fieldBytes);
    writeField(out, info.description, 256);
    writeField(out, info.originator, 32);
    writeField(out, info.originatorReference, 32);
    writeField(out, info.originationDate, 10);
    writeField(out, info.originationTime, 8);
    out.writeInt((int)(juce::uint32)(info.timeReference & 0xffffffffu));
    out.writeInt((int)(juce::uint32)(info.timeReference >> 32));
    out.writeShort(1);                 // version 1: the UMID field is present (zero: none)
    for (int i = 0; i < 64 + 190; ++i) // UMID, then the reserved bytes
        out.writeByte(0);
    jassert(out.getDataSize() == 8 + fieldBytes);
    return out.getMemoryBlock();
}

juce::String broadcastDescription(const juce::String& gait, const juce::String& surface,
                                  const juce::String& character, std::int64_t seed)
{
    return gait + ", " + surface + ", " + character + ", seed " + juce::String(seed);
}

juce::String broadcastOriginator(const juce::String& version)
{
    return "Clopwright " + version;
}

std::optional<OriginationStamp> originationStamp(const char* sourceDateEpoch, std::time_t now)
{
    std::int64_t seconds = (std::int64_t)now;
    if (sourceDateEpoch != nullptr && *sourceDateEpoch != 0) // set but empty counts as not set
    {
        const auto length = std::strlen(sourceDateEpoch);
        if (length > 12 || std::strspn(sourceDateEpoch, "0123456789") != length)
            return std::nullopt;
        seconds = std::strtoll(sourceDateEpoch, nullptr, 10);
    }
    if (seconds < 0 || seconds > lastStampableSecond)
        return std::nullopt;

    const auto moment = (std::time_t)seconds;
    std::tm utc{};
    if (gmtime_r(&moment, &utc) == nullptr)
        return std::nullopt;
    char date[40], time[40]; // room for any int the calendar fields could hold
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday);
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", utc.tm_hour, utc.tm_min, utc.tm_sec);
    return OriginationStamp{date, time};
}

std::optional<OriginationStamp> originationStampNow()
{
    return originationStamp(std::getenv("SOURCE_DATE_EPOCH"), std::time(nullptr));
}

} // namespace clop
