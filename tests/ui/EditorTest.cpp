/*
 * Runs the whole editor without a window or an audio device and checks that its controls and its
 * session stay in step. A test builds the editor, triggers a change through a control's handler or
 * through apply(), and then reads both sides; expectLaidOut() compares the components with a
 * layout computed afresh from the session. Renders finish on a thread pool and come back as
 * messages, so tests that need one must pump the message loop with pumpUntil(). The last test
 * destroys the editor while such a message is still waiting.
 */
#include "ui/editor/Editor.h"
#include "tests/ui/SyntheticMouse.h"
#include "ui/editor/EditorLayout.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

namespace clop
{
namespace
{

// Runs the message loop until done() holds or the time is up.
template <typename Done> bool pumpUntil(Done done, int timeoutMs = 30000)
{
    // The timer and the hand-back of a render both need the message thread, so waiting here means
    // dispatching in slices of 10 ms. done() is asked before the clock, so a condition that
    // already holds succeeds without dispatching anything.
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMs);
    while (!done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    }
    return true;
}

// A short recording of three decaying knocks.
juce::File writeKnocks(const juce::File& file)
{
    // One second of audio. The last knock ends at 34000 + 6000 = 40000, inside the 48000 samples,
    // so setSample stays in range.
    const int rate = 48000;
    juce::AudioBuffer<float> audio(1, rate);
    audio.clear();
    // The fixed seed gives the same noise, and so the same recording, on every run.
    juce::Random random(7);
    // Each knock is noise that starts at up to 0.8 and falls to about a third every 900 samples.
    // After 6000 samples it is near 0.001, so it ends without an audible step.
    for (int start : {2000, 18000, 34000})
        for (int i = 0; i < 6000; ++i)
            audio.setSample(0, start + i,
                            (random.nextFloat() * 2.0f - 1.0f) * 0.8f *
                                std::exp(static_cast<float>(-i) / 900.0f));
    // The output stream would append to an existing file, so an old one is removed first.
    file.deleteFile();
    juce::WavAudioFormat wav;
    // The writer takes over the stream and completes the WAV header when it is destroyed on
    // return, so the caller gets a finished file.
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(new juce::FileOutputStream(file), rate, 1, 24, {}, 0));
    writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples());
    return file;
}

// The position is in the target's own coordinates; the tests pass the editor together with points
// taken from its sampleListArea.
juce::MouseEvent clickAt(juce::Component& target, juce::Point<int> position)
{
    return uitest::syntheticMouseEvent(target, position.toFloat(), {}, position.toFloat());
}

// Owns the temporary folder and at most one editor. SetUp() only makes the folder, so each test
// chooses the system language when it calls build().
class EditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The tests run as parallel processes: a name merely checked for absence could be taken by another
        // one before it is created.
        folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getChildFile("clopwright-editor-test-" + juce::Uuid().toString());
        ASSERT_TRUE(folder.createDirectory());
    }

    void TearDown() override
    {
        // The editor is destroyed before the folder it was given is removed.
        editor.reset();
        folder.deleteRecursively();
    }

    // Replaces any earlier editor, so a reference from a previous call must not be used again. The
    // environment is filled by position: data folder, renders folder, language, and false for
    // opening no audio device.
    Editor& build(const juce::String& systemLanguage = "en")
    {
        editor = std::make_unique<Editor>(EditorEnvironment{
            folder.getChildFile("data"), folder.getChildFile("renders"), systemLanguage, false});
        return *editor;
    }

    // Every child control and dial sits where the layout says, shown exactly when it says.
    void expectLaidOut(Editor& e)
    {
        // The expected layout comes from the editor's present size and session state, so the check
        // can be repeated after any change. It shows that the editor applies computeEditorLayout,
        // not that the numbers themselves are right.
        const auto& p = e.session.params();
        const auto layout = computeEditorLayout(
            {e.getWidth(), e.getHeight(), e.session.samplesPanelVisible(), p.saddle, e.session.section()});
        for (const auto& [name, component] : e.namedControls())
        {
            SCOPED_TRACE(name);
            ASSERT_EQ(layout.controls.count(name), 1u);
            EXPECT_EQ(component->getBounds(), layout.controls.at(name).bounds);
            EXPECT_EQ(component->isVisible(), layout.controls.at(name).visible);
        }
        for (const auto& [key, dial] : e.dials)
        {
            SCOPED_TRACE(key);
            // The layout lists only the dials on show, so a missing key means the dial must be
            // hidden. Its old bounds do not matter then.
            const auto it = layout.dials.find(key.toStdString());
            EXPECT_EQ(dial->isVisible(), it != layout.dials.end());
            if (it != layout.dials.end())
            {
                EXPECT_EQ(dial->getBounds(), it->second);
            }
        }
        EXPECT_EQ(e.sampleListArea, layout.sampleListArea);
        EXPECT_EQ(e.centreArea, layout.centreArea);
        EXPECT_EQ(e.timelineArea, layout.timelineArea);
        EXPECT_EQ(e.clockArea, layout.clockArea);
        EXPECT_EQ(e.dialLabelAreas, layout.dialLabelAreas);
        EXPECT_EQ(e.visibleDialKeys.size(), static_cast<int>(layout.visibleDialKeys.size()));
        // The page size has to reach the session as well, not just the drawing.
        EXPECT_EQ(e.session.samplesPerPage(), layout.samplesPerPage);
    }

    juce::File folder;
    std::unique_ptr<Editor> editor;
};

// Resizes one editor several times, which also shows that no size leaves anything behind for the
// next.
TEST_F(EditorTest, BuildsAtTheStartSizeAndFollowsEverySize)
{
    auto& e = build();
    EXPECT_EQ(e.getBounds(), juce::Rectangle<int>(0, 0, 1200, 740));
    EXPECT_EQ(e.playButton.getBounds(), juce::Rectangle<int>(257, 185, 48, 35));
    EXPECT_EQ(e.dials.size(), 27u);
    expectLaidOut(e);

    for (auto [w, h] : {std::pair{940, 580}, {1260, 780}, {1525, 900}, {3200, 2000}})
    {
        SCOPED_TRACE(juce::String(w) + " x " + juce::String(h));
        e.setSize(w, h);
        expectLaidOut(e);
    }

    // Below 100 x 100 the layout is left as it was.
    const auto before = e.exportButton.getBounds();
    // One side under the limit is enough: the width is 90 while the height is 500.
    e.setSize(90, 500);
    EXPECT_EQ(e.exportButton.getBounds(), before);
}

// The three changes build on each other, and the full layout is checked after each, so a handler
// that updates the session but forgets to lay out again fails here.
TEST_F(EditorTest, PanelSaddleAndSectionChangesRelayout)
{
    auto& e = build();
    e.samplesButton.onClick();
    EXPECT_FALSE(e.surfaceBox.isVisible());
    EXPECT_EQ(e.gaitButtons[0].getX(), 10);
    expectLaidOut(e);

    e.saddleButton.onClick();
    EXPECT_TRUE(e.session.params().saddle);
    EXPECT_TRUE(e.saddleSoloButton.isVisible());
    EXPECT_TRUE(e.dials["saddleVolume"]->isEnabled());
    expectLaidOut(e);

    e.transitionsTabButton.onClick();
    EXPECT_EQ(e.session.section(), 4);
    EXPECT_TRUE(e.transitionBox.isVisible());
    // Ids in the section box are the section index plus one, so section 4 is id 5 and id 7 below
    // selects section 6.
    EXPECT_EQ(e.sectionBox.getSelectedId(), 5);
    expectLaidOut(e);

    e.sectionBox.setSelectedId(7, juce::sendNotificationSync); // "Saddle"
    EXPECT_EQ(e.session.section(), 6);
    EXPECT_FALSE(e.resetButton.isVisible());
    EXPECT_TRUE(e.visibleDialKeys.isEmpty());
    expectLaidOut(e);
}

// Checks the first state, with no samples and no render, in which play, export, reroll and
// remove-all are disabled, and then that a dial moved by hand changes the session.
TEST_F(EditorTest, StartsWithTheControlsMirroringTheSession)
{
    auto& e = build();
    const auto& p = e.session.params();
    EXPECT_FALSE(e.playButton.isEnabled());
    EXPECT_FALSE(e.exportButton.isEnabled());
    EXPECT_FALSE(e.rerollButton.isEnabled());
    EXPECT_FALSE(e.removeAllButton.isEnabled());
    EXPECT_FALSE(e.dials["saddleVolume"]->isEnabled());
    EXPECT_FALSE(e.separateSaddleButton.isEnabled());
    EXPECT_TRUE(e.gaitButtons[0].getToggleState());
    EXPECT_EQ(e.surfaceBox.getSelectedId(), 0);
    EXPECT_EQ(e.surfaceBox.getText(), "");
    EXPECT_EQ(e.characterBox.getText(), "Realistic");
    // Id 11 is the Custom item. It cannot be picked from the list and is reached by moving a dial,
    // as the end of this test does.
    EXPECT_FALSE(e.characterBox.isItemEnabled(11));
    for (const auto& [key, dial] : e.dials)
        EXPECT_EQ(dial->getValue(), p.values.at(key.toStdString())) << key;

    EXPECT_EQ(e.dials["duration"]->getTextFromValue(8.0), "00:08.00");
    // Typed text may have one digit for the minutes and a decimal comma: 0:07,25 is read as 7.25
    // seconds.
    EXPECT_NEAR(e.dials["duration"]->getValueFromText("0:07,25"), 7.25, 1e-9);
    EXPECT_TRUE(e.dials["tempo"]->getTextFromValue(45).endsWith(" BPM"));
    EXPECT_TRUE(e.dials["masterVolume"]->getTextFromValue(0).endsWith(" dB"));
    EXPECT_TRUE(e.dials["sampleVariant"]->getTextFromValue(48).endsWith(" %"));
    EXPECT_EQ(e.dials["mass"]->getInterval(), 10.0);
    EXPECT_EQ(e.dials["tempo"]->getTextBoxWidth(), 200);
    EXPECT_EQ(e.dials["mass"]->getTextBoxWidth(), 68);
    EXPECT_EQ(e.playButton.getComponentID(), "play");
    EXPECT_EQ(e.exportButton.getComponentID(), "primary");
    EXPECT_EQ(e.sectionBox.getComponentID(), "section");

    // A dial moved by hand reaches the session, which makes the character Custom and wants a render.
    e.dials["jitter"]->setValue(30.0, juce::sendNotificationSync);
    // The synchronous notification has already run the dial's handler, so the session can be read
    // without pumping messages.
    EXPECT_EQ(e.session.params().values.at("jitter"), 30.0);
    EXPECT_EQ(e.characterBox.getSelectedId(), 11);
}

TEST_F(EditorTest, LanguageComesFromTheSystemThenTheButtons)
{
    auto& e = build("pl-PL");
    // The system tag carries a region, pl-PL, and must still select Polish.
    EXPECT_TRUE(e.session.polish());
    EXPECT_EQ(e.samplesButton.getButtonText(), juce::String::fromUTF8("Próbki"));
    EXPECT_EQ(e.surfaceBox.getTextWhenNothingSelected(), juce::String::fromUTF8("Wybierz podłoże"));
    EXPECT_EQ(e.gaitButtons[3].getButtonText(), juce::String::fromUTF8("Cwał"));
    EXPECT_EQ(e.leadButton.getButtonText(), juce::String::fromUTF8("Prawa noga prowadząca"));
    EXPECT_EQ(e.dialLabels["energy"], juce::String::fromUTF8("Intensywność"));
    EXPECT_TRUE(e.polishButton.getToggleState());
    // The language is on disk as soon as the editor is built, before a button is pressed.
    EXPECT_EQ(e.session.languageFile().loadFileAsString(), "pl");

    e.englishButton.onClick();
    EXPECT_FALSE(e.session.polish());
    EXPECT_EQ(e.samplesButton.getButtonText(), "Samples");
    EXPECT_EQ(e.characterBox.getText(), "Realistic"); // the selection survives the refill
    EXPECT_EQ(e.formatBox.getText(), "WAV 48 kHz / 24 bit");
    EXPECT_EQ(e.playButton.getButtonText(), "Play");
    EXPECT_TRUE(e.englishButton.getToggleState());
    EXPECT_EQ(e.session.languageFile().loadFileAsString(), "en");
}

TEST_F(EditorTest, RendersAddedRecordingsAndDeletesRowsFromTheList)
{
    auto& e = build();
    const auto wav = writeKnocks(folder.getChildFile("knocks.wav"));
    // The file holds three knocks, but this answer takes a file as one hit, hence the single
    // sample.
    e.apply(e.session.addRecordings({wav.getFullPathName()}, SplitAnswer::oneHitPerFile));
    ASSERT_EQ(e.session.samples().size(), 1u);
    EXPECT_TRUE(e.rerollButton.isEnabled());

    // The timer launches the job on the pool and the hand-back installs the render.
    ASSERT_TRUE(pumpUntil([&] { return e.session.currentRender() != nullptr; })) << e.session.statusMessage();
    EXPECT_TRUE(e.playButton.isEnabled());
    EXPECT_TRUE(e.exportButton.isEnabled());
    EXPECT_FALSE(e.session.renderBusy());

    // Clicks below the last row do nothing; the row's last 20 pixels delete the sample.
    const auto list = e.sampleListArea;
    // With one sample, a click 5 px into the second row hits empty list.
    e.mouseDown(clickAt(e, {list.getX() + 10, list.getY() + sampleRowHeight + 5}));
    EXPECT_EQ(e.session.samples().size(), 1u);
    // getRight() is one past the last pixel, so the delete zone runs from right - 20 to right - 1.
    // At right - 21 the click still previews the row.
    e.mouseDown(clickAt(e, {list.getRight() - 21, list.getY() + 5})); // just left of the delete zone
    EXPECT_EQ(e.session.previewIndex(), 0);
    e.mouseDown(clickAt(e, {list.getRight() - 20, list.getY() + 5}));
    EXPECT_TRUE(e.session.samples().empty());
    // Deleting the last sample drops the render at once, with no pumping in between, and play is
    // disabled with it.
    EXPECT_EQ(e.session.currentRender(), nullptr);
    EXPECT_FALSE(e.playButton.isEnabled());
}

// Checks the keyboard: Space toggles playback, other keys are passed on, and focus stays where
// Space can be heard.
TEST_F(EditorTest, SpacePlaysAndPausesAndNoButtonKeepsTheFocus)
{
    auto& e = build();
    const juce::KeyPress space(juce::KeyPress::spaceKey);
    EXPECT_TRUE(e.keyPressed(space)); // no render yet: taken, and nothing happens
    EXPECT_FALSE(e.player.isPlaying());

    const auto wav = writeKnocks(folder.getChildFile("knocks.wav"));
    e.apply(e.session.addRecordings({wav.getFullPathName()}, SplitAnswer::oneHitPerFile));
    ASSERT_TRUE(pumpUntil([&] { return e.session.currentRender() != nullptr; })) << e.session.statusMessage();
    EXPECT_TRUE(e.keyPressed(space));
    // isPlaying() reports the player's state, which changes even though no audio device is open.
    EXPECT_TRUE(e.player.isPlaying());
    EXPECT_TRUE(e.keyPressed(space));
    EXPECT_FALSE(e.player.isPlaying());
    // A false result means the key was not taken. Return and Shift + Space must both be refused,
    // and playback must stay paused.
    EXPECT_FALSE(e.keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));
    EXPECT_FALSE(
        e.keyPressed(juce::KeyPress(juce::KeyPress::spaceKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE(e.player.isPlaying());

    // A click leaves the focus with the editor, so Return never repeats the last button.
    for (const auto& [name, component] : e.namedControls())
    {
        if (dynamic_cast<juce::Button*>(component) != nullptr)
        {
            EXPECT_FALSE(component->getWantsKeyboardFocus()) << name;
        }
    }
    for (const auto& [key, dial] : e.dials)
    {
        // A dial has buttons of its own as children. They are missing from namedControls(), so
        // they are looked up here.
        for (auto* child : dial->getChildren())
        {
            if (dynamic_cast<juce::Button*>(child) != nullptr)
            {
                EXPECT_FALSE(child->getWantsKeyboardFocus()) << key;
            }
        }
    }
    // The editor itself has to accept the focus, or key presses would not reach keyPressed().
    EXPECT_TRUE(e.getWantsKeyboardFocus());
}

// Covers closing the editor between the end of a render job and the delivery of its result. The
// weak pointer shows when the last holder of the result has let go of it.
TEST_F(EditorTest, HandBackAfterTheEditorIsGoneDoesNothing)
{
    auto& e = build();
    auto render = std::make_shared<Render>();
    std::weak_ptr<const Render> watch = render;
    // The lambda is mutable so that it can move its captured pointer into the outcome and keep no
    // copy itself.
    e.runRenderJob([render]() mutable { return RenderOutcome{12345, std::move(render), {}}; });
    // Without this the test's own reference would keep the render alive and watch could not
    // expire.
    render.reset();

    // The job has finished and its hand-back waits in the message queue when the editor goes.
    const auto end = juce::Time::getMillisecondCounter() + 10000;
    // This wait sleeps and does not pump, because pumping would deliver the hand-back while the
    // editor still exists and miss the case under test.
    while (e.renderPool.getNumJobs() > 0 && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep(1);
    ASSERT_EQ(e.renderPool.getNumJobs(), 0);
    editor.reset();

    // Only now are messages dispatched. The waiting hand-back runs without its editor and releases
    // the render; if something still held it, the wait would end after 5 seconds and fail.
    EXPECT_TRUE(pumpUntil([&] { return watch.expired(); }, 5000));
}

} // namespace
} // namespace clop
