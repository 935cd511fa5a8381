/*
 * Merges one clip request over the run's defaults and works out which files the result writes.
 * applyRequest settles the settings and samples, and requestOptions does the same for the delivery
 * options. clipTarget then names the main file from the finished settings, so a variation's seed
 * from variationSeed must already be stored in them. jobFiles expands a job's target and options
 * into its full file list, which collision checks can compare before rendering.
 */
#include "delivery/ClipJob.h"

#include "audio/output/Export.h"
#include "audio/output/LabelFile.h"
#include "audio/output/SafeWrite.h"
#include "audio/sources/SurfaceSelection.h"
#include "delivery/NameTemplate.h"
#include "delivery/OptionNames.h"
#include "settings/ExportFormats.h"
#include "settings/ParameterOps.h"
#include "settings/ParameterTable.h"


namespace clop::delivery
{

std::optional<ClipSource> applyRequest(const ClipRequest& request, const ClipSource& run, const SoundBank& bank)
{
    // Work happens on a copy, so the run's own source stays as it was for the next request, even
    // when the bank fails halfway through.
    ClipSource clip = run;
    auto& settings = clip.settings;

    // Normalising decides how the built-in samples are loaded, so it is known before the surface is chosen.
    bool normalize = settings.normalize;
    for (const auto& [name, on] : request.flags)
        if (name == "normalize")
            normalize = on;
    const int surface = request.surface.value_or(settings.terrain);
    // Samples are chosen again if either the surface or normalising changes, because both decide
    // which built-in samples fit. Otherwise the run's list is kept as it is.
    if (surface != settings.terrain || normalize != settings.normalize)
    {
        if (surface < 0)
        {
            SampleList own;
            for (const auto& sample : clip.samples)
                if (!sample->builtIn)
                    own.push_back(sample);
            clip.samples = std::move(own);
        }
        else
        {
            auto chosen = selectSurfaceSamples(bank, surface, normalize, clip.samples);
            if (!chosen)
                return std::nullopt;
            clip.samples = std::move(*chosen);
        }
        settings.terrain = surface;
    }
    settings.normalize = normalize;

    if (request.character)
        applyCharacter(settings, *request.character);
    if (request.gait)
        selectGait(settings, *request.gait);
    if (request.mode)
        selectTransitionMode(settings, *request.mode);
    // Dials follow the character, gait and mode, so a value the request names overwrites anything
    // those selections wrote to it. A key that names no parameter is passed over.
    for (const auto& [key, value] : request.settings)
        if (const auto* spec = findParameter(key.toStdString()))
            setParameterValue(settings, key.toStdString(), snapToDialGrid(*spec, value));
    for (const auto& [name, on] : request.flags)
    {
        // Normalising was already settled above together with the samples it affects.
        if (name == "normalize")
            continue;
        // Flags can only be flipped, so the current state is compared first; toggling blindly
        // would turn off a flag that the run already had on. The name must be a known flag, since
        // value() throws on an empty optional.
        const auto flag = flagNamed(name).value();
        if (flagOf(settings, flag) != on)
            toggleFlag(settings, flag);
    }
    settings.seed = request.seed;
    if (request.format)
        selectExportFormat(settings, *request.format);
    return clip;
}

DeliveryOptions requestOptions(const ClipRequest& request, const DeliveryOptions& run)
{
    auto options = run;
    options.markers = request.markers.value_or(options.markers);
    // A request can replace the run's loudness target but cannot clear it: without one of its own,
    // the run's stays.
    if (request.loudness)
        options.loudness = request.loudness;
    options.truePeak = request.truePeak.value_or(options.truePeak);
    options.limit = request.limit.value_or(options.limit);
    options.loopPoints = request.loopPoints.value_or(options.loopPoints);
    options.bext = request.bext.value_or(options.bext);
    return options;
}

int variationSeed(int firstSeed, int n)
{
    // Adding as unsigned avoids signed overflow, and the mask drops the top bit so the seed is
    // never negative. For example, 2147483647 plus 1 becomes 0.
    return (int)(((unsigned)firstSeed + (unsigned)n) & 0x7fffffffu);
}

juce::File clipTarget(const OutputPlace& place, const juce::String& nameTemplate, const ParameterSet& settings,
                      int variation, int variations)
{
    const auto extension = exportFormat(settings.format).extension;
    if (nameTemplate.isNotEmpty())
        return literalChild(place.folder,
                            expandNameTemplate(nameTemplate, nameFieldsOf(settings, variation)).name + extension);
    if (!place.file)
        return literalChild(place.folder, exportBaseName(settings) + extension);
    if (place.writtenDirectly)
        return *place.file;
    auto file = exportTargetFor(*place.file, settings.format);
    // The seed tells the variations apart: steps.wav with seed 42 becomes steps-42.wav.
    if (variations > 1)
        file = targetWithExtension(
            literalChild(file.getParentDirectory(),
                         file.getFileNameWithoutExtension() + "-" + juce::String(settings.seed)),
            file.getFileExtension());
    return file;
}

juce::Array<juce::File> jobFiles(const ClipJob& job)
{
    juce::Array<juce::File> files{job.target};
    const auto& settings = job.source.settings;
    if (settings.saddle && settings.separate)
        files.add(saddleTargetFor(job.target));
    // The audio count is taken before the loop because each label file grows the same array. With
    // a clip and its saddle file, two entries become four.
    if (job.options.markers)
        for (int i = 0, audio = files.size(); i < audio; ++i)
            files.add(labelFileFor(files[i]));
    return files;
}

} // namespace clop::delivery
