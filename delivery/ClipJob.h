#pragma once

#include "audio/sources/SoundBank.h"
#include "delivery/ClipDelivery.h"
#include "delivery/ClipRequest.h"
#include "model/ParameterSet.h"
#include "model/Sample.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace clop::delivery
{

// The settings and the sample list one clip is rendered from.
struct ClipSource
{
    ParameterSet settings;
    SampleList samples;
};

// A manifest line's clip over the run's: its surface, character, gait, mode, dials, flags, seed and format
// in that order (the command line's), each as the window's control would set it. A new surface brings its
// built-in samples and keeps the run's own recordings. Nullopt when the bank cannot give the surface's
// samples.
std::optional<ClipSource> applyRequest(const ClipRequest& request, const ClipSource& run, const SoundBank& bank);

// The run's delivery options with what a manifest line sets of its own.
DeliveryOptions requestOptions(const ClipRequest& request, const DeliveryOptions& run);

// Where the files of a run go. `file` is a single target given by name (--out FILE); otherwise the files
// are named in `folder`, by `nameTemplate` when there is one, else by the Export button's names.
struct OutputPlace
{
    juce::File folder;
    std::optional<juce::File> file;
    bool writtenDirectly = false; // `file` is a FIFO, a device or standard output: its name is kept
};

// The main file of the `variation`th (from 1) of `variations` clips rendered from `settings`. A template
// gives the base name (which the caller has checked), the format gives the extension; a file given by
// name with several variations gets -<seed> before its extension.
juce::File clipTarget(const OutputPlace& place, const juce::String& nameTemplate, const ParameterSet& settings,
                      int variation, int variations);

// The seed of variation n (from 0): consecutive, wrapping within the 31-bit range.
int variationSeed(int firstSeed, int n);

// One clip of a run, ready to render: what it is made from, where it goes, how it is delivered, and how a
// message names it.
struct ClipJob
{
    ClipSource source;
    juce::File target;
    DeliveryOptions options;
    juce::String label; // "seed 40", "line 3, variation 2"
    int group = 0;      // the manifest line (or 0 for the command line's own clips): its clips share a plan JSON
};

// Every file a job writes: its audio (and saddle file), and label files with markers.
juce::Array<juce::File> jobFiles(const ClipJob& job);

} // namespace clop::delivery
