#include "audio/output/LoopPointChunk.h"

#include <limits>

namespace clop
{

juce::MemoryBlock loopPointChunk(std::int64_t frames, int sampleRate)
{
    juce::MemoryOutputStream out;
    if (frames < 1 || frames - 1 > std::numeric_limits<juce::uint32>::max() || sampleRate <= 0)
        return out.getMemoryBlock();

    const auto word = [&out](juce::uint32 value) { out.writeInt((int)value); }; // little-endian
    out.write("smpl", 4);
    word(36 + 24); // the header and one loop, no sampler data
    word(0);       // manufacturer: none
    word(0);       // product
    word((juce::uint32)((1000000000 + sampleRate / 2) / sampleRate)); // sample period, ns
    word(60);                         // unity note: middle C, played as recorded
    word(0);                          // pitch fraction
    word(0);                          // SMPTE format: none
    word(0);                          // SMPTE offset
    word(1);                          // loops
    word(0);                          // sampler data bytes
    word(0);                          // the loop's identifier
    word(0);                          // type: forward
    word(0);                          // start frame
    word((juce::uint32)(frames - 1)); // end frame, the last one played
    word(0);                          // fraction
    word(0);                          // play count: endless
    return out.getMemoryBlock();
}

} // namespace clop
