// clopwright-render: renders and exports clips from the command line with the window's own core.

#include "cli/CliOptions.h"
#include "settings/ExportFormats.h"
#include "settings/ParameterDefaults.h"

#include "audio/output/AudioFileWriter.h"
#include "audio/output/Export.h"
#include "audio/render/RenderClip.h"
#include "audio/sources/RecordingImport.h"
#include "audio/sources/SoundBank.h"
#include "audio/sources/SurfaceSelection.h"
#include "planner/PlannerHost.h"
#include "presets/PresetFile.h"
#include "settings/ParameterLists.h"
#include "settings/ParameterOps.h"
#include "settings/ParameterTable.h"
#include "settings/Texts.h"

#include <iostream>
#include <map>

namespace clop::cli
{
namespace
{

constexpr int exitFailure = 1;
constexpr int exitUsage = 2;

struct Failure
{
    juce::String text;
    int code = exitFailure;
};

void printError(const juce::String& text)
{
    std::cerr << text.toStdString() << std::endl;
}

const std::map<juce::String, ParameterFlag>& flagsByName()
{
    static const std::map<juce::String, ParameterFlag> flags{
        {"loop", ParameterFlag::loop},          {"saddle", ParameterFlag::saddle},
        {"separate", ParameterFlag::separate},  {"start", ParameterFlag::start},
        {"stop", ParameterFlag::stop},          {"left", ParameterFlag::left},
        {"normalize", ParameterFlag::normalize}};
    return flags;
}

std::optional<bool> requestedFlag(const CliOptions& options, const juce::String& name)
{
    std::optional<bool> state;
    for (const auto& [flag, on] : options.flags)
        if (flag == name)
            state = on;
    return state;
}

// The settings and the sample list that the options describe, built as the window would build them.
struct Session
{
    ParameterSet settings = makeDefaultParameterSet();
    SampleList samples;
};

Session prepareSession(const CliOptions& options, const SoundBank& bank)
{
    Session session;
    auto& settings = session.settings;
    std::optional<ParameterSet> presetSettings;
    juce::String presetText;

    if (options.preset.isNotEmpty())
    {
        const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile(options.preset);
        juce::MemoryBlock bytes;
        if (file.existsAsFile() && file.loadFileAsData(bytes))
            presetText = juce::String::createStringFromData(bytes.getData(), (int)bytes.getSize());
        if (const auto json = parsePresetJson(presetText))
            presetSettings = presetSettingsFromJson(*json);
        if (!presetSettings)
            throw Failure{texts::presetFileError.text(false)};
    }

    // Recordings first, so that a preset can find them by name; normalised if the preset or the command
    // line says so, as they would have been in the window.
    const bool normalize =
        requestedFlag(options, "normalize").value_or(presetSettings ? presetSettings->normalize : false);
    SampleList imported;
    if (!options.recordings.isEmpty())
    {
        juce::StringArray paths;
        for (const auto& path : options.recordings)
            paths.add(juce::File::getCurrentWorkingDirectory().getChildFile(path).getFullPathName());
        const auto result = importRecordings(
            bank, paths, options.split ? ImportMode::split : ImportMode::oneHitPerFile, normalize);
        imported = result.samples;
        if (result.skipped > 0)
            printError(texts::skippedFilesPrefix.text(false) + juce::String(result.skipped));
    }

    if (presetSettings)
    {
        const auto loaded = readPreset(presetText, imported, surfaceSamplesOf(bank));
        if (!loaded.loaded)
            throw Failure{texts::presetFileError.text(false)};
        if (loaded.message)
            printError(loaded.message->text(false));
        settings = loaded.settings;
        session.samples = loaded.samples;
    }
    else
    {
        settings.terrain = options.surface.value_or(0) >= 0 ? 0 : -1;
        session.samples = imported;
        if (settings.terrain >= 0)
        {
            const auto withBuiltIns = selectSurfaceSamples(bank, 0, normalize, imported);
            if (!withBuiltIns)
                throw Failure{texts::unableToReadBank.text(false)};
            session.samples = *withBuiltIns;
        }
    }
    settings.normalize = normalize;

    if (options.surface && *options.surface != settings.terrain)
    {
        if (*options.surface < 0)
        {
            settings.terrain = -1;
            SampleList own;
            for (const auto& sample : session.samples)
                if (!sample->builtIn)
                    own.push_back(sample);
            session.samples = own;
        }
        else
        {
            const auto changed = selectSurfaceSamples(bank, *options.surface, normalize, session.samples);
            if (!changed)
                throw Failure{texts::unableToReadBank.text(false)};
            settings.terrain = *options.surface;
            session.samples = *changed;
        }
    }

    if (options.character)
        applyCharacter(settings, *options.character);
    if (options.gait)
        selectGait(settings, *options.gait);
    if (options.mode)
        selectTransitionMode(settings, *options.mode);
    for (const auto& [key, value] : options.settings)
        setParameterValue(settings, key.toStdString(),
                          snapToDialGrid(*findParameter(key.toStdString()), value));
    for (const auto& [name, on] : options.flags)
        if (name != "normalize" && flagOf(settings, flagsByName().at(name)) != on)
            toggleFlag(settings, flagsByName().at(name));
    if (options.seed)
        settings.seed = *options.seed;
    if (options.format)
        selectExportFormat(settings, *options.format);
    return session;
}

// Where the files of one clip go: the Export button's names in a folder, or the given file name.
juce::File targetFor(const CliOptions& options, const ParameterSet& settings)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto exportName = exportBaseName(settings) + exportFormat(settings.format).extension;
    if (options.out.isEmpty())
        return cwd.getChildFile(exportName);

    const auto out = cwd.getChildFile(options.out);
    if (out.isDirectory() || options.out.endsWithChar('/'))
    {
        if (!out.createDirectory().wasOk())
            throw Failure{texts::writeFailed.text(false)};
        return out.getChildFile(exportName);
    }
    auto file = exportTargetFor(out, settings.format);
    if (options.variations > 1)
        file = file.getSiblingFile(file.getFileNameWithoutExtension() + "-" + juce::String(settings.seed) +
                                   file.getFileExtension());
    return file;
}

// One clip's planned events in file time (the render's lead-in added outside loop mode).
juce::var planJson(const PlanResult& plan, const ParameterSet& settings, const SampleList& samples,
                   const Render& render, const juce::Array<juce::File>& files)
{
    const double leadIn = clipGeometry(plan, settings, samples).leadIn;

    auto* clip = new juce::DynamicObject();
    const juce::var result(clip);
    juce::Array<juce::var> fileNames;
    for (const auto& file : files)
        fileNames.add(file.getFullPathName());
    clip->setProperty("files", fileNames);
    clip->setProperty("seed", settings.seed);
    clip->setProperty("gait", gaitNames[(size_t)settings.gait]);
    clip->setProperty("loop", settings.loop);
    clip->setProperty("sampleRate", render.sampleRate);
    clip->setProperty("frames", render.mix.getNumSamples());
    clip->setProperty("leadIn", leadIn);
    clip->setProperty("duration", plan.duration);

    juce::Array<juce::var> hits;
    for (const auto& hit : plan.hits)
    {
        auto* h = new juce::DynamicObject();
        h->setProperty("time", hit.time + leadIn);
        h->setProperty("sample", samples.at((size_t)hit.sampleIndex)->name);
        h->setProperty("sampleIndex", hit.sampleIndex);
        h->setProperty("gain", hit.gain);
        h->setProperty("rate", hit.rate);
        h->setProperty("pan", hit.pan);
        h->setProperty("filterFreq", hit.filterFreq);
        h->setProperty("clean", hit.clean);
        hits.add(juce::var(h));
    }
    clip->setProperty("hits", hits);

    juce::Array<juce::var> saddle;
    if (settings.saddle)
        for (const auto& event : plan.saddle)
        {
            auto* s = new juce::DynamicObject();
            s->setProperty("time", event.time + leadIn);
            s->setProperty("gait", event.gait);
            s->setProperty("sliceIndex", event.sliceIndex);
            s->setProperty("gain", event.gain);
            s->setProperty("rate", event.rate);
            s->setProperty("pan", event.pan);
            s->setProperty("duration", event.duration);
            saddle.add(juce::var(s));
        }
    clip->setProperty("saddle", saddle);
    return result;
}

int run(const juce::StringArray& args)
{
    CliOptions options;
    if (const auto error = parseOptions(args, options))
        throw Failure{*error, exitUsage};
    if (options.help)
    {
        std::cout << helpText().toStdString();
        return 0;
    }
    if (options.list)
    {
        std::cout << listText().toStdString();
        return 0;
    }

    SoundBank bank;
    auto session = prepareSession(options, bank);
    auto& settings = session.settings;
    const int firstSeed = settings.seed;

    if (settings.saddle)
    {
        try
        {
            bank.ensureSaddleBank();
        }
        catch (const std::exception& e)
        {
            throw Failure{texts::renderErrorPrefix.text(false) + juce::String::fromUTF8(e.what())};
        }
    }

    juce::Array<juce::var> plans;
    for (int n = 0; n < options.variations; ++n)
    {
        settings.seed = (int)(((unsigned)firstSeed + (unsigned)n) & 0x7fffffffu);
        PlanResult plan;
        RenderPtr render;
        try
        {
            plan = runPlanner(settings, session.samples, bank.saddleSlices);
            render = mixPlan(plan, settings, session.samples, bank.saddleRecording, bank.saddleSlices);
        }
        catch (const std::exception& e)
        {
            throw Failure{texts::renderErrorPrefix.text(false) + juce::String::fromUTF8(e.what())};
        }

        const auto outcome = exportToTarget(*render, settings, targetFor(options, settings));
        if (!outcome.succeeded())
            throw Failure{outcome.statusText(false)};
        for (const auto& file : outcome.files)
            std::cout << file.getFullPathName().toStdString() << std::endl;
        if (options.planJson.isNotEmpty())
            plans.add(planJson(plan, settings, session.samples, *render, outcome.files));
    }
    settings.seed = firstSeed;

    if (options.planJson.isNotEmpty())
    {
        auto* root = new juce::DynamicObject();
        const juce::var json(root);
        root->setProperty("clips", plans);
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile(options.planJson);
        if (!file.replaceWithText(juce::JSON::toString(json, false, 15), false, false, "\n"))
            throw Failure{texts::writeFailed.text(false)};
        std::cout << file.getFullPathName().toStdString() << std::endl;
    }

    if (options.savePreset.isNotEmpty())
    {
        const auto saved =
            savePresetFile(juce::File::getCurrentWorkingDirectory().getChildFile(options.savePreset),
                           settings, session.samples);
        if (!saved.saved)
            throw Failure{saved.message.text(false)};
        std::cout << saved.file.getFullPathName().toStdString() << std::endl;
    }
    return 0;
}

} // namespace
} // namespace clop::cli

int main(int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add(juce::String::fromUTF8(argv[i]));
    try
    {
        return clop::cli::run(args);
    }
    catch (const clop::cli::Failure& failure)
    {
        clop::cli::printError(failure.text);
        return failure.code;
    }
    catch (const std::exception& e)
    {
        clop::cli::printError(clop::texts::renderErrorPrefix.text(false) + juce::String::fromUTF8(e.what()));
        return 1;
    }
}
