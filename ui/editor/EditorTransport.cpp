/*
 * Brings clicks, keys, timer ticks and finished renders to the session, and hands the results of
 * its actions to apply. Renders run on the pool's thread; their outcome is posted to the message
 * thread, where handBack delivers it.
 */
#include "ui/editor/Editor.h"

#include "ui/editor/EditorLayout.h"

namespace clop
{

void Editor::runRenderJob(Session::RenderWork work)
{
    // The outcome travels back through a SafePointer: a window closed meanwhile simply drops it.
    renderPool.addJob(
        [work = std::move(work), editor = juce::Component::SafePointer<Editor>(this)]
        {
            // Only this call runs on the pool thread. Components may be touched only on the
            // message thread, hence the callAsync.
            auto outcome = work();
            juce::MessageManager::callAsync(
                [editor, outcome = std::move(outcome)]
                {
                    if (auto* e = editor.getComponent())
                        e->handBack(outcome);
                });
        });
}

void Editor::handBack(const RenderOutcome& outcome)
{
    apply(session.deliverRender(outcome));
}

void Editor::timerCallback()
{
    const auto update = session.tick();
    playButton.setButtonText(session.playButtonText());
    // The list is repainted only when the tick reports a change, but the centre every time, as its
    // clock and playhead move.
    if (update != ViewUpdate::none)
        repaint(sampleListArea);
    repaint(centreArea);
}

bool Editor::keyPressed(const juce::KeyPress& key)
{
    // Space plays and pauses from anywhere in the window, except while a text box is being typed into.
    if (key != juce::KeyPress::spaceKey)
        return false;
    if (dynamic_cast<juce::TextEditor*>(juce::Component::getCurrentlyFocusedComponent()) != nullptr)
        return false;
    togglePlay();
    return true;
}

void Editor::mouseDown(const juce::MouseEvent& event)
{
    const auto position = event.getPosition();
    if (!session.samplesPanelVisible() || !sampleListArea.contains(position))
        return;
    const int row = (position.y - sampleListArea.getY()) / sampleRowHeight;
    // Space below the last full row belongs to no sample. With 8 rows a page, row 2 of page 1 is
    // sample 10.
    if (row >= session.samplesPerPage())
        return;
    const int index = session.samplePage() * session.samplesPerPage() + row;
    if (index >= static_cast<int>(session.samples().size()))
        return;

    if (position.x >= sampleListArea.getRight() - sampleDeleteZone)
        apply(session.removeSample(index));
    else
        apply(session.previewSample(index));
    repaint();
}

void Editor::togglePlay()
{
    apply(session.togglePlay());
}

void Editor::stopPlayback()
{
    apply(session.stopPlayback());
}

void Editor::selectGait(int gaitIndex)
{
    apply(session.selectGait(gaitIndex));
}

} // namespace clop
