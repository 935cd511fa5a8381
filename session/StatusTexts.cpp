/*
 * Maps the outcomes of export, preset and import operations to status line texts in Polish or
 * English. The functions keep no state and only return the text; the caller decides whether to
 * show it, so an empty result can also clear the line.
 */
#include "session/StatusTexts.h"

#include "settings/Texts.h"

namespace clop
{

juce::String exportStatusText(const ExportOutcome& outcome, bool polish)
{
    switch (outcome.status)
    {
    case ExportStatus::nothingToExport:
        return {};
    case ExportStatus::exported:
        // Only the first file is named, even when the export wrote several.
        return outcome.files.isEmpty()
                   ? juce::String()
                   : texts::savedPrefix.text(polish) + outcome.files.getFirst().getFileName();
    case ExportStatus::folderFailed:
        return texts::writeFailed.text(polish);
    case ExportStatus::writeFailed:
        return texts::audioExportFailed.text(polish);
    }
    return texts::audioExportFailed.text(polish);
}

juce::String presetSaveStatusText(PresetSaveStatus status, bool polish)
{
    return (status == PresetSaveStatus::saved ? texts::presetSaved : texts::presetFileError).text(polish);
}

juce::String presetLoadStatusText(PresetLoadStatus status, bool polish)
{
    switch (status)
    {
    case PresetLoadStatus::loaded:
        return {};
    case PresetLoadStatus::loadedSamplesMissing:
        return texts::missingCustomSamples.text(polish);
    // The failures are listed instead of using a default, so a compiler can warn when a new
    // enumerator is not handled. They all share the text below.
    case PresetLoadStatus::unreadable:
    case PresetLoadStatus::notJson:
    case PresetLoadStatus::notPreset:
    case PresetLoadStatus::samplesUnavailable:
        break;
    }
    return texts::presetFileError.text(polish);
}

juce::String importStatusText(const ImportResult& result, bool polish)
{
    if (result.skipped.empty())
        return {};
    // Only the skipped files are counted; samples that were imported are not mentioned.
    return texts::skippedFilesPrefix.text(polish) + juce::String(result.skippedCount());
}

juce::String bankUnreadableText(bool polish)
{
    return texts::unableToReadBank.text(polish);
}

} // namespace clop
