/*
 * Asks the user for files and confirmations before the session imports, saves, loads or exports.
 * The choosers and message boxes are asynchronous: each method returns at once and a callback
 * carries on, holding a SafePointer because the editor may be gone by then. Recordings pass
 * through the split question to the session, while preset and export files pass through
 * writeAfterAsking. The ViewUpdate the session returns goes to apply, which brings the window up
 * to date.
 */
#include "ui/editor/Editor.h"

#include "settings/Texts.h"
#include "ui/platform/X11FileDrag.h"

namespace clop
{

namespace
{
using Flags = juce::FileBrowserComponent::FileChooserFlags;

constexpr int openManyFlags = juce::FileBrowserComponent::openMode |
                              juce::FileBrowserComponent::canSelectFiles |
                              juce::FileBrowserComponent::canSelectMultipleItems;
constexpr int openOneFlags =
    juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
// With warnAboutOverwriting the chooser itself can ask about an existing name; the session's own
// question comes later, on the file it hands back.
constexpr int saveFlags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles |
                          juce::FileBrowserComponent::warnAboutOverwriting;

// The desktop's own chooser (zenity or kdialog) when the machine has one, unless the environment variable
// CLOPWRIGHT_FILE_CHOOSER is "builtin": then always the framework's own, the same on every machine, which
// is what the window tests drive.
bool useDesktopChooser()
{
    // An unset variable gives the default, which differs from "builtin", so the desktop's chooser
    // is asked for. The comparison is case-sensitive.
    return juce::SystemStats::getEnvironmentVariable("CLOPWRIGHT_FILE_CHOOSER", {}) != "builtin";
}

} // namespace

bool Editor::isInterestedInFileDrag(const juce::StringArray& files)
{
    return Session::wantsFileDrag(files);
}

void Editor::filesDropped(const juce::StringArray& files, int, int)
{
    // Every dropped path goes to the import, which counts what it cannot use as skipped.
    askSplitAndImport(files);
}

void Editor::openImportChooser()
{
    const bool polish = session.polish();
    // The member keeps the chooser alive after this method returns; a local one would be destroyed
    // with its dialog still open. Assigning a new chooser destroys the previous one. The empty
    // File names no starting folder.
    chooser = std::make_unique<juce::FileChooser>(texts::selectRecordingsTitle.text(polish), juce::File(),
                                                  texts::recordingsFilter.text(polish), useDesktopChooser());
    chooser->launchAsync(openManyFlags,
                         [editor = SafePointer<Editor>(this)](const juce::FileChooser& fc)
                         {
                             if (editor == nullptr)
                                 return;
                             juce::StringArray paths;
                             for (const auto& file : fc.getResults())
                                 paths.add(file.getFullPathName());
                             // A cancelled chooser has no results, so the split question is not
                             // asked.
                             if (!paths.isEmpty())
                                 editor->askSplitAndImport(paths);
                         });
}

void Editor::askSplitAndImport(const juce::StringArray& paths)
{
    if (paths.isEmpty())
        return;
    const bool polish = session.polish();
    // The order of the buttons matters, because splitAnswerFor sees only the number of the result:
    // swapping two buttons would swap what their clicks do.
    const auto options = juce::MessageBoxOptions()
                             .withIconType(juce::MessageBoxIconType::QuestionIcon)
                             .withTitle(texts::addSamplesTitle.text(polish))
                             .withMessage(texts::splitQuestion.text(polish))
                             .withButton(texts::splitAnswer.text(polish))
                             .withButton(texts::oneHitPerFileAnswer.text(polish))
                             .withButton(texts::cancelAnswer.text(polish))
                             .withAssociatedComponent(this);
    // The callback holds its own copy of paths, since the caller's array may be gone before the
    // user answers.
    juce::AlertWindow::showAsync(options,
                                 [editor = SafePointer<Editor>(this), paths](int result)
                                 {
                                     if (editor == nullptr)
                                         return;
                                     const auto answer = Session::splitAnswerFor(result);
                                     if (answer != SplitAnswer::cancel)
                                         editor->apply(editor->session.addRecordings(paths, answer));
                                 });
}

void Editor::savePresetDialog()
{
    presetDialog(texts::savePresetTitle, saveFlags, &Session::savePreset, &Session::presetReplaceQuestion);
}

void Editor::loadPresetDialog()
{
    // The null question makes writeAfterAsking run loadPreset as soon as a file is chosen, without
    // a message box.
    presetDialog(texts::loadPresetTitle, openOneFlags, &Session::loadPreset, nullptr);
}

// The two member pointers are the only difference in behaviour between saving and loading besides
// the flags. Both run on this editor's session, and only after a file has been chosen.
void Editor::presetDialog(const BilingualText& title, int chooserFlags,
                          ViewUpdate (Session::*action)(const juce::File&),
                          juce::String (Session::*question)(const juce::File&) const)
{
    const bool polish = session.polish();
    chooser = std::make_unique<juce::FileChooser>(title.text(polish), session.dataFolder(),
                                                  texts::presetFilter.text(polish), useDesktopChooser());
    // The callback keeps title by reference, so the text must outlive the open dialog; a temporary
    // passed here would dangle. The member pointers are copied.
    chooser->launchAsync(
        chooserFlags,
        [editor = SafePointer<Editor>(this), action, question, &title](const juce::FileChooser& fc)
        {
            const auto chosen = fc.getResult();
            // A cancelled chooser gives an empty File, which ends the action before the session
            // hears of it.
            if (editor == nullptr || chosen == juce::File())
                return;
            auto* e = editor.getComponent();
            // The inner lambda can hold the plain pointer e because writeAfterAsking runs it
            // either at once, while the editor is known to exist, or after checking a SafePointer
            // of its own.
            e->writeAfterAsking(question != nullptr ? (e->session.*question)(chosen) : juce::String(), title,
                                [e, action, chosen] { e->apply((e->session.*action)(chosen)); });
        });
}

void Editor::exportDialog()
{
    // Without a current render there is nothing to write, so no chooser opens.
    if (session.currentRender() == nullptr)
        return;
    const auto proposed = session.proposedExportFile();
    // The filter follows the proposed file: a proposal ending in ".wav" gives "*.wav".
    chooser = std::make_unique<juce::FileChooser>(texts::exportTitle.text(session.polish()), proposed,
                                                  "*" + proposed.getFileExtension(), useDesktopChooser());
    chooser->launchAsync(saveFlags,
                         [editor = SafePointer<Editor>(this)](const juce::FileChooser& fc)
                         {
                             const auto chosen = fc.getResult();
                             if (editor == nullptr || chosen == juce::File())
                                 return;
                             auto* e = editor.getComponent();
                             e->writeAfterAsking(e->session.exportReplaceQuestion(chosen), texts::exportTitle,
                                                 [e, chosen] { e->apply(e->session.exportToFile(chosen)); });
                         });
}

void Editor::writeAfterAsking(const juce::String& question, const BilingualText& title,
                              std::function<void()> write)
{
    // On this path write has finished before the method returns; on the other it runs later, from
    // the message box's callback. Callers therefore cannot count on its effects straight after the
    // call.
    if (question.isEmpty())
    {
        write();
        return;
    }
    const bool polish = session.polish();
    const auto options = juce::MessageBoxOptions()
                             .withIconType(juce::MessageBoxIconType::WarningIcon)
                             .withTitle(title.text(polish))
                             .withMessage(question)
                             .withButton(texts::replaceAnswer.text(polish))
                             .withButton(texts::cancelAnswer.text(polish))
                             .withAssociatedComponent(this);
    // "Replace" gives 1; "Cancel", Escape or closing the box give 0 and nothing is written. The write runs
    // only while the editor is still there.
    juce::AlertWindow::showAsync(options,
                                 [editor = SafePointer<Editor>(this), write = std::move(write)](int result)
                                 {
                                     if (editor != nullptr && result == 1)
                                         write();
                                 });
}

void Editor::exportRender(bool dragMode)
{
    if (!dragMode)
    {
        exportDialog();
        return;
    }
    // An empty list means there is nothing to drag, so the system's drag starts only with files in
    // hand.
    const auto files = session.prepareDrag();
    // A failure is on the status line; nothing is dragged.
    repaint();
    if (!files.isEmpty())
        startExternalFileDrag(files, *this);
}

} // namespace clop
