/*
 * Turns a finished render into audio files, either for a target the user chose or for a new folder
 * made for a drag. Both entry points build a target path and hand it to exportToTarget, which
 * picks the layers to write and stages each file through a StagedFile before putting it in place.
 * Failures travel as a juce::Result inside this code and become an ExportOutcome, with a message
 * and no files, only at the edge.
 */
#include "audio/output/Export.h"
#include "settings/ExportFormats.h"
#include "settings/Texts.h"

#include "audio/output/AudioFileWriter.h"
#include "audio/output/SafeWrite.h"
#include "settings/ParameterLists.h"

namespace clop
{

namespace
{
ExportOutcome failed(const BilingualText& message)
{
    ExportOutcome outcome;
    outcome.message = message;
    return outcome;
}

juce::Result stageAudio(StagedFile& staged, const juce::AudioBuffer<float>& buffer, int formatIndex)
{
    return staged.write([&](const juce::File& file) { return writeAudioFile(file, buffer, formatIndex); });
}
} // namespace

juce::String exportBaseName(const ParameterSet& settings)
{
    // The index is clamped, so a gait of -1 uses the first name instead of reading outside the
    // array.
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
    // For "ride.wav" this tries "ride-saddle.wav", then "ride-saddle(2).wav", "ride-saddle(3).wav"
    // and so on until a name is free.
    auto candidate = literalChild(folder, stem + extension);
    for (int number = 2; candidate.exists(); ++number)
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
    const auto folder = rendersFolder.getChildFile(juce::Uuid().toString());
    return folder.createDirectory().wasOk() && folder.isDirectory() ? folder : juce::File();
}

ExportOutcome exportToTarget(const Render& render, const ParameterSet& settings, const juce::File& mainTarget)
{
    // With the saddle layer off, the separate setting has no effect and the mix goes out as one
    // file.
    const bool twoFiles = settings.saddle && settings.separate;

    // Both files are complete on disk before either is put in place, so a failure leaves the old ones.
    StagedFile main(mainTarget);
    auto result = stageAudio(main, twoFiles ? render.hoofLayer : render.mix, settings.format);

    juce::File saddleTarget;
    if (result.wasOk() && twoFiles)
    {
        saddleTarget = saddleTargetFor(mainTarget);
        // Scoped to this block: if staging or commit fails, its destructor removes the temporary
        // file.
        StagedFile saddle(saddleTarget);
        result = stageAudio(saddle, render.saddleLayer, settings.format);
        if (result.wasOk())
            result = saddle.commit();
    }

    if (result.wasOk())
    {
        // The main file goes last because its rename may replace an existing file, which cannot be
        // undone. The saddle file took a name that was free, so deleting it again restores the
        // earlier state.
        result = main.commit();
        if (result.failed() && twoFiles)
            saddleTarget.deleteFile();
    }

    if (result.failed())
    {
        auto outcome = failed(texts::audioExportFailed);
        outcome.failureDetail = result.getErrorMessage();
        return outcome;
    }

    ExportOutcome outcome;
    outcome.files.add(mainTarget);
    if (twoFiles)
        outcome.files.add(saddleTarget);
    return outcome;
}

ExportOutcome exportToChosenFile(const RenderPtr& render, const ParameterSet& settings,
                                 const juce::File& chosen)
{
    // An empty outcome has neither message nor files, so succeeded() is false and the status text
    // is empty.
    if (render == nullptr)
        return {};

    const auto target = exportTargetFor(chosen, settings.format);
    auto outcome = exportToTarget(*render, settings, target);
    if (outcome.succeeded())
    {
        outcome.message = texts::savedPrefix;
        outcome.fileName = target.getFileName();
    }
    return outcome;
}

ExportOutcome exportForDrag(const RenderPtr& render, const ParameterSet& settings,
                            const juce::File& rendersFolder)
{
    if (render == nullptr)
        return {};

    const auto folder = createDragFolder(rendersFolder);
    // A default File is createDragFolder's sign of failure, so it must be caught before a child
    // path is built from it.
    if (folder == juce::File())
        return failed(texts::writeFailed);

    return exportToTarget(
        *render, settings,
        folder.getChildFile(exportBaseName(settings) + exportFormat(settings.format).extension));
}

} // namespace clop
