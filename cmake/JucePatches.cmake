# Mends to Debian's JUCE 7.0.5, applied to a copy of the module in the build tree: the
# copy's module source replaces the installed one in the module's target, so every
# target that compiles the module (vantelo_juce, which the plug-ins link too) builds
# the mended code, and the headers stay the installed ones. Each mend names the text it
# replaces; a JUCE whose text differs stops the configure, so a new JUCE is looked at
# again rather than built without the mend.
#
# The Linux window's refresh: a JUCE 7.0.5 window on X11 runs a timer at the display's
# rate from the moment it is made until it is deleted, whether anything is to be
# painted or not, and JUCE's timer thread wakes about three times for each of its ticks
# (its wait, the message thread's answer, the lock the answer still holds): some 180
# wake-ups a second for a window that shows a still page. The mend lets the refresh rest
# once nothing is left to paint (no region waiting, no shared-memory paint in flight)
# and starts it again with the next repaint the window is asked for, an exposure of it
# included. The window's back buffer, which JUCE lets go after 3 s without a paint while
# the refresh runs, is then kept for the next paint. While it rests, the window's VBlankAttachments are not called: the
# project's own (kormi::ui::FrameAlignment) then lets its timers run on their own
# countdowns, as it does without a window.
#
# The desktop's mouse poll: while any global mouse listener exists, and every JUCE 7.0.5
# text editor keeps one for as long as it lives, the desktop asks the X server where the
# mouse is every 100 ms, to send the listeners the moves no window reports. The mend lets
# the poll rest after ten polls that found the mouse still; the next mouse event in any
# of the application's windows starts it again, as JUCE already does on every event.

function(_vantelo_juce_mend file old new)
    string(FIND "${${file}}" "${old}" _at)
    if(_at EQUAL -1)
        message(FATAL_ERROR "JUCE mend: the text to replace is not in this JUCE:\n${old}")
    endif()
    string(REPLACE "${old}" "${new}" _mended "${${file}}")
    set(${file} "${_mended}" PARENT_SCOPE)
endfunction()

set(_vantelo_gui_basics_copy "${CMAKE_BINARY_DIR}/juce-mended/juce_gui_basics")
# The mended file is written below, only when its text changes (a new configure then
# rebuilds nothing); the copy leaves it out.
file(COPY "${JUCE_MODULES_DIR}/juce_gui_basics" DESTINATION "${CMAKE_BINARY_DIR}/juce-mended"
    PATTERN "juce_linux_Windowing.cpp" EXCLUDE
    PATTERN "juce_Desktop.cpp" EXCLUDE)

# Writes a mended file of the copy, only when its text changes.
function(_vantelo_juce_write relative text)
    set(_file "${_vantelo_gui_basics_copy}/${relative}")
    set(_old "")
    if(EXISTS "${_file}")
        file(READ "${_file}" _old)
    endif()
    if(NOT _old STREQUAL text)
        file(WRITE "${_file}" "${text}")
    endif()
endfunction()

set(_windowing_file "${_vantelo_gui_basics_copy}/native/juce_linux_Windowing.cpp")
file(READ "${JUCE_MODULES_DIR}/juce_gui_basics/native/juce_linux_Windowing.cpp" _windowing)

_vantelo_juce_mend(_windowing
"        if (repainter != nullptr)
            repainter->repaint (area.getIntersection (bounds.withZeroOrigin()));
    }"
"        if (repainter != nullptr)
        {
            repainter->repaint (area.getIntersection (bounds.withZeroOrigin()));

            // The refresh rests while nothing is to be painted: this repaint wakes it.
            if (! vBlankManager.isTimerRunning())
                updateVBlankTimer();
        }
    }")

_vantelo_juce_mend(_windowing
"        void repaint (Rectangle<int> area)
        {"
"        // Nothing waits to be painted and no paint is in flight.
        bool isIdle() const
        {
            return regionsNeedingRepaint.isEmpty()
                && XWindowSystem::getInstance()->getNumPaintsPendingForWindow (peer.windowH) == 0;
        }

        void repaint (Rectangle<int> area)
        {")

_vantelo_juce_mend(_windowing
"        if (repainter != nullptr)
            repainter->dispatchDeferredRepaints();
    }"
"        if (repainter != nullptr)
        {
            repainter->dispatchDeferredRepaints();

            if (repainter->isIdle())
                vBlankManager.stopTimer();
        }
    }")

_vantelo_juce_write("native/juce_linux_Windowing.cpp" "${_windowing}")

file(READ "${JUCE_MODULES_DIR}/juce_gui_basics/desktop/juce_Desktop.cpp" _desktop)

_vantelo_juce_mend(_desktop
"void Desktop::resetTimer()
{"
"// The desktop's mouse polls in a row that found the mouse where it was.
static int stillMousePolls = 0;

void Desktop::resetTimer()
{
    stillMousePolls = 0;
")

_vantelo_juce_mend(_desktop
"void Desktop::timerCallback()
{
    if (lastFakeMouseMove != getMousePositionFloat())
        sendMouseMove();
}"
"void Desktop::timerCallback()
{
    if (lastFakeMouseMove != getMousePositionFloat())
    {
        stillMousePolls = 0;
        sendMouseMove();
    }
    else if (++stillMousePolls >= 10)
    {
        // The mouse has been still for ten polls: the poll rests until the next mouse
        // event in a window (each one starts it again).
        stillMousePolls = 0;
        stopTimer();
    }
}")

_vantelo_juce_write("desktop/juce_Desktop.cpp" "${_desktop}")

get_target_property(_gui_basics_sources juce_gui_basics INTERFACE_SOURCES)
list(TRANSFORM _gui_basics_sources
    REPLACE "^${JUCE_MODULES_DIR}/juce_gui_basics/" "${_vantelo_gui_basics_copy}/")
set_property(TARGET juce_gui_basics PROPERTY INTERFACE_SOURCES ${_gui_basics_sources})
