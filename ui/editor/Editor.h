#pragma once

#include "audio/output/Export.h"
#include "audio/output/Player.h"
#include "audio/render/RenderJob.h"
#include "audio/sources/SoundBank.h"
#include "session/Session.h"
#include "settings/Language.h"
#include "settings/Texts.h"
#include "ui/controls/Dial.h"
#include "ui/controls/DragArea.h"
#include "ui/controls/GaitButton.h"
#include "ui/controls/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <map>
#include <memory>
#include <vector>

namespace clop
{

// Where the editor keeps its files, which language the system speaks and whether it opens the sound card.
// The defaults are the user's real folders; tests pass temporary folders and no device.
struct EditorEnvironment
{
    juce::File dataFolder = defaultDataFolder();
    juce::File rendersFolder = defaultRendersFolder();
    juce::String systemLanguage = systemLanguageCode();
    bool openAudioDevice = true;
};

// The window's one content component: a thin view over a Session. It builds and lays out the controls,
// forwards every action to the session and mirrors the session's state back into the controls. Everything
// is public so that tests can reach the controls and the layout rectangles directly.
class Editor : public juce::Component,
               public juce::Timer,
               public juce::FileDragAndDropTarget,
               public juce::DragAndDropContainer
{
public:
    Editor();
    explicit Editor(const EditorEnvironment& environment);
    ~Editor() override;

    void mouseDown(const juce::MouseEvent& event) override;
    bool keyPressed(const juce::KeyPress& key) override; // ui/editor/EditorTransport.cpp
    void paint(juce::Graphics& g) override;              // ui/editor/EditorPaint.cpp
    void resized() override;

    void timerCallback() override;

    bool isInterestedInFileDrag(const juce::StringArray& files) override;
    void filesDropped(const juce::StringArray& files, int x, int y) override;

    // Mirrors the session into the controls without notifications, then lays out and repaints.
    void refreshControls();
    // Relabels every control and combo in the chosen language (through the session, which remembers it).
    void applyLanguage(bool polish);
    void scheduleRender();
    // Dialog mode asks for a file; drag mode writes the drag files and starts the system's file drag.
    void exportRender(bool dragMode);
    // A finished render job, back on the message thread.
    void handBack(const RenderOutcome& outcome);
    void apply(ViewUpdate update);

    // Transport (ui/editor/EditorTransport.cpp).
    void togglePlay();
    void stopPlayback();
    void selectGait(int gaitIndex);

    // Dialogs (ui/editor/EditorDialogs.cpp).
    void openImportChooser();
    void askSplitAndImport(const juce::StringArray& paths);
    void savePresetDialog();
    void loadPresetDialog();
    // Both preset dialogs: open in the data folder on "*.clopwright", then hand the chosen file to the
    // session, first asking the session's question about it when there is one (a null question asks none).
    void presetDialog(const BilingualText& title, int flags, ViewUpdate (Session::*action)(const juce::File&),
                      juce::String (Session::*question)(const juce::File&) const);
    void exportDialog();
    // Runs write at once when question is empty; otherwise asks it first (Replace / Cancel) and runs write
    // only on Replace.
    void writeAfterAsking(const juce::String& question, const BilingualText& title,
                          std::function<void()> write);

    // Construction steps (ui/editor/EditorSetup.cpp).
    void setupButtons();
    void setupControls();
    void runRenderJob(Session::RenderWork work);

    // Every text button by its member name, in declaration order; the layout places controls by these names.
    std::vector<std::pair<const char*, juce::Component*>> namedControls();

    EditorEnvironment environment;

    Theme theme;
    SoundBank soundBank;
    Player player;
    Session session;
    juce::ThreadPool renderPool{1};

    juce::ComboBox surfaceBox, characterBox, sectionBox, transitionBox, formatBox;
    std::array<GaitButton, 4> gaitButtons;

    juce::TextButton samplesButton, polishButton, englishButton, addSamplesButton, removeAllButton,
        normalizeButton, prevPageButton, nextPageButton, savePresetButton, loadPresetButton, playButton,
        stopButton, loopButton, rerollButton, exportButton, resetButton, saddleButton, separateSaddleButton,
        startFromRestButton, stopAtEndButton, leadButton, hoofSoloButton, hoofMuteButton, saddleSoloButton,
        saddleMuteButton, naturalnessTabButton, transitionsTabButton;

    DragArea waveArea, dragBox;

    std::map<juce::String, std::unique_ptr<Dial>> dials;
    std::map<juce::String, juce::String> dialLabels;

    juce::Rectangle<int> samplesPanelArea, centreArea, rightPanelArea, bottomBarArea, sampleListArea,
        timelineArea, clockArea;
    std::vector<juce::Rectangle<int>> dialLabelAreas;
    juce::StringArray visibleDialKeys;

    juce::Image headerImage;
    // The header picture and the logo (the walk silhouette) at the sizes the header shows them, made once.
    juce::Image fittedHeaderImage, fittedLogo;

    // A dialog in flight keeps its chooser here until its callback has run.
    std::unique_ptr<juce::FileChooser> chooser;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Editor)
};

} // namespace clop
