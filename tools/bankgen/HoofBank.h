#pragma once

#include "Surface.h"

#include <cstdint>
#include <string>
#include <vector>

namespace bankgen
{

// One rendered hoof take, before its final length and quantisation are fixed.
struct HoofTake
{
    std::string name; // bank path
    int surface = 0;
    int number = 1; // n in "hoof_F (n).wav"
    int channels = 1;
    int bitsPerSample = 16;
    Strike strike{};
    std::vector<Signal> audio; // channels × up to 1.5 s, scaled to its final level
    int naturalFrames = 0;     // shortest length that holds the take's tail down to −66 dB of its peak
};

Strike drawStrike(int surface, int takeIndex, int takeCount);

// All 142 takes in directory order: surfaces in bank order, numbers in plain text order of the names.
std::vector<HoofTake> renderHoofTakes();

// Cuts the take to `frames`, fades its last 10 ms (already far below the tail threshold) and
// quantises it (TPDF dither for 16-bit). Returns interleaved integer samples.
std::vector<std::int32_t> finishTake(const HoofTake& take, int frames);

} // namespace bankgen
