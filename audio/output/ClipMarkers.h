#pragma once

#include "audio/render/RenderClip.h"
#include "model/ParameterSet.h"
#include "model/Render.h"
#include "model/Sample.h"
#include "planner/PlanResult.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace clop
{

// One labelled point (length 0) or region of a written clip, in frames of that clip.
struct Marker
{
    std::int64_t frame = 0;
    std::int64_t length = 0;
    juce::String label;
};

// The markers of one render: a point per hoof hit at the frame where its sample's onset sounds, labelled
// with the hoof and the gait ("LF canter"), and a region per saddle movement over the frames it plays
// ("saddle walk"). Every marker lies inside the file: in a loop a region that runs past the end is split
// into the part at the end and the part that wraps to the start, both labelled; otherwise it is cut at the
// end. A layer that the render left silent (muted, soloed away, or the saddle layer off) has no
// markers. Both lists are in frame order.
struct ClipMarkers
{
    std::vector<Marker> hoof;
    std::vector<Marker> saddle;
};

ClipMarkers clipMarkers(const PlanResult& plan, const ParameterSet& settings, const SampleList& samples,
                        const SaddleRecordings& saddleRecordings, const SaddleSlices& saddleSlices,
                        const Render& render);

// The two lists as one, in frame order (a file that holds both layers).
std::vector<Marker> mergedMarkers(const ClipMarkers& markers);

} // namespace clop
