#pragma once

namespace kormi
{
/*  Has the message loop call JUCE's timers itself, instead of JUCE's timer thread posting a
    message for each pass (JUCE's events module as mended in cmake/JucePatches.cmake): the
    loop sleeps until the first timer is due, and no other thread wakes for it. Called on the
    message thread of an application whose message loop is JUCE's own dispatch loop (never
    in a plug-in, whose loop is its host's); a timer thread already running stops, and a
    second call changes nothing.
*/
void runTimersOnMessageLoop();
} // namespace kormi
