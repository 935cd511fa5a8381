// clopwright-render: renders and exports clips from the command line with the window's own core.

#include "cli/Batch.h"
#include "cli/CliOptions.h"
#include "cli/ClipDelivery.h"
#include "cli/PlanJson.h"
#include "cli/Progress.h"

#include "audio/output/Export.h"
#include "audio/output/LabelFile.h"
#include "audio/output/NativePath.h"
#include "audio/output/Player.h"
#include "audio/output/SafeWrite.h"
#include "audio/render/RenderClip.h"
#include "audio/sources/InterruptCleanup.h"
#include "audio/sources/SoundBank.h"
#include "audio/sources/SurfaceSelection.h"
#include "planner/PlannerHost.h"
#include "presets/PresetFile.h"
#include "session/Session.h"
#include "session/StatusTexts.h"
#include "settings/ExportFormats.h"
#include "settings/ParameterLists.h"
#include "settings/ParameterOps.h"
#include "settings/ParameterTable.h"
#include "settings/Texts.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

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
    std::cerr << nativePathOf(text) << std::endl;
}

// A fixed failure text followed by what the file layer said (the file and the reason).
juce::String withDetail(const juce::String& text, const juce::String& detail)
{
    return detail.isEmpty() ? text : text + " " + detail;
}

// Where the written paths are printed. Standard output may have been closed before the program started, or
// may fail (a full device, a closed pipe); either way the run then ends with status 1.
struct PathPrinter
{
    bool standardOutputOpen = true;
    bool toStandardError = false; // an output goes to standard output itself

    void print(const juce::File& file) const
    {
        if (toStandardError)
        {
            std::cerr << nativePathOf(file) << std::endl;
            return;
        }
        std::cout << nativePathOf(file) << std::endl;
        if (!standardOutputOpen || !std::cout)
            throw Failure{texts::writeFailed.text(false) + " (standard output)"};
    }
};

PathPrinter printer;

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

// The bank file and what is wrong with it, for the messages that name it.
juce::String bankDetail(const SoundBank& bank)
{
    const auto file = defaultBankFile();
    const auto path = file.getFullPathName();
    struct stat info = {};
    if (stat(path.toRawUTF8(), &info) != 0)
        return path + ": " + juce::String::fromUTF8(std::strerror(errno));
    if (!S_ISREG(info.st_mode))
        return path + ": not a regular file";
    if (bank.bankData.getSize() == 0)
    {
        const int fd = open(path.toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        const auto reason =
            fd < 0 ? juce::String::fromUTF8(std::strerror(errno)) : juce::String("could not be read");
        if (fd >= 0)
            close(fd);
        return path + ": " + reason;
    }
    juce::int64 needed = 0;
    for (const auto& row : bank.directory())
        needed = std::max<juce::int64>(needed, (juce::int64)row.offset + row.size);
    if ((juce::int64)bank.bankData.getSize() < needed)
        return path + ": holds " + juce::String((juce::int64)bank.bankData.getSize()) + " bytes of the " +
               juce::String(needed) + " the program's directory of it needs";
    return path + ": a recording in it could not be decoded";
}

// "Render error: " and the render's own text, with the file and the reason when the bank is at fault.
juce::String renderFailure(const juce::String& what, const SoundBank& bank, const SampleList& samples)
{
    auto text = texts::renderErrorPrefix.text(false) + what;
    bool fromBank = what == "sounds.bin" || what == "saddle";
    for (const auto& row : bank.directory())
        fromBank = fromBank || what == juce::String(row.name).fromLastOccurrenceOf("/", false, false);
    if (fromBank)
        return text + " (" + bankDetail(bank) + ")";
    if (samples.empty())
        return text + " (the sample list is empty)";
    return text;
}

// The window's surface choice, selected here so that a bank that cannot be read is known without its text.
void chooseSurface(Session& session, int surface, const SoundBank& bank)
{
    auto chosen = selectSurfaceSamples(bank, surface, session.params().normalize, session.samples());
    const bool readable = chosen.has_value();
    session.applySurfaceSamples(surface, std::move(chosen));
    if (!readable)
        throw Failure{withDetail(bankUnreadableText(false), bankDetail(bank))};
}

// Builds the settings and the sample list through the window's own operations, in the order the help text
// promises: recordings, preset, surface, then the single settings.
Prepared prepareSession(const CliOptions& options, Session& session, const SoundBank& bank)
{
    std::optional<ParameterSet> presetSettings;
    juce::File presetFile;
    if (options.preset.isNotEmpty())
    {
        // Read before anything is imported: a broken preset must fail first, and its normalize flag decides
        // how the recordings are imported.
        presetFile = pathArgument(options.preset);
        juce::String reason;
        if (const auto bytes = readPresetFileBytes(presetFile, &reason))
        {
            const auto presetText =
                juce::String::createStringFromData(bytes->getData(), (int)bytes->getSize());
            if (const auto json = parsePresetJson(presetText, &reason))
            {
                presetSettings = presetSettingsFromJson(*json);
                if (!presetSettings)
                    reason = presetShapeProblem(*json);
            }
        }
        if (!presetSettings)
            throw Failure{texts::presetFileError.text(false) + " " + options.preset + ": " + reason};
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
            paths.add(pathArgument(path).getFullPathName());
        session.addRecordings(paths, options.split ? SplitAnswer::split : SplitAnswer::oneHitPerFile);
        if (session.statusMessage().isNotEmpty())
            printError(session.statusMessage());
    }

    if (presetSettings)
    {
        // The file was read above, so what can still fail is loading its surface's built-in samples.
        auto loaded = loadPresetFile(presetFile, session.samples(), bank);
        const auto status = loaded.status;
        const bool applied = loaded.loaded();
        session.applyPreset(std::move(loaded));
        if (!applied)
            throw Failure{withDetail(presetLoadStatusText(status, false),
                                     options.preset +
                                         ": the built-in samples of its surface could not be loaded (" +
                                         bankDetail(bank) + ")")};
        if (session.statusMessage().isNotEmpty())
            printError(session.statusMessage());
        applyNormalize();
        if (options.surface && *options.surface != session.params().terrain)
        {
            if (*options.surface < 0)
                session.clearSurface();
            else
                chooseSurface(session, *options.surface, bank);
        }
    }
    else if (options.surface.value_or(0) >= 0)
    {
        chooseSurface(session, options.surface.value_or(0), bank);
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

// Where the files of one clip go: the Export button's names in a folder, the given file name, or a FIFO,
// device or standard output as it stands. Nothing is created here.
juce::File targetFor(const CliOptions& options, const ParameterSet& settings)
{
    const auto exportName = exportBaseName(settings) + exportFormat(settings.format).extension;
    if (options.out.isEmpty())
        return juce::File::getCurrentWorkingDirectory().getChildFile(exportName);

    const auto out = pathArgument(options.out);
    if (isWrittenDirectly(out))
        return out;
    if (isFolderNatively(out) || options.out.endsWithChar('/'))
        return out.getChildFile(exportName);
    auto file = exportTargetFor(out, settings.format);
    if (options.variations > 1)
        file = targetWithExtension(
            literalChild(file.getParentDirectory(),
                         file.getFileNameWithoutExtension() + "-" + juce::String(settings.seed)),
            file.getFileExtension());
    return file;
}

// The seed of variation n: consecutive, wrapping within the 31-bit range.
int variationSeed(int firstSeed, int n)
{
    return (int)(((unsigned)firstSeed + (unsigned)n) & 0x7fffffffu);
}

// Every file the run will write, named before anything is written.
struct Outputs
{
    std::vector<juce::File> clips; // the main file of every variation
    juce::File planJson, preset;
    juce::Array<juce::File> all; // with the saddle files
};

Outputs plannedOutputs(const CliOptions& options, ParameterSet settings)
{
    Outputs outputs;
    const bool twoFiles = settings.saddle && settings.separate;
    const int firstSeed = settings.seed;
    for (int n = 0; n < options.variations; ++n)
    {
        settings.seed = variationSeed(firstSeed, n);
        const auto main = targetFor(options, settings);
        outputs.clips.push_back(main);
        outputs.all.add(main);
        if (twoFiles)
            outputs.all.add(saddleTargetFor(main));
        if (options.markers)
        {
            outputs.all.add(labelFileFor(main));
            if (twoFiles)
                outputs.all.add(labelFileFor(saddleTargetFor(main)));
        }
    }
    if (options.planJson.isNotEmpty())
        outputs.all.add(outputs.planJson = pathArgument(options.planJson));
    if (options.savePreset.isNotEmpty())
        outputs.all.add(outputs.preset = presetFileFor(pathArgument(options.savePreset)));
    return outputs;
}

// Refuses, before anything is written, a run whose outputs would overwrite each other or what it reads.
void checkOutputs(const CliOptions& options, const Outputs& outputs, bool twoFiles)
{
    const auto usage = [](const juce::String& text) { return Failure{text, exitUsage}; };

    if (options.savePreset.isNotEmpty() && isFolderNatively(pathArgument(options.savePreset)))
        throw usage("--save-preset needs a file name, not a folder: " + options.savePreset);
    if (options.planJson.isNotEmpty() && isFolderNatively(outputs.planJson))
        throw usage("--plan-json needs a file name, not a folder: " + options.planJson);
    if (options.out.isNotEmpty() && isWrittenDirectly(pathArgument(options.out)) &&
        (options.variations > 1 || twoFiles))
        throw usage("--out " + options.out +
                    " takes one file: no --variations and no --separate saddle file.");
    if (options.markers && options.out.isNotEmpty() && isWrittenDirectly(pathArgument(options.out)))
        throw usage("--markers needs a regular file or folder to write to, not " + options.out + ".");

    std::map<juce::String, juce::String> inputs;
    if (options.preset.isNotEmpty())
        inputs[fileIdentity(pathArgument(options.preset))] = options.preset;
    for (const auto& recording : options.recordings)
        inputs[fileIdentity(pathArgument(recording))] = recording;

    std::map<juce::String, juce::File> seen;
    for (const auto& file : outputs.all)
    {
        const auto identity = fileIdentity(file);
        if (const auto input = inputs.find(identity); input != inputs.end())
            throw usage("An output would overwrite an input: " + input->second);
        if (const auto [other, added] = seen.emplace(identity, file); !added)
            throw usage("Two outputs name the same file: " + other->second.getFullPathName() +
                        (other->second == file ? juce::String() : " and " + file.getFullPathName()));
    }

    // A folder where a file is to go is never replaced; say so before anything else is written.
    for (const auto& file : outputs.all)
        if (isFolderNatively(file))
            throw Failure{
                withDetail(texts::writeFailed.text(false), file.getFullPathName() + ": is a folder")};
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

    // The first clip's planner starts now, on a thread of its own: making its runtime and evaluating the
    // script take about as long as loading the samples, which its input needs.
    auto firstPlan = std::make_unique<PlannerRun>(gaitScript());
    SoundBank bank;
    HeadlessSession headless(bank);
    auto session = prepareSession(options, headless.session, bank);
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
            throw Failure{renderFailure(juce::String::fromUTF8(e.what()), bank, session.samples)};
        }
    }

    const bool twoFiles = settings.saddle && settings.separate;
    const auto outputs = plannedOutputs(options, settings);
    checkOutputs(options, outputs, twoFiles);
    for (const auto& file : outputs.all)
    {
        if (file == standardOutputFile() && !printer.standardOutputOpen)
            throw Failure{texts::writeFailed.text(false) + " (standard output)"};
        if (file == standardOutputFile() || isSameFile(file, standardOutputFile()))
            printer.toStandardError = true;
    }
    if (options.out.endsWithChar('/') && !createFoldersNatively(pathArgument(options.out)))
        throw Failure{
            withDetail(texts::writeFailed.text(false), pathArgument(options.out).getFullPathName())};

    const DeliveryOptions delivery{options.markers, options.loudness, options.truePeak,
                                   options.planJson.isNotEmpty()};
    // Each worker stages at most four files at once (a clip, its saddle file and their label files), and
    // every named temporary must find a slot in the interrupt table, so that a signal still leaves nothing.
    const int jobs = std::min({options.jobs > 0 ? options.jobs : defaultJobCount(), options.variations,
                               InterruptCleanup::capacity / 4});
    // One render per worker: with several workers each render plays its own voices.
    const auto voices = jobs > 1 ? VoiceRendering::serial : VoiceRendering::parallel;
    std::vector<DeliveredClip> clips((size_t)options.variations);
    juce::Array<juce::var> plans;
    Progress progress(options.variations);
    progress.update(0);
    try
    {
        runInOrder(
            options.variations, jobs,
            [&](int n)
            {
                auto variation = settings;
                variation.seed = variationSeed(firstSeed, n);
                clips[(size_t)n] = deliverClip(variation, session.samples, bank.saddleRecording,
                                               bank.saddleSlices, outputs.clips[(size_t)n], delivery, voices,
                                               n == 0 ? std::move(firstPlan) : nullptr);
            },
            [&](int n)
            {
                auto clip = std::move(clips[(size_t)n]);
                progress.clear();
                for (const auto& note : clip.notes)
                    printError(note);
                for (const auto& file : clip.files)
                    printer.print(file);
                if (delivery.planJson)
                    plans.add(clip.planJson);
                progress.update(n + 1);
            });
    }
    catch (const Failure&)
    {
        throw;
    }
    catch (const DeliveryError& e)
    {
        throw Failure{juce::String::fromUTF8(e.what())};
    }
    catch (const std::exception& e)
    {
        throw Failure{renderFailure(juce::String::fromUTF8(e.what()), bank, session.samples)};
    }
    progress.clear();
    settings.seed = firstSeed;

    if (options.planJson.isNotEmpty())
    {
        const auto text = planJsonText(plans);
        const auto written = writeFileSafely(outputs.planJson, text);
        if (written.failed())
            throw Failure{withDetail(texts::writeFailed.text(false), written.getErrorMessage())};
        printer.print(outputs.planJson);
    }

    if (options.savePreset.isNotEmpty())
    {
        const auto saved = savePresetFile(pathArgument(options.savePreset), settings, session.samples);
        if (!saved.saved())
            throw Failure{withDetail(presetSaveStatusText(saved.status, false), saved.failureDetail)};
        printer.print(saved.file);
    }
    return 0;
}

} // namespace
} // namespace clop::cli

// A standard stream closed by the caller is pointed at /dev/null, so that no file the program opens can take
// its number and receive what is printed. Returns whether standard output was open.
static bool occupyClosedStandardStreams()
{
    bool outputOpen = true;
    for (int fd = 0; fd <= 2; ++fd)
    {
        if (fcntl(fd, F_GETFD) != -1)
            continue;
        if (fd == STDOUT_FILENO)
            outputOpen = false;
        const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd)
        {
            dup2(opened, fd);
            close(opened);
        }
    }
    return outputOpen;
}

int main(int argc, char** argv)
{
    clop::cli::printer.standardOutputOpen = occupyClosedStandardStreams();
    std::signal(SIGPIPE, SIG_IGN); // a closed pipe is a failed write, reported like any other
    clop::InterruptCleanup::installSignalHandlers();

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add(clop::textOfNativePath(argv[i])); // file names keep their bytes, UTF-8 or not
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
