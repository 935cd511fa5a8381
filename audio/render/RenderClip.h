#pragma once

#include "audio/render/RenderCancel.h"
#include "audio/sources/SoundBank.h"
#include "model/ParameterSet.h"
#include "model/Render.h"
#include "model/Sample.h"
#include "planner/PlanResult.h"

#include <array>
#include <atomic>

namespace clop
{

// The two saddle recordings a render reads (0 general, 1 walk; empty while not loaded).
using SaddleRecordings = std::array<SamplePtr, 2>;

// Where the clip's time 0 lies and how long the clip is, both in seconds. Outside loop mode the lead-in moves
// every event late enough that no sample starts before the clip, and the length covers the plan's duration,
// every sample's tail and (with the saddle layer on) every saddle end + 0.1 s, plus 35 ms; in loop mode the
// lead-in is 0 and the length is exactly the plan's duration. A hit's sampleIndex outside the list throws
// std::out_of_range.
struct ClipGeometry
{
    double leadIn = 0.0;
    double length = 0.0;
};

ClipGeometry clipGeometry(const PlanResult& plan, const ParameterSet& settings, const SampleList& samples);

// How the voices of a render are played. Both give the same bytes: in parallel every voice is played into a
// buffer of its own on the shared worker pool, and the buffers are added into the layers in the plan's
// order, so every frame receives the same float additions in the same order as one voice after another.
enum class VoiceRendering
{
    parallel,
    serial
};

// Every render below takes an optional cancel flag, set from another thread to stop it early: it is checked
// after planning (the planner's run itself is not interrupted) and between the stages of the mix, and a
// set flag throws RenderCancelled. Inside the mix each voice checks it before it is played.

// Plans the clip and mixes it. Throws std::runtime_error ("Duration", planner texts, "saddle") or
// std::out_of_range (a sample or slice index outside its list, a missing settings key). The plan's parsed
// JSON and text are dropped before mixing.
RenderPtr renderClip(const ParameterSet& settings, const SampleList& samples, const SoundBank& bank,
                     VoiceRendering voices = VoiceRendering::parallel,
                     const std::atomic<bool>* cancel = nullptr);

// The same over saddle recordings held elsewhere, so a render needs no bank file.
RenderPtr renderClip(const ParameterSet& settings, const SampleList& samples,
                     const SaddleRecordings& saddleRecordings, const SaddleSlices& saddleSlices,
                     VoiceRendering voices = VoiceRendering::parallel,
                     const std::atomic<bool>* cancel = nullptr);

// Everything after planning: clip geometry, every hit and saddle event, volumes, mute and solo, the mix and
// the peak limit. Only the typed events of the plan are read.
RenderPtr mixPlan(const PlanResult& plan, const ParameterSet& settings, const SampleList& samples,
                  const SaddleRecordings& saddleRecordings, const SaddleSlices& saddleSlices,
                  VoiceRendering voices = VoiceRendering::parallel, const std::atomic<bool>* cancel = nullptr);

// Scales all three buffers by 0.98 / p when p, the largest |hoof| + |saddle| over both channels and every
// frame, exceeds 0.98. Nothing else limits or compresses.
void limitPeak(Render& render);

} // namespace clop
