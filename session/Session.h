#pragma once

#include "audio/output/Player.h"
#include "audio/render/RenderJob.h"
#include "audio/sources/SoundBank.h"
#include "model/ParameterSet.h"
#include "model/Render.h"
#include "model/Sample.h"
#include "session/RenderState.h"
#include "settings/ParameterOps.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <optional>

namespace clop
{

struct ImportResult;
struct PresetLoadOutcome;

// What the view must do after an action.
enum class ViewUpdate
{
    none,    // nothing visible changed
    repaint, // painted state changed (sample rows, paging, preview highlight, status): repaint
    refresh  // the state behind the controls changed: mirror it into the controls, relayout and repaint
};

// The user's answer to "Split the recordings into individual impacts?".
enum class SplitAnswer
{
    split,
    oneHitPerFile,
    cancel
};

// One working session of the window, without the window: the Parameter set, the sample list, the current
// render and its scheduling, the transport, the preview of single samples, the files of the last drag, the
// interface language and the status line. Every operation runs on the message thread and says what the view
// must do instead of calling it. Time comes from an injected clock and render jobs go to an injected runner,
// so tests drive both; the window passes juce::Time and its one-thread pool.
class Session
{
public:
    // Wall-clock time in milliseconds.
    using Clock = std::function<juce::int64()>;
    // The body of one render job: it holds its own copies of the settings and the sample list and runs on the
    // render worker.
    using RenderWork = std::function<RenderOutcome()>;
    // Hands a job body to the worker. Whoever runs it posts its outcome back to deliverRender on the message
    // thread (the window through a SafePointer, so a closed window ignores it).
    using JobRunner = std::function<void(RenderWork)>;

    // The bank and the player outlive the session, and the runner's worker must be drained before either is
    // destroyed. dataFolder holds language.txt (a default File keeps the language in memory only, as the
    // command line does); rendersFolder receives drag exports.
    Session(SoundBank& bank, Player& player, Clock clock, JobRunner runJob, juce::File dataFolder,
            juce::File rendersFolder);

    // --- Language ---
    // The start-up choice: language.txt when it exists ("pl" exactly means Polish), else the system language
    // code (Polish when it starts with "pl", ignoring case); then applyLanguage with the result.
    ViewUpdate startUpLanguage(const juce::String& systemLanguage);
    // Stores the flag, rewrites language.txt ("pl" or "en"; failures ignored) and clears the status. Never
    // touches the settings, the samples, the render or playback.
    ViewUpdate applyLanguage(bool polish);

    // --- The Parameter set's operations; each schedules a render unless it only refreshes ---
    ViewUpdate setValue(const std::string& key, double value);
    ViewUpdate applyCharacter(int characterIndex);
    ViewUpdate selectGait(int gaitIndex);
    ViewUpdate selectTransitionMode(int modeIndex);
    ViewUpdate selectExportFormat(int formatIndex);
    ViewUpdate rerollSeed();
    ViewUpdate resetSection(); // the current section's keys
    // separate also forgets the drag files and normalize affects only later imports: both refresh only.
    ViewUpdate toggleFlag(ParameterFlag flag);

    // --- The sample list ---
    // Loads the surface's built-in samples (an index below 0 is ignored). On failure nothing changes but the
    // status, "Unable to read sounds.bin".
    ViewUpdate chooseSurface(int surfaceIndex);
    // The second half of chooseSurface, for a caller that selected the samples itself (the command line,
    // which needs to know whether they could be read): none means the bank could not be read.
    ViewUpdate applySurfaceSamples(int surfaceIndex, std::optional<SampleList> chosen);
    // No surface: terrain -1 and the built-in samples dropped, the user's own kept in order.
    ViewUpdate clearSurface();
    // The import after the split question: Cancel does nothing; otherwise appends what could be used and
    // reports the skipped count.
    ViewUpdate addRecordings(const juce::StringArray& paths, SplitAnswer answer);
    // The second half of addRecordings, for a caller that imported the files itself: appends the samples and
    // reports the skipped ones.
    ViewUpdate addImported(const ImportResult& imported);
    // Whether the window takes a file drag at all: at least one of the files has an audio extension (any
    // case). A drop then hands every path to the import, which counts the unusable ones as skipped.
    static bool wantsFileDrag(const juce::StringArray& paths);
    // The split question's result as the message box reports it: its buttons "Split", "One hit per file"
    // and "Cancel" give 1, 2 and 0, and closing the box gives 0.
    static SplitAnswer splitAnswerFor(int buttonResult);
    ViewUpdate removeSample(int index);
    ViewUpdate removeAll();

    // --- Preset files (the view has run the dialog) ---
    ViewUpdate savePreset(const juce::File& chosen);
    ViewUpdate loadPreset(const juce::File& file);
    // The second half of loadPreset, for a caller that read the file itself: applies a loaded preset all at
    // once, or only reports a failure.
    ViewUpdate applyPreset(PresetLoadOutcome&& outcome);

    // --- Replacing a file the dialog did not ask about ---
    // The chooser warns only about the name as typed; the file written takes the format's (or the preset's)
    // extension instead. When that changes the name and a file of the final name exists, these give the
    // question to ask before writing ("“clip.wav” already exists. Replace it?"); otherwise an empty text.
    juce::String exportReplaceQuestion(const juce::File& chosen) const;
    juce::String presetReplaceQuestion(const juce::File& chosen) const;

    // --- Export ---
    // The Export button's dialog proposal: the base name plus extension in the user's music folder.
    juce::File proposedExportFile() const;
    ViewUpdate exportToFile(const juce::File& chosen);
    // A drag from the waveform or the drag box: the files to hand to the system's drag, reusing those of the
    // last drag while nothing changed and they all still exist (a drop target may have moved them away; then
    // they are written again into a new folder); empty when there is nothing to drag (no render, or a
    // failure, which is then on the status line).
    juce::StringArray prepareDrag();

    // --- Transport and preview ---
    ViewUpdate togglePlay();
    ViewUpdate stopPlayback();
    // A click on a sample row outside its delete zone: previews the sample, or stops it when it is the one
    // already playing.
    ViewUpdate previewSample(int index);

    // --- Scheduling ---
    // Marks the render stale: new generation, playback stopped, no render, no drag files, no status, and a
    // render due 90 ms from now when there are samples.
    void scheduleRender();
    // The 24 Hz timer: launches a due render when none runs and ends a finished preview. Returns repaint when
    // the sample rows must be repainted (a preview ended).
    ViewUpdate tick();
    // The hand-back of a job: frees the worker, drops a stale outcome, otherwise installs the render (and its
    // overviews) or the error text.
    ViewUpdate deliverRender(const RenderOutcome& outcome);
    // Asks the running job, if any, to stop at its next check; its outcome comes back cancelled and is
    // dropped. For closing the window: the wait for the worker is then at most the planner's remaining run.
    void cancelRender();

    // --- Presentation state ---
    ViewUpdate setSection(int section); // clamped to 0 ... 7
    ViewUpdate toggleSamplesPanel();
    ViewUpdate previousPage();
    ViewUpdate nextPage();
    // The layout's rows per page (at least 1); pulls the page back so it never lies past the last sample.
    void setSamplesPerPage(int rows);
    // A failure the view met on its own (the audio device), shown on the status line.
    void setStatusMessage(const juce::String& text);

    // --- Reads for the view ---
    const ParameterSet& params() const { return parameters; }
    const SampleList& samples() const { return sampleList; }
    const RenderPtr& currentRender() const { return render.currentRender; }
    bool polish() const { return polishInterface; }
    bool renderPending() const { return pending; }
    bool renderBusy() const { return render.renderInProgress; }
    juce::int64 renderDueMs() const { return dueMs; }
    int renderGeneration() const { return render.renderGeneration.load(); }
    int previewIndex() const { return preview; }
    const juce::StringArray& dragFiles() const { return dragged; }
    int samplePage() const { return page; }
    int samplesPerPage() const { return rowsPerPage; }
    bool samplesPanelVisible() const { return panelVisible; }
    int section() const { return currentSection; }
    juce::StringArray visibleDialKeys() const; // the current section's keys
    const juce::String& statusMessage() const { return render.status; }
    // What the status line shows: "Rendering…" while pending or busy, else the status message, else the
    // empty-list hint, else nothing.
    juce::String statusLine() const;
    // "Pause" while the current render plays (not a preview), otherwise "Play", in the interface language.
    juce::String playButtonText() const;
    // The clock and playhead time in seconds: 0 during a preview.
    double playClock() const;
    // The overviews of the current render; empty without one.
    const std::vector<float>& hoofPeaks() const { return hoofPeakList; }
    const std::vector<float>& saddlePeaks() const { return saddlePeakList; }
    juce::File dataFolder() const { return dataDirectory; }
    juce::File languageFile() const;
    juce::File rendersFolder() const { return rendersDirectory; }

private:
    // Schedules after a change that affects the sound; refresh otherwise.
    ViewUpdate afterChange(ParameterChange change);
    // Keeps the page within the list: never past the last sample, 0 without samples.
    void clampPage();

    SoundBank& bank;
    Player& player;
    Clock clock;
    JobRunner runJob;
    juce::File dataDirectory;
    juce::File rendersDirectory;

    ParameterSet parameters;
    juce::Random seedGenerator; // Reroll's own, used on the message thread only
    SampleList sampleList;
    RenderState render;
    std::shared_ptr<std::atomic<bool>> jobCancel; // the latest job's flag; each job has its own
    std::vector<float> hoofPeakList, saddlePeakList;
    bool polishInterface = true;
    bool pending = false;
    juce::int64 dueMs = 0;
    int preview = -1;
    juce::StringArray dragged;
    int page = 0;
    int rowsPerPage = 1;
    bool panelVisible = true;
    int currentSection = 1;

    JUCE_DECLARE_NON_COPYABLE(Session)
};

} // namespace clop
