#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvtest
{
/** A mouse event at a point of a component, as the pointer would send it. [message thread] */
inline juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> at)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(),
                             at,
                             juce::ModifierKeys::leftButtonModifier,
                             juce::MouseInputSource::defaultPressure,
                             juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation,
                             juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY,
                             &component,
                             &component,
                             now,
                             at,
                             now,
                             1,
                             false);
}

/** The pointer moves to a point, presses and releases there. */
inline void clickAt (juce::Component& component, juce::Point<float> at)
{
    const auto event = mouseEventAt (component, at);
    component.mouseMove (event);
    component.mouseDown (event);
    component.mouseUp (event);
}
} // namespace orvtest
