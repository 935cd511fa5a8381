#pragma once

#include <juce_core/juce_core.h>

namespace clop
{

// One planned hoof contact, as the render stages read it.
struct Hit
{
    double time = 0.0;
    int sampleIndex = 0;
    double gain = 0.0;
    double rate = 1.0;
    double pan = 0.0;
    double filterFreq = 22000.0;
    double transient = 0.0;
    double body = 0.0;
    double massRatio = 1.0;
    double preserveTexture = 0.0; // absent in clean mode, read as 0
    bool clean = false;
    // "walk", "trot", "canter" or "gallop": the gait of the cycle the hit belongs to; inside a gait blend the
    // one whose weight is larger at the hit's time. Empty when the plan names none.
    juce::String gait;
};

// One planned slice of a saddle recording.
struct SaddleEvent
{
    double time = 0.0;
    juce::String gait;
    int sliceIndex = 0;
    double rate = 1.0;
    double gain = 0.0;
    double pan = 0.0;
    double duration = 0.0;

    bool isWalk() const { return gait == "walk"; }
};

} // namespace clop
