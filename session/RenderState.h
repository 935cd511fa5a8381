#pragma once

#include "audio/render/RenderJob.h"
#include "audio/render/RenderOverview.h"
#include "model/Render.h"

#include <juce_core/juce_core.h>

#include <atomic>

namespace clop
{

// The session's render state that a hand-back touches.
struct RenderState
{
    RenderPtr currentRender;
    std::atomic<int> renderGeneration{0}; // bumped on the message thread whenever the render goes stale
    bool renderInProgress = false;
    juce::String status;
    Overview hoofOverview{};
    Overview saddleOverview{};
};

// The status line after a failed render: "Render error: " (or the Polish prefix) and the job's error text.
juce::String renderErrorStatus(const juce::String& error, bool polishInterface);

// The hand-back on the message thread (the caller has already checked that the window or session still
// exists). Clears the in-progress flag, drops a stale or cancelled result, otherwise installs the render or
// the error text and recomputes the overviews. Returns true when the outcome was installed, so the caller
// refreshes its controls.
bool deliverRender(RenderState& state, const RenderOutcome& outcome, bool polishInterface);

} // namespace clop
