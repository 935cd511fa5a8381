/*
 * Reads one machine's share of a batch from text and picks the clips of that share by the index
 * each clip carries.
 */
#include "delivery/BatchShard.h"

namespace clop::delivery
{

std::optional<Shard> parseShard(const juce::String& text)
{
    const auto index = text.upToFirstOccurrenceOf("/", false, false);
    const auto count = text.fromFirstOccurrenceOf("/", false, false);
    // Four digits at most keep both numbers far inside int. In "1/2/3" the count part is "2/3",
    // which fails the digit test.
    const auto plain = [](const juce::String& part)
    { return part.isNotEmpty() && part.length() <= 4 && part.containsOnly("0123456789"); };
    if (!text.containsChar('/') || !plain(index) || !plain(count))
        return std::nullopt;
    const Shard shard{index.getIntValue(), count.getIntValue()};
    if (shard.count < 1 || shard.index >= shard.count)
        return std::nullopt;
    return shard;
}

std::vector<ClipRequest> clipsOfShard(const std::vector<ClipRequest>& clips, Shard shard)
{
    std::vector<ClipRequest> part;
    // Shard 1 of 3 takes clips 1, 4 and 7. The count must not be 0, which parseShard ensures.
    for (const auto& clip : clips)
        if (clip.index % shard.count == shard.index)
            part.push_back(clip);
    return part;
}

} // namespace clop::delivery
