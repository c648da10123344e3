#pragma once

#include "support/MessageLoop.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace testing_support
{
/*  A synthetic mouse event at pos (the component's own coordinates) from the main mouse
    source, for tests that call a component's mouse handlers directly: mods says which
    buttons are held, downPos where the press was, dragged whether the mouse has moved
    since, clicks the click count (2 for a double click).
*/
inline juce::MouseEvent mouseAt(juce::Component& component, juce::Point<float> pos,
                                juce::ModifierKeys mods = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier),
                                juce::Point<float> downPos = {}, bool dragged = false, int clicks = 1)
{
    auto const now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), pos, mods,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                            juce::MouseInputSource::defaultTiltY, &component, &component, now, downPos, now, clicks,
                            dragged);
}

/** A press at from, a drag to each point in turn, and the release at the last one. */
inline void dragThrough(juce::Component& component, juce::Point<float> from,
                        std::initializer_list<juce::Point<float>> points)
{
    juce::ModifierKeys const left(juce::ModifierKeys::leftButtonModifier);
    component.mouseDown(mouseAt(component, from, left, from));
    auto last = from;
    for (auto const& p : points)
    {
        component.mouseDrag(mouseAt(component, p, left, from, true));
        last = p;
    }
    component.mouseUp(mouseAt(component, last, juce::ModifierKeys(), from, true));
}
/*  Pumps until a drag of the container is over and its drop has settled: the drag image
    goes on the drag's next check after the release, and the image's flight back (or
    fade) is a window of its own on the desktop until its animation ends. A press made
    while that window still stands over the point reaches no component, so the next
    gesture waits for both. Returns whether they settled within timeoutMs.
*/
inline bool waitForDragToSettle(juce::DragAndDropContainer const& container, int timeoutMs = 5000)
{
    return pumpUntil(
        [&] { return !container.isDragAndDropActive() && !juce::Desktop::getInstance().getAnimator().isAnimating(); },
        timeoutMs);
}
} // namespace testing_support
