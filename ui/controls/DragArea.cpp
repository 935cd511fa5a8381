/*
 * Turns mouse movement into one onDragStart call per press: mouseDown clears the flag that the
 * first qualifying mouseDrag sets.
 */
#include "ui/controls/DragArea.h"

namespace clop
{

DragArea::~DragArea() = default;

void DragArea::mouseDown(const juce::MouseEvent&)
{
    dragStarted = false;
}

void DragArea::mouseDrag(const juce::MouseEvent& event)
{
    if (dragStarted || !event.mods.isLeftButtonDown() || event.getDistanceFromDragStart() < 4)
        return;
    dragStarted = true;
    if (onDragStart)
        onDragStart();
}

} // namespace clop
