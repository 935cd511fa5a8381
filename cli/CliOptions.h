#pragma once

#include "delivery/OptionNames.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <utility>
#include <vector>

namespace clop::cli
{

// Everything given on the command line, before any of it is applied.
struct CliOptions
{
    bool help = false;
    bool list = false;

    juce::String preset; // a .clopwright file to start from
    std::optional<int> gait, surface, character, mode, format, seed;
    std::vector<std::pair<juce::String, double>> settings; // --set key=value, in order
    std::vector<std::pair<juce::String, bool>> flags;      // --loop, --no-saddle, ... in order
    juce::StringArray recordings;                          // --add
    bool split = false;

    juce::String out; // folder or file name; empty: the current folder
    int variations = 1;
    juce::String planJson;   // --plan-json FILE
    juce::String savePreset; // --save-preset FILE

    bool markers = false;           // --markers: cue points in WAV files and label files beside the audio
    int jobs = 0;                   // --jobs N: workers for --variations; 0 means one per core
    std::optional<double> loudness; // --loudness LUFS
    double truePeak = -1.0;         // --true-peak DBTP, the ceiling for --loudness
    bool limit = false;             // --limit: reach --loudness under the ceiling with the limiter

    juce::String name;      // --name TEMPLATE for the written files; empty: the Export button's names
    bool noClobber = false; // --no-clobber: replace no existing file
    bool loopPoints = false; // --loop-points: a smpl loop in loop-mode WAV files
    bool bext = false;       // --bext: a Broadcast Wave bext chunk in WAV files

    juce::String batch;           // --batch FILE: a manifest, one clip per line
    juce::String shard;           // --shard I/N, as given (checked with the manifest)

    juce::String scene;           // --scene FILE: render a scene of riders instead of a clip
    juce::StringArray clipOptions; // the options given that set up a clip, which a scene file sets itself
};

// Parses the arguments (without the program name). Returns the error text for a usage error.
std::optional<juce::String> parseOptions(const juce::StringArray& args, CliOptions& options);

// A path argument taken literally, relative to the current folder; "-" is standard output.
juce::File pathArgument(const juce::String& text);

// Index lookups by name (case, spaces, "-" and "_" ignored) or by number, and the format names: the
// delivery layer's, which manifests use too.
using delivery::characterIndex;
using delivery::formatIndex;
using delivery::formatName;
using delivery::gaitIndex;
using delivery::modeIndex;
using delivery::surfaceIndex;

juce::String helpText();
juce::String listText();

} // namespace clop::cli
