#pragma once

#include "delivery/ClipRequest.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace clop::delivery
{

// One of N machines' part of a batch: the clips whose index modulo `count` is `index`. Together the N
// parts are the whole batch, each clip in exactly one, and a clip renders the same bytes in any of them.
struct Shard
{
    int index = 0;
    int count = 1;
};

// "I/N" with 0 <= I < N <= 9999, plain digits; nullopt for anything else.
std::optional<Shard> parseShard(const juce::String& text);

std::vector<ClipRequest> clipsOfShard(const std::vector<ClipRequest>& clips, Shard shard);

} // namespace clop::delivery
