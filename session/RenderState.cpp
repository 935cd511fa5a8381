/*
 * Turns a finished render job's outcome into session state, either a new current render with fresh
 * overviews or an error text for the status line.
 */
#include "session/RenderState.h"

#include "settings/Texts.h"

namespace clop
{

juce::String renderErrorStatus(const juce::String& error, bool polishInterface)
{
    return texts::renderErrorPrefix.text(polishInterface) + error;
}

bool deliverRender(RenderState& state, const RenderOutcome& outcome, bool polishInterface)
{
    // Stale results still free the worker for the render that is pending.
    state.renderInProgress = false;
    // The generation moves on when a render goes stale, so an outcome stamped 4 is dropped once
    // the counter reads 5, leaving render, status and overviews untouched.
    if (outcome.cancelled || outcome.generation != state.renderGeneration.load())
        return false;

    state.currentRender = outcome.render;
    if (state.currentRender == nullptr)
        state.status = renderErrorStatus(outcome.error, polishInterface);

    if (state.currentRender != nullptr)
    {
        computeOverview(state.currentRender->hoofLayer, state.hoofOverview);
        computeOverview(state.currentRender->saddleLayer, state.saddleOverview);
    }
    return true;
}

} // namespace clop
