/*
 * Builds the editor, connects its controls to the session, and copies the session's state back
 * into them. A user action calls a handler, which in most cases changes the session and passes the
 * result to apply. In the other direction refreshControls writes the session's values into the
 * controls without notifications, so a refresh never looks like user input. applyLanguage replaces
 * the texts and ends with such a refresh. The destructor stops the timer, the render jobs and the
 * player before the members go.
 */
#include "ui/editor/Editor.h"

#include "settings/DurationText.h"
#include "settings/ExportFormats.h"
#include "settings/ParameterTable.h"
#include "settings/Texts.h"
#include "ui/art/Artwork.h"
#include "ui/controls/Drawing.h"

namespace clop
{

Editor::Editor() : Editor(EditorEnvironment{}) {}

// The session receives its clock and its way of running renders as functions, and the second one
// leads to runRenderJob on this editor. In the body the order matters: the controls are set up
// before setSize, which triggers a layout, and the session chooses its language before
// applyLanguage reads it.
Editor::Editor(const EditorEnvironment& env)
    : environment(env), session(
                            soundBank, player, [] { return juce::Time::currentTimeMillis(); },
                            [this](Session::RenderWork work) { runRenderJob(std::move(work)); },
                            env.dataFolder, env.rendersFolder),
      headerImage(headerPicture())
{
    setLookAndFeel(&theme);
    setWantsKeyboardFocus(true);
    setupButtons();
    setupControls();
    // Both pictures are scaled once here, so painting only has to place them. The logo is the
    // first gait button's silhouette, which setupControls assigns, so this must come after it.
    fittedHeaderImage = fitImageWithin(headerImage, 113, 72);
    fittedLogo = fitImageWithin(gaitButtons[0].silhouette(), 41, 28);
    setSize(1200, 740);

    session.startUpLanguage(environment.systemLanguage);
    applyLanguage(session.polish());

    if (environment.openAudioDevice)
    {
        // There are two ways to end up without sound: opening fails with an error text, or it
        // succeeds but leaves no current device. Each sets its own status message.
        const auto error = player.openDefaultDevice();
        // Without any output device playback runs silently; the user is told once, at start.
        if (error.isNotEmpty())
            session.setStatusMessage(error);
        else if (player.deviceManager.getCurrentAudioDevice() == nullptr)
            session.setStatusMessage(texts::noAudioOutput.text(session.polish()));
        repaint();
    }
    // Started last, so the first tick finds the controls, texts and player in place.
    startTimerHz(24);
}

Editor::~Editor()
{
    // No job may outlive the members it reads, and the audio thread must let go of the render before the
    // player goes. A running job is asked to stop first, so the wait is at most the planner's remaining run.
    stopTimer();
    session.cancelRender();
    // The -1 means waiting without a time limit. A job that ends during the wait may still post
    // its outcome, but the SafePointer it carries is empty by the time that message is handled.
    renderPool.removeAllJobs(true, -1);
    player.stop();
    // JUCE requires a look and feel to be detached before it is destroyed.
    setLookAndFeel(nullptr);
}

// Pairs each control with a fixed name. The pointers are not owned by the caller and are valid
// only while the editor exists.
std::vector<std::pair<const char*, juce::Component*>> Editor::namedControls()
{
    return {
        {"samplesButton", &samplesButton},
        {"polishButton", &polishButton},
        {"englishButton", &englishButton},
        {"addSamplesButton", &addSamplesButton},
        {"removeAllButton", &removeAllButton},
        {"normalizeButton", &normalizeButton},
        {"prevPageButton", &prevPageButton},
        {"nextPageButton", &nextPageButton},
        {"savePresetButton", &savePresetButton},
        {"loadPresetButton", &loadPresetButton},
        {"playButton", &playButton},
        {"stopButton", &stopButton},
        {"loopButton", &loopButton},
        {"rerollButton", &rerollButton},
        {"exportButton", &exportButton},
        {"resetButton", &resetButton},
        {"saddleButton", &saddleButton},
        {"separateSaddleButton", &separateSaddleButton},
        {"startFromRestButton", &startFromRestButton},
        {"stopAtEndButton", &stopAtEndButton},
        {"leadButton", &leadButton},
        {"hoofSoloButton", &hoofSoloButton},
        {"hoofMuteButton", &hoofMuteButton},
        {"saddleSoloButton", &saddleSoloButton},
        {"saddleMuteButton", &saddleMuteButton},
        {"naturalnessTabButton", &naturalnessTabButton},
        {"transitionsTabButton", &transitionsTabButton},
        {"surfaceBox", &surfaceBox},
        {"characterBox", &characterBox},
        {"sectionBox", &sectionBox},
        {"transitionBox", &transitionBox},
        {"formatBox", &formatBox},
        {"gait0", &gaitButtons[0]},
        {"gait1", &gaitButtons[1]},
        {"gait2", &gaitButtons[2]},
        {"gait3", &gaitButtons[3]},
        {"waveArea", &waveArea},
        {"dragBox", &dragBox},
    };
}

void Editor::setupButtons()
{
    // The theme picks each button's look by its identity.
    playButton.setComponentID("play");
    stopButton.setComponentID("stop");
    loopButton.setComponentID("loop");
    sectionBox.setComponentID("section");
    naturalnessTabButton.setComponentID("tab");
    transitionsTabButton.setComponentID("tab");
    addSamplesButton.setComponentID("add");
    rerollButton.setComponentID("dice");

    // Makes a click handler for one switch. The flag is captured by value in the inner lambda,
    // because that handler is kept long after this call has returned.
    auto flag = [this](ParameterFlag f) { return [this, f] { apply(session.toggleFlag(f)); }; };

    // Each handler is copied into its button, so the table itself can be local. The two tab
    // buttons jump to sections 3 and 4, counted from zero like the entries of sectionBox, so
    // reordering the sections affects them as well.
    const std::pair<juce::TextButton*, std::function<void()>> wiring[] = {
        {&samplesButton,
         [this]
         {
             // Showing or hiding the panel moves other areas, so the layout is redone before the
             // repaint.
             session.toggleSamplesPanel();
             resized();
             repaint();
         }},
        {&polishButton, [this] { applyLanguage(true); }},
        {&englishButton, [this] { applyLanguage(false); }},
        {&addSamplesButton, [this] { openImportChooser(); }},
        {&removeAllButton, [this] { apply(session.removeAll()); }},
        {&normalizeButton, flag(ParameterFlag::normalize)},
        {&prevPageButton, [this] { apply(session.previousPage()); }},
        {&nextPageButton, [this] { apply(session.nextPage()); }},
        {&savePresetButton, [this] { savePresetDialog(); }},
        {&loadPresetButton, [this] { loadPresetDialog(); }},
        {&playButton, [this] { togglePlay(); }},
        {&stopButton, [this] { stopPlayback(); }},
        {&loopButton, flag(ParameterFlag::loop)},
        {&rerollButton, [this] { apply(session.rerollSeed()); }},
        {&exportButton, [this] { exportRender(false); }},
        {&resetButton, [this] { apply(session.resetSection()); }},
        {&saddleButton, flag(ParameterFlag::saddle)},
        {&separateSaddleButton, flag(ParameterFlag::separate)},
        {&startFromRestButton, flag(ParameterFlag::start)},
        {&stopAtEndButton, flag(ParameterFlag::stop)},
        {&leadButton, flag(ParameterFlag::left)},
        {&hoofSoloButton, flag(ParameterFlag::hs)},
        {&hoofMuteButton, flag(ParameterFlag::hm)},
        {&saddleSoloButton, flag(ParameterFlag::ss)},
        {&saddleMuteButton, flag(ParameterFlag::sm)},
        {&naturalnessTabButton, [this] { apply(session.setSection(3)); }},
        {&transitionsTabButton, [this] { apply(session.setSection(4)); }},
    };
    // Buttons never keep the keyboard focus: a click leaves it with the editor, so Return cannot repeat the
    // last click and Space reaches the editor's play shortcut.
    for (const auto& [button, handler] : wiring)
    {
        addAndMakeVisible(*button);
        button->onClick = handler;
        button->setWantsKeyboardFocus(false);
    }
    exportButton.setComponentID("primary");

    // The index is captured by value, so each button keeps its own gait number instead of sharing
    // the loop variable.
    for (int i = 0; i < static_cast<int>(gaitButtons.size()); ++i)
    {
        addAndMakeVisible(gaitButtons[static_cast<size_t>(i)]);
        gaitButtons[static_cast<size_t>(i)].onClick = [this, i] { selectGait(i); };
        gaitButtons[static_cast<size_t>(i)].setWantsKeyboardFocus(false);
    }

    // Dragging from the waveform or from the box starts the same export. The argument true sets it
    // apart from the export button, which passes false.
    for (auto* area : {&waveArea, &dragBox})
    {
        addAndMakeVisible(*area);
        area->setMouseCursor(juce::MouseCursor::DraggingHandCursor);
        area->onDragStart = [this] { exportRender(true); };
    }
}

// Connects the boxes and creates one dial for each entry of the parameter table, so a new
// parameter gets its dial without a change here. The texts of the boxes are filled in later by
// applyLanguage.
void Editor::setupControls()
{
    for (auto* box : {&surfaceBox, &characterBox, &sectionBox, &transitionBox, &formatBox})
        addAndMakeVisible(*box);
    // The handlers pass positions counted from zero, while refreshControls selects by ids counted
    // from one. JUCE reports -1 as the position when nothing is selected.
    surfaceBox.onChange = [this] { apply(session.chooseSurface(surfaceBox.getSelectedItemIndex())); };
    characterBox.onChange = [this] { apply(session.applyCharacter(characterBox.getSelectedItemIndex())); };
    sectionBox.onChange = [this] { apply(session.setSection(sectionBox.getSelectedItemIndex())); };
    transitionBox.onChange = [this]
    { apply(session.selectTransitionMode(transitionBox.getSelectedItemIndex())); };
    formatBox.onChange = [this] { apply(session.selectExportFormat(formatBox.getSelectedItemIndex())); };

    for (const auto& [key, spec] : parameterTable())
    {
        auto dial = std::make_unique<Dial>();
        const juce::String name(key);
        dial->setComponentID(name);
        addAndMakeVisible(*dial);
        dial->setRange(spec.minimum, spec.maximum, spec.step);
        dial->setSliderStyle(juce::Slider::LinearHorizontal);
        // These three dials get a text box of 200 pixels instead of 68.
        const bool wide = key == "tempo" || key == "duration" || key == "sampleVariant";
        dial->setTextBoxStyle(juce::Slider::TextBoxRight, false, wide ? 200 : 68, 24);
        // Matches by ending, so every key that ends in "Volume", such as saddleVolume, is shown in
        // decibels.
        if (name.endsWith("Volume"))
            dial->setTextValueSuffix(" dB");
        else if (key == "tempo")
            dial->setTextValueSuffix(" BPM");
        else if (key == "sampleVariant")
            dial->setTextValueSuffix(" %");
        if (key == "duration")
        {
            // The two functions form a pair: text produced by the first must be readable by the
            // second, or editing the box would change the value. updateText then rewrites the box,
            // which was first filled with the default number format.
            dial->textFromValueFunction = [](double seconds) { return formatDuration(seconds); };
            dial->valueFromTextFunction = [](const juce::String& text) { return parseDuration(text); };
            dial->updateText();
        }
        // The key is copied because the handler outlives the loop. The raw pointer is taken before
        // the dial moves into the map and stays valid, since moving a unique_ptr leaves the object
        // where it is, and the dial owns this handler.
        dial->onValueChange = [this, key = key, d = dial.get()]
        { apply(session.setValue(key, d->getValue())); };
        dials[name] = std::move(dial);
    }

    // The constructor reads the first of these silhouettes to make the logo.
    for (int i = 0; i < static_cast<int>(gaitButtons.size()); ++i)
        gaitButtons[static_cast<size_t>(i)].setSilhouette(gaitSilhouette(i));
}

// Clearing the boxes loses their selections, so the closing refreshControls is needed to restore
// them. The session has to switch language before that call and before playButtonText, because
// both take the language from the session.
void Editor::applyLanguage(bool polish)
{
    auto refill = [](juce::ComboBox& box, const juce::StringArray& items)
    {
        // Clearing with a notification would run the box's onChange as if the user had picked
        // something. Ids start at 1 because JUCE reserves 0 for no selection.
        box.clear(juce::dontSendNotification);
        box.addItemList(items, 1);
    };
    refill(surfaceBox, texts::surfaces.items(polish));
    surfaceBox.setTextWhenNothingSelected(texts::noSurface.text(polish));
    refill(characterBox, texts::characters.items(polish));
    // The custom entry can be displayed as the current character but not picked from the list. The
    // added 1 turns its position into an id.
    characterBox.setItemEnabled(customCharacter + 1, false);
    refill(sectionBox, texts::sections.items(polish));
    refill(transitionBox, texts::transitionModes.items(polish));
    refill(formatBox, exportFormatLabels(polish));

    const auto gaitTexts = texts::gaits.items(polish);
    for (int i = 0; i < static_cast<int>(gaitButtons.size()); ++i)
        gaitButtons[static_cast<size_t>(i)].setButtonText(gaitTexts[i]);

    // playButton and leadButton are missing here because their captions depend on state as well as
    // language: one comes from the session below, the other is set in refreshControls.
    const std::pair<juce::TextButton*, const BilingualText*> labels[] = {
        {&samplesButton, &texts::samplesButton},
        {&polishButton, &texts::polishButton},
        {&englishButton, &texts::englishButton},
        {&addSamplesButton, &texts::addSamplesButton},
        {&removeAllButton, &texts::removeAllButton},
        {&normalizeButton, &texts::normalizeButton},
        {&prevPageButton, &texts::prevPageButton},
        {&nextPageButton, &texts::nextPageButton},
        {&savePresetButton, &texts::savePresetButton},
        {&loadPresetButton, &texts::loadPresetButton},
        {&stopButton, &texts::stopButton},
        {&loopButton, &texts::loopButton},
        {&rerollButton, &texts::rerollButton},
        {&exportButton, &texts::exportButton},
        {&resetButton, &texts::resetButton},
        {&saddleButton, &texts::saddleButton},
        {&separateSaddleButton, &texts::separateSaddleButton},
        {&startFromRestButton, &texts::startFromRestButton},
        {&stopAtEndButton, &texts::stopAtEndButton},
        {&hoofSoloButton, &texts::soloButton},
        {&hoofMuteButton, &texts::muteButton},
        {&saddleSoloButton, &texts::soloButton},
        {&saddleMuteButton, &texts::muteButton},
        {&naturalnessTabButton, &texts::naturalnessTabButton},
        {&transitionsTabButton, &texts::transitionsTabButton},
    };
    for (const auto& [button, text] : labels)
        button->setButtonText(text->text(polish));

    dialLabels.clear();
    for (const char* key : labelledDialKeys())
        dialLabels[key] = dialLabel(key, polish);

    session.applyLanguage(polish);
    // The timer keeps this current; setting it here relabels it at once rather than on the next tick.
    playButton.setButtonText(session.playButtonText());
    refreshControls();
}

// Makes the controls agree with the session and can be called at any time, since it changes
// nothing in the session. Values are set quietly, because a notification would run the handlers
// and send the same values back through apply.
void Editor::refreshControls()
{
    const auto& p = session.params();
    const bool polish = session.polish();
    const auto quiet = juce::dontSendNotification;

    polishButton.setToggleState(polish, quiet);
    englishButton.setToggleState(!polish, quiet);
    saddleButton.setToggleState(p.saddle, quiet);
    separateSaddleButton.setToggleState(p.separate, quiet);
    loopButton.setToggleState(p.loop, quiet);
    startFromRestButton.setToggleState(p.start, quiet);
    stopAtEndButton.setToggleState(p.stop, quiet);
    normalizeButton.setToggleState(p.normalize, quiet);
    hoofSoloButton.setToggleState(p.hs, quiet);
    hoofMuteButton.setToggleState(p.hm, quiet);
    saddleSoloButton.setToggleState(p.ss, quiet);
    saddleMuteButton.setToggleState(p.sm, quiet);
    leadButton.setToggleState(p.left, quiet);

    leadButton.setButtonText((p.left ? texts::leftLead : texts::rightLead).text(polish));

    for (int i = 0; i < static_cast<int>(gaitButtons.size()); ++i)
        gaitButtons[static_cast<size_t>(i)].setToggleState(i == p.gait, quiet);

    // Adding 1 turns a zero-based value into a box id, so character 0 selects id 1. A terrain of
    // -1 would give id 0, which clears the selection and shows the text set for an empty surface
    // box.
    characterBox.setSelectedId(p.character + 1, quiet);
    surfaceBox.setSelectedId(p.terrain + 1, quiet);
    sectionBox.setSelectedId(session.section() + 1, quiet);
    transitionBox.setSelectedId(p.mode + 1, quiet);
    formatBox.setSelectedId(p.format + 1, quiet);

    // A dial whose key has no stored value keeps the one it shows.
    for (auto& [key, dial] : dials)
    {
        const auto it = p.values.find(key.toStdString());
        if (it != p.values.end())
            dial->setValue(it->second, quiet);
    }

    // Relies on the parameter table having a saddleVolume entry, because operator[] on a missing
    // key would yield an empty pointer.
    dials["saddleVolume"]->setEnabled(p.saddle);
    separateSaddleButton.setEnabled(p.saddle);
    // Starting from rest and stopping at the end can be switched only while looping is off. Their
    // toggle states are kept.
    startFromRestButton.setEnabled(!p.loop);
    stopAtEndButton.setEnabled(!p.loop);
    const bool hasRender = session.currentRender() != nullptr;
    playButton.setEnabled(hasRender);
    exportButton.setEnabled(hasRender);
    const bool hasSamples = !session.samples().empty();
    rerollButton.setEnabled(hasSamples);
    removeAllButton.setEnabled(hasSamples);

    resized();
    repaint();
}

} // namespace clop
