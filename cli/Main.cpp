// clopwright-render: renders and exports clips from the command line with the window's own core.

#include "cli/CliOptions.h"

#include "audio/output/Export.h"
#include "audio/output/Player.h"
#include "audio/render/RenderClip.h"
#include "audio/sources/SoundBank.h"
#include "planner/PlannerHost.h"
#include "presets/PresetFile.h"
#include "session/Session.h"
#include "settings/ExportFormats.h"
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

// The window's session without a window: no audio device, no language file, English texts. The command line
// renders through its own path and never ticks, so the runner only has to be valid.
struct HeadlessSession
{
    explicit HeadlessSession(SoundBank& bank)
        : session(
              bank, player, [] { return juce::int64{0}; },
              [this](Session::RenderWork work) { session.deliverRender(work()); }, juce::File(), juce::File())
    {
        session.applyLanguage(false);
    }

    Player player; // never opened
    Session session;
};

// The settings and the sample list that the options describe.
struct Prepared
{
    ParameterSet settings;
    SampleList samples;
};

void throwOnStatus(const Session& session, const BilingualText& failure)
{
    if (session.statusMessage() == failure.text(false))
        throw Failure{session.statusMessage()};
}

void chooseSurface(Session& session, int surface)
{
    session.chooseSurface(surface);
    throwOnStatus(session, texts::unableToReadBank);
}

// Builds the settings and the sample list through the window's own operations, in the order the help text
// promises: recordings, preset, surface, then the single settings.
Prepared prepareSession(const CliOptions& options, Session& session)
{
    std::optional<ParameterSet> presetSettings;
    juce::File presetFile;
    if (options.preset.isNotEmpty())
    {
        // Read before anything is imported: a broken preset must fail first, and its normalize flag decides
        // how the recordings are imported.
        presetFile = juce::File::getCurrentWorkingDirectory().getChildFile(options.preset);
        juce::MemoryBlock bytes;
        juce::String presetText;
        if (presetFile.existsAsFile() && presetFile.loadFileAsData(bytes))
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
    const auto applyNormalize = [&]
    {
        if (session.params().normalize != normalize)
            session.toggleFlag(ParameterFlag::normalize);
    };
    applyNormalize();

    if (!options.recordings.isEmpty())
    {
        juce::StringArray paths;
        for (const auto& path : options.recordings)
            paths.add(juce::File::getCurrentWorkingDirectory().getChildFile(path).getFullPathName());
        session.addRecordings(paths, options.split ? SplitAnswer::split : SplitAnswer::oneHitPerFile);
        if (session.statusMessage().isNotEmpty())
            printError(session.statusMessage());
    }

    if (presetSettings)
    {
        session.loadPreset(presetFile);
        throwOnStatus(session, texts::presetFileError);
        if (session.statusMessage().isNotEmpty())
            printError(session.statusMessage());
        applyNormalize();
        if (options.surface && *options.surface != session.params().terrain)
        {
            if (*options.surface < 0)
                session.clearSurface();
            else
                chooseSurface(session, *options.surface);
        }
    }
    else if (options.surface.value_or(0) >= 0)
    {
        chooseSurface(session, options.surface.value_or(0));
    }

    if (options.character)
        session.applyCharacter(*options.character);
    if (options.gait)
        session.selectGait(*options.gait);
    if (options.mode)
        session.selectTransitionMode(*options.mode);
    for (const auto& [key, value] : options.settings)
        session.setValue(key.toStdString(), snapToDialGrid(*findParameter(key.toStdString()), value));
    for (const auto& [name, on] : options.flags)
    {
        if (name == "normalize")
            continue;
        const auto flag = flagsByName().at(name);
        auto current = session.params();
        if (flagOf(current, flag) != on)
            session.toggleFlag(flag);
    }
    if (options.format)
        session.selectExportFormat(*options.format);

    Prepared prepared{session.params(), session.samples()};
    if (options.seed)
        prepared.settings.seed = *options.seed;
    return prepared;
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
    HeadlessSession headless(bank);
    auto session = prepareSession(options, headless.session);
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
