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
# the refresh runs, is then kept for the next paint. While the refresh rests, the
# window's VBlankAttachments are not called: the project's own (kormi::ui::FrameAlignment)
# then lets its timers run on their own countdowns, as it does without a window.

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
    PATTERN "juce_linux_Windowing.cpp" EXCLUDE)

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


get_target_property(_gui_basics_sources juce_gui_basics INTERFACE_SOURCES)
list(TRANSFORM _gui_basics_sources
    REPLACE "^${JUCE_MODULES_DIR}/juce_gui_basics/" "${_vantelo_gui_basics_copy}/")
set_property(TARGET juce_gui_basics PROPERTY INTERFACE_SOURCES ${_gui_basics_sources})
