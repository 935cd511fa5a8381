/*
 * Runs one render and returns its clip, cancellation or error text as a value instead of letting
 * the exception out.
 */
#include "audio/render/RenderJob.h"

#include "audio/render/RenderCancel.h"
#include "audio/render/RenderClip.h"

#include <exception>

namespace clop
{

RenderOutcome runRenderJob(const ParameterSet& settings, const SampleList& samples, SoundBank& bank,
                           int generation, const std::atomic<bool>* cancel)
{
    RenderOutcome outcome;
    outcome.generation = generation;
    try
    {
        throwIfCancelled(cancel);
        if (settings.saddle)
            bank.ensureSaddleBank();
        // Planning cannot be interrupted, so a flag set during the bank call is caught before it
        // starts.
        throwIfCancelled(cancel);
        outcome.render = renderClip(settings, samples, bank, VoiceRendering::parallel, cancel);
    }
    catch (const RenderCancelled&)
    {
        // Caught ahead of its base std::exception, or a cancellation would be reported as the
        // error "cancelled".
        outcome.render.reset();
        outcome.cancelled = true;
    }
    catch (const std::exception& e)
    {
        outcome.render.reset();
        outcome.error = juce::String::fromUTF8(e.what());
    }
    return outcome;
}

} // namespace clop
