#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <string>

namespace clop
{

// Everything the user sets about one clip. A plain value: the render job works on a copy.
struct ParameterSet
{
    std::map<std::string, double> values; // exactly the 27 keys of the parameter table, in key order
    int gait = 0;                         // index into gaitNames()
    int terrain = -1;                     // index into surfaceNames(); -1 means no surface chosen
    int character = 1;                    // index into the character list; 10 is Custom
    int mode = 0;                         // index into transitionModeNames()
    int format = 0;                       // index into the export-format list
    int seed = 0;                         // 0 ... 2^31 - 1
    bool loop = false;
    bool saddle = false;
    bool separate = false;
    bool left = false;
    bool start = false;
    bool stop = false;
    bool normalize = false;
    bool hm = false;
    bool sm = false;
    bool hs = false;
    bool ss = false;

    // Keyed lookup; a missing key throws std::out_of_range (the render reports its text).
    double value(const std::string& key) const { return values.at(key); }
};

} // namespace clop
