/*
 * Produces a render on a worker and installs it in the editor's state. runRenderJob packs either a
 * render or an error text into an outcome, stamped with the generation it was started for.
 * deliverRender compares that stamp with the state's current generation, so a result overtaken by
 * newer settings changes nothing but the in-progress flag.
 */
#include "audio/render/RenderJob.h"

#include "audio/render/RenderClip.h"
#include "settings/Texts.h"

#include <exception>

namespace clop
{

RenderOutcome runRenderJob(const ParameterSet& settings, const SampleList& samples, SoundBank& bank,
                           int generation)
{
    RenderOutcome outcome;
    outcome.generation = generation;
    try
    {
        if (settings.saddle)
            bank.ensureSaddleBank();
        outcome.render = renderClip(settings, samples, bank);
    }
    catch (const std::exception& e)
    {
        outcome.render.reset();
        outcome.error = juce::String::fromUTF8(e.what());
    }
    return outcome;
}

bool deliverRender(RenderState& state, const RenderOutcome& outcome, bool polishInterface)
{
    // Stale results still free the worker for the render that is pending.
    state.renderInProgress = false;
    if (outcome.generation != state.renderGeneration.load())
        return false;

    // A failed job installs its null render too, so the previous clip does not stay current beside
    // the error text.
    state.currentRender = outcome.render;
    if (state.currentRender == nullptr)
        state.status = texts::renderErrorPrefix.text(polishInterface) + outcome.error;

    if (state.currentRender != nullptr)
    {
        computeOverview(state.currentRender->hoofLayer, state.hoofOverview);
        computeOverview(state.currentRender->saddleLayer, state.saddleOverview);
    }
    return true;
}

} // namespace clop
