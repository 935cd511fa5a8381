/*
 * Drives a real Editor through language switches and checks what its combo boxes, language toggles
 * and status line show afterwards. The session holds the truth: the test changes it, passes each
 * result to apply() so that the controls follow, then calls a language button's onClick handler.
 * The data and renders folders lie under a temporary folder with a unique name, and no audio
 * device is opened.
 */
#include "settings/ParameterTable.h"
#include "ui/editor/Editor.h"

#include <gtest/gtest.h>

namespace clop
{
namespace
{

// Relabelling refills every combo box, which drops its selection; the refresh must bring back exactly what
// the settings hold, also the disabled "Custom" item and the empty surface.
TEST(EditorLanguage, ASwitchKeepsEveryComboSelectionAndClearsTheStatus)
{
    const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getChildFile("clopwright-language-test-" + juce::Uuid().toString());
    ASSERT_TRUE(folder.createDirectory());
    {
        // This inner scope destroys the editor before its folder is deleted below.
        EditorEnvironment environment;
        environment.dataFolder = folder.getChildFile("data");
        environment.rendersFolder = folder.getChildFile("renders");
        environment.systemLanguage = "en";
        environment.openAudioDevice = false;
        Editor editor(environment);

        // Id 0 is JUCE's answer for no selection, so the box has no text and the placeholder shows
        // instead.
        EXPECT_EQ(editor.surfaceBox.getSelectedId(), 0);
        editor.polishButton.onClick();
        EXPECT_EQ(editor.surfaceBox.getText(), "");
        EXPECT_EQ(editor.surfaceBox.getTextWhenNothingSelected(), juce::String::fromUTF8("Wybierz podłoże"));
        EXPECT_TRUE(editor.polishButton.getToggleState());
        EXPECT_FALSE(editor.englishButton.getToggleState());

        editor.apply(editor.session.chooseSurface(2));
        editor.apply(editor.session.setValue("mass", 700.0)); // a hand-moved dial makes the character Custom
        editor.apply(editor.session.selectTransitionMode(3));
        editor.apply(editor.session.selectExportFormat(2));
        editor.apply(editor.session.setSection(7));
        ASSERT_EQ(editor.session.params().character, customCharacter);
        // A finished status text is in one language, so the switch is expected to empty it.
        editor.session.setStatusMessage("Zapisano: a.wav");

        editor.englishButton.onClick();
        EXPECT_EQ(editor.surfaceBox.getText(), "Gravel");
        EXPECT_EQ(editor.characterBox.getText(), "Custom");
        // Item ids are the value plus one, because JUCE reserves 0 for no selection. Custom must
        // come back disabled and still be the selected text.
        EXPECT_FALSE(editor.characterBox.isItemEnabled(customCharacter + 1));
        EXPECT_EQ(editor.transitionBox.getText(), juce::String::fromUTF8("Canter → Gallop"));
        EXPECT_EQ(editor.formatBox.getText(), "WAV 44.1 kHz / 16 bit");
        EXPECT_EQ(editor.sectionBox.getText(), "Export format");
        EXPECT_TRUE(editor.session.statusMessage().isEmpty());
        EXPECT_TRUE(editor.englishButton.getToggleState());
        EXPECT_FALSE(editor.polishButton.getToggleState());

        editor.polishButton.onClick();
        EXPECT_EQ(editor.formatBox.getText(), "WAV 44,1 kHz / 16 bit");
        EXPECT_EQ(editor.characterBox.getText(), juce::String::fromUTF8("Własne"));
        EXPECT_EQ(editor.surfaceBox.getText(), juce::String::fromUTF8("Żwir"));
    }
    folder.deleteRecursively();
}

} // namespace
} // namespace clop
