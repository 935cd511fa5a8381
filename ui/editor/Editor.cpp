/*
 * Fits the controls to the window and carries out the repaint or refresh that a session call asks
 * for. On a resize, the window size and the session's state go through computeEditorLayout, and
 * the resulting rectangles are copied to the painted areas, controls and dials. The number of
 * sample rows that fit goes back to the session.
 */
#include "ui/editor/Editor.h"

#include "ui/editor/EditorLayout.h"

namespace clop
{

void Editor::resized()
{
    if (getWidth() < 100 || getHeight() < 100)
        return;

    const auto& p = session.params();
    const auto layout = computeEditorLayout(
        {getWidth(), getHeight(), session.samplesPanelVisible(), p.saddle, session.section()});

    samplesPanelArea = layout.samplesPanelArea;
    centreArea = layout.centreArea;
    rightPanelArea = layout.rightPanelArea;
    bottomBarArea = layout.bottomBarArea;
    sampleListArea = layout.sampleListArea;
    timelineArea = layout.timelineArea;
    clockArea = layout.clockArea;
    session.setSamplesPerPage(layout.samplesPerPage);

    // A control whose name the layout lacks keeps its present bounds and visibility.
    for (const auto& [name, component] : namedControls())
    {
        const auto it = layout.controls.find(name);
        if (it == layout.controls.end())
            continue;
        component->setVisible(it->second.visible);
        component->setBounds(it->second.bounds);
    }

    for (auto& [key, dial] : dials)
    {
        const auto it = layout.dials.find(key.toStdString());
        dial->setVisible(it != layout.dials.end());
        if (it != layout.dials.end())
            dial->setBounds(it->second);
    }

    // This runs on every resize, so without clearing, the keys would pile up and no longer match
    // dialLabelAreas index by index.
    visibleDialKeys.clear();
    for (const auto& key : layout.visibleDialKeys)
        visibleDialKeys.add(juce::String(key));
    dialLabelAreas = layout.dialLabelAreas;
}

void Editor::apply(ViewUpdate update)
{
    switch (update)
    {
    case ViewUpdate::none:
        break;
    case ViewUpdate::repaint:
        repaint();
        break;
    case ViewUpdate::refresh:
        refreshControls();
        break;
    }
}

void Editor::scheduleRender()
{
    session.scheduleRender();
    refreshControls();
}

} // namespace clop
