/*
 * Delays, starts and takes in background renders. scheduleRender only marks a render as due; tick,
 * called repeatedly, starts the job, and deliverRender takes its outcome and fills the peak lists.
 * The generation number ties an outcome to the settings it was made from, so a late one can be
 * told apart.
 */
#include "session/Session.h"

#include "settings/Texts.h"

namespace clop
{

void Session::scheduleRender()
{
    render.renderGeneration.fetch_add(1);
    player.stop();
    preview = -1;
    render.currentRender.reset();
    hoofPeakList.clear();
    saddlePeakList.clear();
    dragged.clear();
    render.status.clear();
    pending = !sampleList.empty();
    // Each call moves the deadline, so quick changes share one render: changes at 1000 and 1050 ms
    // start a job at the first tick from 1140 ms on.
    dueMs = clock() + 90;
}

ViewUpdate Session::tick()
{
    // One job runs at a time. A change made meanwhile keeps pending set, and its render waits
    // until renderInProgress is false.
    if (pending && !render.renderInProgress && clock() >= dueMs)
    {
        pending = false;
        render.renderInProgress = true;
        // A new flag for each job, so cancelling an earlier one cannot stop this one. The job's
        // shared pointer keeps the flag alive while it runs; the bank is held by reference and
        // must outlive the job.
        jobCancel = std::make_shared<std::atomic<bool>>(false);
        // The job owns copies: the list shares the Sample objects, the settings are a small value.
        runJob([settings = parameters, samples = sampleList, &bank = bank,
                generation = render.renderGeneration.load(), cancel = jobCancel]
               { return runRenderJob(settings, samples, bank, generation, cancel.get()); });
    }

    if (preview >= 0 && !player.isPlaying())
    {
        preview = -1;
        return ViewUpdate::repaint;
    }
    return ViewUpdate::none;
}

ViewUpdate Session::deliverRender(const RenderOutcome& outcome)
{
    if (!clop::deliverRender(render, outcome, polishInterface))
        return ViewUpdate::repaint; // stale: only the status line can change
    if (render.currentRender != nullptr)
    {
        hoofPeakList.assign(render.hoofOverview.begin(), render.hoofOverview.end());
        saddlePeakList.assign(render.saddleOverview.begin(), render.saddleOverview.end());
    }
    else
    {
        hoofPeakList.clear();
        saddlePeakList.clear();
    }
    return ViewUpdate::refresh;
}

// Only raises the flag and does not wait for the job to end.
void Session::cancelRender()
{
    if (jobCancel != nullptr)
        jobCancel->store(true);
}

juce::String Session::statusLine() const
{
    // Checked first, so a stored status stays hidden while a render is due or running.
    if (pending || render.renderInProgress)
        return texts::rendering.text(polishInterface);
    if (render.status.isNotEmpty())
        return render.status;
    if (sampleList.empty())
        return texts::nothingToRender.text(polishInterface);
    return {};
}

} // namespace clop
