#pragma once

#include "audio/render/RenderOverview.h"
#include "audio/sources/SoundBank.h"
#include "model/ParameterSet.h"
#include "model/Render.h"
#include "model/Sample.h"

#include <atomic>

namespace clop
{

// What a finished render job hands back to the message thread.
struct RenderOutcome
{
    int generation = 0;
    RenderPtr render;   // empty when the render failed
    juce::String error; // empty on success
};

// The job body, run on the render worker with its own copies of the settings and the sample list. Loads the
// saddle recordings when the saddle layer is on (the worker is the only writer of the bank's saddle slots),
// renders, and turns any standard exception into the error text.
RenderOutcome runRenderJob(const ParameterSet& settings, const SampleList& samples, SoundBank& bank,
                           int generation);

// The editor's render state that a hand-back touches.
struct RenderState
{
    RenderPtr currentRender;
    std::atomic<int> renderGeneration{0}; // bumped on the message thread whenever the render goes stale
    bool renderInProgress = false;
    juce::String status;
    Overview hoofOverview{};
    Overview saddleOverview{};
};

// The hand-back on the message thread (the caller has already checked that the editor still exists). Clears
// the in-progress flag, drops a stale result, otherwise installs the render or the error text and recomputes
// the overviews. Returns true when the outcome was installed, so the caller refreshes its controls.
bool deliverRender(RenderState& state, const RenderOutcome& outcome, bool polishInterface);

} // namespace clop
