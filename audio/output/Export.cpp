/*
 * Writes a finished render to disk as one or two audio files, with optional WAV chunks and
 * companion files. The two entry points, one for a chosen file and one for a drag, only settle the
 * target path and then hand over to exportToTarget. That function stages every file in one
 * StagedWrite and commits once at the end, so a failure at any earlier step means nothing is
 * committed.
 */
#include "audio/output/Export.h"
#include "settings/ExportFormats.h"

#include "audio/output/AudioFileWriter.h"
#include "audio/output/CueChunks.h"
#include "audio/output/NativePath.h"
#include "audio/output/SafeWrite.h"
#include "settings/ParameterLists.h"

namespace clop
{

juce::String exportBaseName(const ParameterSet& settings)
{
    // An out-of-range gait takes the nearest name instead of indexing past the list.
    const auto gait = juce::jlimit(0, (int)gaitNames.size() - 1, settings.gait);
    return juce::String("Clopwright-") + gaitNames[(size_t)gait] + "-" + juce::String(settings.seed);
}

juce::File exportTargetFor(const juce::File& chosen, int formatIndex)
{
    return targetWithExtension(chosen, exportFormat(formatIndex).extension);
}

juce::File saddleTargetFor(const juce::File& mainTarget)
{
    // The framework's bracketed-number rule, with names taken literally (a leading "~" is no home folder).
    const auto folder = mainTarget.getParentDirectory();
    const auto stem = mainTarget.getFileNameWithoutExtension() + "-saddle";
    const auto extension = mainTarget.getFileExtension();
    auto candidate = literalChild(folder, stem + extension);
    // Numbering starts at 2: beside ride.wav the first choice is ride-saddle.wav, then
    // ride-saddle(2).wav, then ride-saddle(3).wav.
    for (int number = 2; existsNatively(candidate); ++number)
        candidate = literalChild(folder, stem + "(" + juce::String(number) + ")" + extension);
    return candidate;
}

juce::File defaultRendersFolder()
{
    return juce::File::getSpecialLocation(juce::File::userMusicDirectory)
        .getChildFile("Clopwright")
        .getChildFile("Renders");
}

juce::File createDragFolder(const juce::File& rendersFolder)
{
    // A random name per drag keeps exports with the same gait and seed from meeting in one folder.
    const auto folder = rendersFolder.getChildFile(juce::Uuid().toString());
    return folder.createDirectory().wasOk() && folder.isDirectory() ? folder : juce::File();
}

ExportOutcome exportToTarget(const Render& render, const ParameterSet& settings, const juce::File& mainTarget,
                             const ExportAdditions& additions)
{
    // The separate setting counts only while the saddle layer is on; otherwise the mix is written
    // as one file.
    const bool twoFiles = settings.saddle && settings.separate;
    const bool wav = !exportFormat(settings.format).isMp3();

    // Everything is complete on disk before any of it is put in place, so a failure leaves the old files.
    StagedWrite staged;
    if (additions.keepExistingFiles)
        staged.keepExistingFiles();
    // The order matters: index 0 selects the hoof layer below and 1 the saddle layer, and the
    // additions' callbacks receive the same index.
    juce::Array<juce::File> audioFiles{mainTarget};
    if (twoFiles)
        audioFiles.add(saddleTargetFor(mainTarget));

    auto result = juce::Result::ok();
    juce::Array<juce::File> companions;
    for (int i = 0; i < audioFiles.size() && result.wasOk(); ++i)
    {
        const auto& target = audioFiles[i];
        const auto& buffer = twoFiles ? (i == 0 ? render.hoofLayer : render.saddleLayer) : render.mix;
        const auto chunks = wav && additions.wavChunks ? additions.wavChunks(i, target) : juce::MemoryBlock();
        result = staged.add(target).write(
            [&](const juce::File& file)
            {
                // The chunks go onto the staged file, and only once the audio is completely
                // written, because they are placed after its last byte.
                return writeAudioFile(file, buffer, settings.format) &&
                       (chunks.isEmpty() || appendChunksToWavFile(file, chunks));
            });
        if (result.wasOk() && additions.companions)
            for (const auto& companion : additions.companions(i, target))
            {
                result = staged.add(companion.target)
                             .write(companion.content.getData(), companion.content.getSize());
                // Leaves only the companion loop; the outer loop then stops on its own test of
                // result.
                if (result.failed())
                    break;
                companions.add(companion.target);
            }
    }
    // Reached with a good result only when every audio and companion file is staged.
    if (result.wasOk())
        result = staged.commit();

    // Covers both a failed staging step and a failed commit. The file lists stay empty here, so
    // callers cannot take planned targets for written ones.
    if (result.failed())
    {
        ExportOutcome outcome;
        outcome.status = ExportStatus::writeFailed;
        outcome.failureDetail = result.getErrorMessage();
        return outcome;
    }

    ExportOutcome outcome;
    outcome.status = ExportStatus::exported;
    outcome.files = audioFiles;
    outcome.companions = companions;
    return outcome;
}

ExportOutcome exportToChosenFile(const RenderPtr& render, const ParameterSet& settings,
                                 const juce::File& chosen)
{
    // A default outcome already means nothingToExport.
    if (render == nullptr)
        return {};

    return exportToTarget(*render, settings, exportTargetFor(chosen, settings.format));
}

ExportOutcome exportForDrag(const RenderPtr& render, const ParameterSet& settings,
                            const juce::File& rendersFolder)
{
    if (render == nullptr)
        return {};

    // Created only after the render check, so a drag without a render leaves no empty folder
    // behind.
    const auto folder = createDragFolder(rendersFolder);
    if (folder == juce::File())
    {
        ExportOutcome outcome;
        outcome.status = ExportStatus::folderFailed;
        return outcome;
    }

    return exportToTarget(
        *render, settings,
        folder.getChildFile(exportBaseName(settings) + exportFormat(settings.format).extension));
}

} // namespace clop
