#pragma once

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
};

// Parses the arguments (without the program name). Returns the error text for a usage error.
std::optional<juce::String> parseOptions(const juce::StringArray& args, CliOptions& options);

// A path argument taken literally, relative to the current folder; "-" is standard output.
juce::File pathArgument(const juce::String& text);

// Index lookups by name (case, spaces, "-" and "_" ignored) or by number; nullopt when unknown.
std::optional<int> gaitIndex(const juce::String& text);
std::optional<int> surfaceIndex(const juce::String& text); // "none" gives -1
std::optional<int> characterIndex(const juce::String& text);
std::optional<int> modeIndex(const juce::String& text);
std::optional<int> formatIndex(const juce::String& text);

// The name the command line uses for an export format ("wav-48k-24", ..., "mp3-128").
juce::String formatName(int format);

juce::String helpText();
juce::String listText();

} // namespace clop::cli
