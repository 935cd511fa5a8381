/*
 * Saves and loads presets, exports the current render to a chosen file or for a drag, and words
 * the question asked before another file is overwritten. The file work is done by free functions;
 * the methods here turn an outcome into render.status text and return how much of the view must be
 * redrawn. A loaded preset replaces settings and samples together and then goes through
 * scheduleRender, which drops the old render and the dragged file list.
 */
#include "session/Session.h"

#include "audio/output/Export.h"
#include "presets/PresetFile.h"
#include "session/StatusTexts.h"
#include "settings/ExportFormats.h"
#include "settings/Texts.h"

#include <algorithm>

namespace clop
{

namespace
{

// An empty result means there is nothing to ask: the target is the very file that was chosen, or
// it does not exist yet. With "take" chosen, "take.wav" as the target and that file on disk, the
// question names "take.wav".
juce::String replaceQuestion(const juce::File& chosen, const juce::File& target, bool polish)
{
    if (target == chosen || !target.existsAsFile())
        return {};
    return texts::replaceQuestionOpen.text(polish) + target.getFileName() +
           texts::replaceQuestionClose.text(polish);
}

} // namespace

ViewUpdate Session::savePreset(const juce::File& chosen)
{
    const auto outcome = savePresetFile(chosen, parameters, sampleList);
    render.status = presetSaveStatusText(outcome.status, polishInterface);
    return ViewUpdate::repaint;
}

ViewUpdate Session::loadPreset(const juce::File& file)
{
    return applyPreset(loadPresetFile(file, sampleList, bank));
}

// A failed load changes nothing but the status: settings, samples and page stay as they were. A
// load with missing samples counts as loaded and goes the whole way.
ViewUpdate Session::applyPreset(PresetLoadOutcome&& outcome)
{
    if (!outcome.loaded())
    {
        render.status = presetLoadStatusText(outcome.status, polishInterface);
        return ViewUpdate::repaint;
    }
    parameters = std::move(outcome.settings);
    sampleList = std::move(outcome.samples);
    page = 0;
    // Needs the new list in place, because it decides from sampleList whether a render is due.
    scheduleRender();
    // After the schedule, which clears the status, so that a missing sample stays reported.
    render.status = presetLoadStatusText(outcome.status, polishInterface);
    return ViewUpdate::refresh;
}

juce::File Session::proposedExportFile() const
{
    // The extension carries its own dot, so it is appended directly: format 3 ends the name in
    // ".mp3". The format must already lie in 0 to 5, since exportFormat does not check it.
    return juce::File::getSpecialLocation(juce::File::userMusicDirectory)
        .getChildFile(exportBaseName(parameters) + exportFormat(parameters.format).extension);
}

juce::String Session::exportReplaceQuestion(const juce::File& chosen) const
{
    return replaceQuestion(chosen, exportTargetFor(chosen, parameters.format), polishInterface);
}

juce::String Session::presetReplaceQuestion(const juce::File& chosen) const
{
    return replaceQuestion(chosen, presetFileFor(chosen), polishInterface);
}

ViewUpdate Session::exportToFile(const juce::File& chosen)
{
    const auto outcome = exportToChosenFile(render.currentRender, parameters, chosen);
    // Returns before the status is written; the empty text for this outcome would otherwise wipe
    // the message now showing.
    if (outcome.status == ExportStatus::nothingToExport)
        return ViewUpdate::none;
    render.status = exportStatusText(outcome, polishInterface);
    return ViewUpdate::repaint;
}

// Returns the full paths to drag; an empty array means there is no render or the export failed,
// and only the failure sets a status.
juce::StringArray Session::prepareDrag()
{
    if (render.currentRender == nullptr)
        return {};
    // Nothing changed since the last drag (a change clears the list), so its files still match, unless the
    // last drop moved one away: then the render is written afresh into a new folder.
    if (!dragged.isEmpty())
    {
        // One missing file is enough to discard the list: if two were written and one has been
        // moved, both are exported again.
        const bool allThere =
            std::all_of(dragged.begin(), dragged.end(),
                        [](const juce::String& path) { return juce::File(path).existsAsFile(); });
        if (allThere)
            return dragged;
        dragged.clear();
    }

    const auto outcome = exportForDrag(render.currentRender, parameters, rendersDirectory);
    // The list is still empty here, so after a failure the next drag tries the export again.
    if (!outcome.succeeded())
    {
        render.status = exportStatusText(outcome, polishInterface);
        return {};
    }
    for (const auto& file : outcome.files)
        dragged.add(file.getFullPathName());
    return dragged;
}

} // namespace clop
