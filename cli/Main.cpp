// clopwright-render: renders and exports clips from the command line with the window's own core.

#include "cli/CliOptions.h"
#include "cli/Progress.h"
#include "delivery/BatchManifest.h"
#include "delivery/BatchShard.h"
#include "delivery/ClipDelivery.h"
#include "delivery/DeliveryRun.h"
#include "delivery/NameTemplate.h"
#include "delivery/OptionNames.h"
#include "delivery/PlanJson.h"
#include "scene/SceneDelivery.h"
#include "scene/SceneFile.h"
#include "scene/SceneRender.h"

#include "audio/output/Export.h"
#include "audio/output/LabelFile.h"
#include "audio/output/NativePath.h"
#include "audio/output/Player.h"
#include "audio/output/SafeWrite.h"
#include "audio/render/RenderClip.h"
#include "audio/sources/InterruptCleanup.h"
#include "audio/sources/SoundBank.h"
#include "audio/sources/SurfaceSelection.h"
#include "audio/sources/WorkerPool.h"
#include "planner/PlannerHost.h"
#include "planner/PlannerScriptError.h"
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
std::optional<juce::String> bankRenderFailure(const juce::String& what, const SoundBank& bank)
{
    bool fromBank = what == "sounds.bin" || what == "saddle";
    for (const auto& row : bank.directory())
        fromBank = fromBank || what == juce::String(row.name).fromLastOccurrenceOf("/", false, false);
    if (fromBank)
        return texts::renderErrorPrefix.text(false) + what + " (" + bankDetail(bank) + ")";
    return std::nullopt;
}

juce::String renderFailure(const juce::String& what, const SoundBank& bank, const SampleList& samples)
{
    const auto text = texts::renderErrorPrefix.text(false) + what;
    if (const auto fromBank = bankRenderFailure(what, bank))
        return *fromBank;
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
        const auto flag = delivery::flagNamed(name).value();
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

// Where the files of the run go: the given folder (or the current one), or the one file given by name.
delivery::OutputPlace outputPlace(const CliOptions& options)
{
    delivery::OutputPlace place;
    place.folder = juce::File::getCurrentWorkingDirectory();
    if (options.out.isEmpty())
        return place;
    const auto out = pathArgument(options.out);
    if (isWrittenDirectly(out))
    {
        place.file = out;
        place.writtenDirectly = true;
    }
    else if (isFolderNatively(out) || options.out.endsWithChar('/') || options.name.isNotEmpty() ||
             options.batch.isNotEmpty())
        place.folder = out;
    else
        place.file = out;
    return place;
}

// The manifest's text: a regular file or a pipe, read once and bounded.
juce::String manifestText(const juce::String& argument)
{
    constexpr juce::int64 limit = 64 * 1024 * 1024;
    const auto file = pathArgument(argument);
    const int fd = open(file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw Failure{argument + ": " + juce::String::fromUTF8(std::strerror(errno))};
    struct stat info = {};
    if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode))
    {
        close(fd);
        throw Failure{argument + ": is a folder, not a manifest"};
    }
    juce::MemoryBlock bytes;
    char buffer[65536];
    for (;;)
    {
        const auto got = read(fd, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
        {
            const auto reason = juce::String::fromUTF8(std::strerror(errno));
            close(fd);
            throw Failure{argument + ": " + reason};
        }
        if (got == 0)
            break;
        bytes.append(buffer, (size_t)got);
        if ((juce::int64)bytes.getSize() > limit)
        {
            close(fd);
            throw Failure{argument + ": larger than 64 MB"};
        }
    }
    close(fd);
    return juce::String::createStringFromData(bytes.getData(), (int)bytes.getSize());
}

// The run's clips from the options: the manifest read whole (or refused) and sharded.
delivery::RunPlan planRun(const CliOptions& options, const delivery::ClipSource& run,
                          const delivery::DeliveryOptions& base, const SoundBank& bank)
{
    delivery::RunRequest request{run, base, outputPlace(options), options.name, options.variations, {}, {}};
    if (options.batch.isNotEmpty())
    {
        const auto manifest =
            delivery::readManifest(manifestText(options.batch), options.batch, options.seed.value_or(1));
        if (!manifest.ok())
            throw Failure{manifest.error};
        request.manifest = manifest.clips;
        if (options.shard.isNotEmpty())
            request.manifest = delivery::clipsOfShard(manifest.clips, *delivery::parseShard(options.shard));
    }
    if (options.planJson.isNotEmpty())
        request.planJson = pathArgument(options.planJson);
    auto plan = delivery::planRun(request, bank);
    if (!plan.ok())
        throw Failure{options.batch + ": " + plan.error + ": " + texts::unableToReadBank.text(false) + " (" +
                      bankDetail(bank) + ")"};
    return plan;
}

// Refuses, before anything is written, a run whose outputs would overwrite each other or what it reads, or,
// with --no-clobber, any existing file.
void checkOutputs(const CliOptions& options, const delivery::RunPlan& plan, const juce::File& preset)
{
    const auto usage = [](const juce::String& text) { return Failure{text, exitUsage}; };

    if (options.savePreset.isNotEmpty() && isFolderNatively(pathArgument(options.savePreset)))
        throw usage("--save-preset needs a file name, not a folder: " + options.savePreset);
    for (const auto& planFile : plan.planFiles)
        if (isFolderNatively(planFile.file))
            throw usage("--plan-json needs a file name, not a folder: " + planFile.file.getFullPathName());
    const auto place = outputPlace(options);
    if (place.writtenDirectly)
    {
        if (plan.jobs.size() > 1 || jobFiles(plan.jobs.front()).size() > 1)
        {
            if (options.markers)
                throw usage("--markers needs a regular file or folder to write to, not " + options.out + ".");
            throw usage("--out " + options.out + " takes one file: no --variations and no --separate saddle file.");
        }
    }
    if (place.file && (options.name.isNotEmpty() || options.batch.isNotEmpty()))
        throw usage("--out " + options.out + " must be a folder with --name or --batch.");

    std::vector<std::pair<juce::String, juce::Array<juce::File>>> others;
    for (const auto& planFile : plan.planFiles)
        others.push_back({planFile.label, {planFile.file}});
    if (preset != juce::File())
        others.push_back({"--save-preset", {preset}});
    if (const auto collision = delivery::jobCollision(plan.jobs, others))
        throw usage(*collision);

    juce::Array<juce::File> all;
    for (const auto& job : plan.jobs)
        all.addArray(delivery::jobFiles(job));
    for (const auto& [label, files] : others)
        all.addArray(files);

    std::map<juce::String, juce::String> inputs;
    if (options.preset.isNotEmpty())
        inputs[fileIdentity(pathArgument(options.preset))] = options.preset;
    for (const auto& recording : options.recordings)
        inputs[fileIdentity(pathArgument(recording))] = recording;
    if (options.batch.isNotEmpty())
        inputs[fileIdentity(pathArgument(options.batch))] = options.batch;
    if (options.scene.isNotEmpty())
        inputs[fileIdentity(pathArgument(options.scene))] = options.scene;
    for (const auto& file : all)
        if (const auto input = inputs.find(fileIdentity(file)); input != inputs.end())
            throw usage("An output would overwrite an input: " + input->second);

    if (options.noClobber)
        for (const auto& file : all)
            if (!isWrittenDirectly(file) && (file.exists() || file.isSymbolicLink()))
                throw usage("--no-clobber: " + file.getFullPathName() + " exists.");

    // A folder where a file is to go is never replaced; say so before anything else is written.
    for (const auto& file : all)
        if (isFolderNatively(file))
            throw Failure{
                withDetail(texts::writeFailed.text(false), file.getFullPathName() + ": is a folder")};
}

// Before anything is written: an output on standard output moves the printed paths to standard error, and
// an --out folder that does not exist yet is made.
void prepareOutputs(const CliOptions& options, const delivery::RunPlan& plan)
{
    juce::Array<juce::File> all;
    for (const auto& job : plan.jobs)
        all.addArray(delivery::jobFiles(job));
    for (const auto& planFile : plan.planFiles)
        all.add(planFile.file);
    for (const auto& file : all)
    {
        if (file == standardOutputFile() && !printer.standardOutputOpen)
            throw Failure{texts::writeFailed.text(false) + " (standard output)"};
        if (file == standardOutputFile() || isSameFile(file, standardOutputFile()))
            printer.toStandardError = true;
    }
    const auto place = outputPlace(options);
    if (!place.file && options.out.isNotEmpty() && !isFolderNatively(place.folder) &&
        !createFoldersNatively(place.folder))
        throw Failure{withDetail(texts::writeFailed.text(false), place.folder.getFullPathName())};
}

// Writes the run's plan JSON files, each holding its clips, and prints their paths.
void writePlanFiles(const CliOptions& options, const delivery::RunPlan& plan,
                    const std::vector<juce::Array<juce::var>>& plans)
{
    for (size_t p = 0; p < plan.planFiles.size(); ++p)
    {
        const auto text = delivery::planJsonText(plans[p]);
        const auto written = options.noClobber ? writeNewFileSafely(plan.planFiles[p].file, text)
                                               : writeFileSafely(plan.planFiles[p].file, text);
        if (written.failed())
            throw Failure{withDetail(texts::writeFailed.text(false), written.getErrorMessage())};
        printer.print(plan.planFiles[p].file);
    }
}

// One date and time for every broadcast chunk of the run, asked for on the line or in the manifest.
void stampBroadcastChunks(delivery::RunPlan& plan)
{
    if (std::none_of(plan.jobs.begin(), plan.jobs.end(), [](const auto& job) { return job.options.bext; }))
        return;
    const auto stamp = originationStampNow();
    if (!stamp)
        throw Failure{"SOURCE_DATE_EPOCH must be whole seconds since 1970 (digits only) up to the year 9999.",
                      exitUsage};
    for (auto& job : plan.jobs)
        job.options.stamp = *stamp;
}

// The run's delivery options from the command line.
delivery::DeliveryOptions deliveryOptions(const CliOptions& options)
{
    delivery::DeliveryOptions base;
    base.markers = options.markers;
    base.loudness = options.loudness;
    base.truePeak = options.truePeak;
    base.limit = options.limit;
    base.loopPoints = options.loopPoints;
    base.bext = options.bext;
    base.keepExistingFiles = options.noClobber;
    return base;
}

// --scene: the file read whole (or refused) before anything is loaded or written, rendered on the worker
// pool and written as one clip.
int runScene(const CliOptions& options)
{
    const auto read = scene::readSceneFile(pathArgument(options.scene));
    if (!read.ok())
        throw Failure{"Scene file error. " + read.error};
    const auto& scene = *read.scene;

    SoundBank bank;
    const auto failure = [&bank](const std::exception& e)
    {
        const auto what = juce::String::fromUTF8(e.what());
        return Failure{bankRenderFailure(what, bank).value_or(texts::renderErrorPrefix.text(false) + what)};
    };
    if (std::any_of(scene.riders.begin(), scene.riders.end(), [](const auto& rider) { return rider.settings.saddle; }))
    {
        try
        {
            bank.ensureSaddleBank();
        }
        catch (const std::exception& e)
        {
            throw failure(e);
        }
    }

    const int format = options.format.value_or(0);
    const auto separate = requestedFlag(options, "separate").value_or(false);
    const auto settings = scene::sceneExportSettings(scene, format, separate);
    const auto place = outputPlace(options);
    const auto target =
        place.file || options.name.isNotEmpty()
            ? delivery::clipTarget(place, options.name, settings, 1, 1)
            : literalChild(place.folder, scene::sceneBaseName(scene) + exportFormat(format).extension);

    delivery::RunPlan plan;
    delivery::ClipJob job;
    job.source.settings = settings;
    job.target = target;
    job.options = deliveryOptions(options);
    job.label = "the scene";
    plan.jobs.push_back(std::move(job));
    if (options.planJson.isNotEmpty())
    {
        plan.planFiles.push_back({pathArgument(options.planJson), -1, "--plan-json"});
        plan.jobs.front().options.planJson = true;
    }
    stampBroadcastChunks(plan);
    checkOutputs(options, plan, juce::File());
    prepareOutputs(options, plan);

    // --jobs N: the calling thread and N - 1 workers (a scene's work items are short: more threads than
    // 64 only cost their start); the bytes are the same for any count.
    std::unique_ptr<WorkerPool> ownPool;
    if (options.jobs > 0)
        ownPool = std::make_unique<WorkerPool>(std::min(options.jobs, 64) - 1);
    delivery::DeliveredClip clip;
    try
    {
        const auto rendered = scene::renderScene(
            scene, format, [&bank](int surface, bool normalise) { return bank.loadSurfaceSamples(surface, normalise); },
            bank.saddleRecording, bank.saddleSlices, ownPool != nullptr ? *ownPool : WorkerPool::shared());
        clip = scene::deliverScene(scene, rendered, settings, target, plan.jobs.front().options);
    }
    catch (const delivery::DeliveryError& e)
    {
        throw Failure{withDetail(exportStatusText(e.outcome, false), e.outcome.failureDetail)};
    }
    catch (const std::exception& e)
    {
        throw failure(e);
    }
    for (const auto& note : clip.notes)
        printError(note);
    for (const auto& file : clip.files)
        printer.print(file);
    writePlanFiles(options, plan, {juce::Array<juce::var>{clip.planJson}});
    return 0;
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
    if (options.scene.isNotEmpty())
        return runScene(options);

    // The first clip's planner starts now, on a thread of its own: making its runtime and evaluating the
    // script take about as long as loading the samples, which its input needs.
    auto firstPlan = std::make_unique<PlannerRun>(gaitScript());
    SoundBank bank;
    HeadlessSession headless(bank);
    auto session = prepareSession(options, headless.session, bank);
    auto& settings = session.settings;
    if (!options.seed && options.batch.isNotEmpty())
        settings.seed = 1;

    auto plan = planRun(options, {settings, session.samples}, deliveryOptions(options), bank);
    stampBroadcastChunks(plan);
    if (plan.jobs.empty())
    {
        // More machines than lines: this one has nothing to do, which is no failure of the job array.
        printError(options.batch + ": shard " + options.shard + " holds no clips");
        return 0;
    }

    if (std::any_of(plan.jobs.begin(), plan.jobs.end(), [](const auto& job) { return job.source.settings.saddle; }))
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

    const auto presetTarget =
        options.savePreset.isNotEmpty() ? presetFileFor(pathArgument(options.savePreset)) : juce::File();
    checkOutputs(options, plan, presetTarget);
    prepareOutputs(options, plan);

    const int jobs = delivery::workerCount(options.jobs, (int)plan.jobs.size());
    std::vector<juce::Array<juce::var>> plans(plan.planFiles.size());
    Progress progress((int)plan.jobs.size());
    progress.update(0);
    try
    {
        delivery::deliverJobs(plan.jobs, jobs, bank.saddleRecording, bank.saddleSlices, std::move(firstPlan),
                              [&](size_t n, delivery::DeliveredClip& clip)
                              {
                                  progress.clear();
                                  for (const auto& note : clip.notes)
                                      printError(note);
                                  for (const auto& file : clip.files)
                                      printer.print(file);
                                  for (size_t p = 0; p < plan.planFiles.size(); ++p)
                                      if (plan.planFiles[p].group < 0 ||
                                          plan.planFiles[p].group == plan.jobs[n].group)
                                          plans[p].add(clip.planJson);
                                  progress.update((int)n + 1);
                              });
    }
    catch (const Failure&)
    {
        throw;
    }
    catch (const delivery::DeliveryError& e)
    {
        throw Failure{withDetail(exportStatusText(e.outcome, false), e.outcome.failureDetail)};
    }
    catch (const PlannerScriptError& e)
    {
        auto text = renderFailure(juce::String::fromUTF8(e.what()), bank, session.samples);
        if (e.where().isNotEmpty())
            text << " (" << e.where() << ")";
        throw Failure{text};
    }
    catch (const std::exception& e)
    {
        throw Failure{renderFailure(juce::String::fromUTF8(e.what()), bank, session.samples)};
    }
    progress.clear();

    writePlanFiles(options, plan, plans);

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
