#include "audio/output/Export.h"
#include "settings/ExportFormats.h"
#include "settings/Texts.h"

#include "audio/output/AudioFileWriter.h"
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

// Writes the buffer beside the target and moves it over the target; the temporary file goes either way.
bool writeThroughTemporary(const juce::File& target, const juce::AudioBuffer<float>& buffer, int formatIndex)
{
    juce::TemporaryFile temporary(target);
    const bool written = writeAudioFile(temporary.getFile(), buffer, formatIndex);
    const bool moved = written && temporary.overwriteTargetFileWithTemporary();
    temporary.deleteTemporaryFile();
    return moved;
}
} // namespace

juce::String exportBaseName(const ParameterSet& settings)
{
    const auto gait = juce::jlimit(0, (int)gaitNames.size() - 1, settings.gait);
    return juce::String("Clopwright-") + gaitNames[(size_t)gait] + "-" + juce::String(settings.seed);
}

juce::File exportTargetFor(const juce::File& chosen, int formatIndex)
{
    return chosen.withFileExtension(exportFormat(formatIndex).extension);
}

juce::File saddleTargetFor(const juce::File& mainTarget)
{
    return mainTarget
        .getSiblingFile(mainTarget.getFileNameWithoutExtension() + "-saddle" + mainTarget.getFileExtension())
        .getNonexistentSibling(true);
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
    const bool twoFiles = settings.saddle && settings.separate;
    const auto saddleTarget = twoFiles ? saddleTargetFor(mainTarget) : juce::File();

    // Temporary files are made beside each target before anything is written, as a rename only stays
    // atomic within one folder.
    juce::TemporaryFile mainTemporary(mainTarget);
    bool ok =
        writeAudioFile(mainTemporary.getFile(), twoFiles ? render.hoofLayer : render.mix, settings.format);

    if (ok && twoFiles)
        ok = writeThroughTemporary(saddleTarget, render.saddleLayer, settings.format);

    if (ok && !mainTemporary.overwriteTargetFileWithTemporary())
    {
        ok = false;
        if (twoFiles)
            saddleTarget.deleteFile();
    }
    mainTemporary.deleteTemporaryFile();

    if (!ok)
        return failed(texts::audioExportFailed);

    ExportOutcome outcome;
    outcome.files.add(mainTarget);
    if (twoFiles)
        outcome.files.add(saddleTarget);
    return outcome;
}

ExportOutcome exportToChosenFile(const RenderPtr& render, const ParameterSet& settings,
                                 const juce::File& chosen)
{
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
    if (folder == juce::File())
        return failed(texts::writeFailed);

    return exportToTarget(
        *render, settings,
        folder.getChildFile(exportBaseName(settings) + exportFormat(settings.format).extension));
}

} // namespace clop
