#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <ctime>
#include <optional>

namespace clop
{

// What a Broadcast Wave `bext` chunk says about a clip. Text is written as ASCII (anything else becomes
// '?'), cut to the field's length: description 256, originator and its reference 32 characters.
struct BroadcastInfo
{
    juce::String description;
    juce::String originator;
    juce::String originatorReference;
    juce::String originationDate;    // "yyyy-mm-dd"
    juce::String originationTime;    // "hh:mm:ss"
    std::uint64_t timeReference = 0; // the clip's first frame, in frames since midnight
};

// The chunk (version 1, no UMID, no coding history): 8 header bytes and 602 of fields. Meant to follow the
// data chunk, as the cue chunks do, so readers that skip it see the same audio.
juce::MemoryBlock broadcastChunk(const BroadcastInfo& info);

// The description a clip carries: "trot, gravel, Heavy horse, seed 40".
juce::String broadcastDescription(const juce::String& gait, const juce::String& surface,
                                  const juce::String& character, std::int64_t seed);

// The originator: "Clopwright" and the program's version.
juce::String broadcastOriginator(const juce::String& version);

// When a clip was made, in UTC so that machines in different time zones write the same bytes.
struct OriginationStamp
{
    juce::String date; // "yyyy-mm-dd"
    juce::String time; // "hh:mm:ss"
};

// The stamp for `sourceDateEpoch` (the SOURCE_DATE_EPOCH variable: whole seconds since 1970, digits only)
// when it is given and not empty, else for `now`. Nullopt when the variable is set but is not such a number,
// or names a moment the date field cannot hold (after 9999): a reproducible run must not quietly fall back to
// now.
std::optional<OriginationStamp> originationStamp(const char* sourceDateEpoch, std::time_t now);

// The same for this process: SOURCE_DATE_EPOCH from the environment and the current time.
std::optional<OriginationStamp> originationStampNow();

} // namespace clop
