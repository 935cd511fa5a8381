/*
 * Changes the sample list: built-in samples of a surface, imported recordings, and removals. A
 * change to the list is followed by scheduleRender, which must come last because it looks at the
 * new list and clears the status line. Where the list can get shorter, the page is brought back
 * into range first. Calls that change nothing return early, so the current render and playback
 * survive them.
 */
#include "session/Session.h"

#include "audio/sources/RecordingImport.h"
#include "audio/sources/SurfaceSelection.h"
#include "session/StatusTexts.h"

namespace clop
{

ViewUpdate Session::chooseSurface(int surfaceIndex)
{
    if (surfaceIndex < 0)
        return ViewUpdate::none;
    return applySurfaceSamples(surfaceIndex,
                               selectSurfaceSamples(bank, surfaceIndex, parameters.normalize, sampleList));
}

// No value means the bank could not be read; the old surface and samples then stay in use. A list
// that is present but empty is still applied.
ViewUpdate Session::applySurfaceSamples(int surfaceIndex, std::optional<SampleList> chosen)
{
    if (!chosen)
    {
        render.status = bankUnreadableText(polishInterface);
        return ViewUpdate::repaint;
    }
    parameters.terrain = surfaceIndex;
    sampleList = std::move(*chosen);
    clampPage();
    scheduleRender();
    return ViewUpdate::refresh;
}

// Keeps the samples that are not built in, in their order: built-in A, own B, built-in C leaves
// just B. The pointers are copied, not the samples. A terrain of -1 means no surface is chosen.
ViewUpdate Session::clearSurface()
{
    SampleList own;
    for (const auto& sample : sampleList)
        if (!sample->builtIn)
            own.push_back(sample);
    parameters.terrain = -1;
    sampleList = std::move(own);
    clampPage();
    scheduleRender();
    return ViewUpdate::refresh;
}

ViewUpdate Session::addRecordings(const juce::StringArray& paths, SplitAnswer answer)
{
    // Cancelling returns before a path is read, so nothing is imported or reported.
    if (answer == SplitAnswer::cancel)
        return ViewUpdate::none;
    const auto mode = answer == SplitAnswer::split ? ImportMode::split : ImportMode::oneHitPerFile;
    return addImported(importRecordings(bank, paths, mode, parameters.normalize));
}

// Files can be partly accepted. Three samples and one skipped file give a new render, a refresh
// and the count 1; skipped files alone give a repaint and leave the render as it is; an empty
// result gives none.
ViewUpdate Session::addImported(const ImportResult& result)
{
    auto update = ViewUpdate::none;
    if (!result.samples.empty())
    {
        sampleList.insert(sampleList.end(), result.samples.begin(), result.samples.end());
        scheduleRender();
        update = ViewUpdate::refresh;
    }
    // After the schedule, which clears the status, so that the count stays visible.
    if (!result.skipped.empty())
    {
        render.status = importStatusText(result, polishInterface);
        if (update == ViewUpdate::none)
            update = ViewUpdate::repaint;
    }
    return update;
}

bool Session::wantsFileDrag(const juce::StringArray& paths)
{
    // One matching name accepts the whole drag, even among other files. Only the extension is
    // compared, ignoring case; the content is not opened.
    for (const auto& path : paths)
        if (juce::File(path).hasFileExtension("wav;aiff;aif;flac;mp3"))
            return true;
    return false;
}

SplitAnswer Session::splitAnswerFor(int buttonResult)
{
    switch (buttonResult)
    {
    case 1:
        return SplitAnswer::split;
    case 2:
        return SplitAnswer::oneHitPerFile;
    // Any other number, such as 0, counts as cancel, so nothing is imported without a clear
    // answer.
    default:
        return SplitAnswer::cancel;
    }
}

ViewUpdate Session::removeSample(int index)
{
    if (index < 0 || index >= static_cast<int>(sampleList.size()))
        return ViewUpdate::none;
    sampleList.erase(sampleList.begin() + index);
    clampPage();
    scheduleRender();
    return ViewUpdate::refresh;
}

ViewUpdate Session::removeAll()
{
    sampleList.clear();
    page = 0;
    parameters.terrain = -1;
    preview = -1;
    // With the list empty this leaves pending false, so no job starts, but it still stops the
    // player and drops the old render.
    scheduleRender();
    return ViewUpdate::refresh;
}

} // namespace clop
