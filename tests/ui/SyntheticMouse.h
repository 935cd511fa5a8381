#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace clop::uitest
{

// A mouse event on a component without a real pointer: at a position, with the buttons and keys held, for a
// press that went down at downAt (a drag when the two differ).
inline juce::MouseEvent syntheticMouseEvent(juce::Component& target, juce::Point<float> at,
                                            juce::ModifierKeys mods, juce::Point<float> downAt)
{
    const auto now = juce::Time::getCurrentTime();
    return {juce::Desktop::getInstance().getMainMouseSource(),
            at,
            mods,
            juce::MouseInputSource::defaultPressure,
            juce::MouseInputSource::defaultOrientation,
            juce::MouseInputSource::defaultRotation,
            juce::MouseInputSource::defaultTiltX,
            juce::MouseInputSource::defaultTiltY,
            &target,
            &target,
            now,
            downAt,
            now,
            1,
            at != downAt};
}

} // namespace clop::uitest
