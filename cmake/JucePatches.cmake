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

# Copies a module into <build>/juce-mended, leaving out the files (relative to the
# module) that a mend writes below, only when their text changes (a new configure then
# rebuilds nothing).
function(_vantelo_juce_copy module)
    set(_excluded "")
    foreach(_file IN LISTS ARGN)
        get_filename_component(_name "${_file}" NAME)
        list(APPEND _excluded PATTERN "${_name}" EXCLUDE)
    endforeach()
    file(COPY "${JUCE_MODULES_DIR}/${module}" DESTINATION "${CMAKE_BINARY_DIR}/juce-mended" ${_excluded})
endfunction()

# Writes a mended file of a module's copy, only when its text changes.
function(_vantelo_juce_write module relative text)
    set(_file "${CMAKE_BINARY_DIR}/juce-mended/${module}/${relative}")
    set(_old "")
    if(EXISTS "${_file}")
        file(READ "${_file}" _old)
    endif()
    if(NOT _old STREQUAL text)
        file(WRITE "${_file}" "${text}")
    endif()
endfunction()

# Points a target that compiles a module's sources at the module's copy; with a file
# name after the module, that source alone.
function(_vantelo_juce_use_copy target module)
    get_target_property(_sources ${target} INTERFACE_SOURCES)
    set(_from "^${JUCE_MODULES_DIR}/${module}/")
    if(ARGC GREATER 2)
        string(APPEND _from "(${ARGV2})$")
    else()
        string(APPEND _from "(.*)$")
    endif()
    list(TRANSFORM _sources REPLACE "${_from}" "${CMAKE_BINARY_DIR}/juce-mended/${module}/\\1")
    set_property(TARGET ${target} PROPERTY INTERFACE_SOURCES ${_sources})
endfunction()

_vantelo_juce_copy(juce_gui_basics "native/juce_linux_Windowing.cpp")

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

_vantelo_juce_write(juce_gui_basics "native/juce_linux_Windowing.cpp" "${_windowing}")


_vantelo_juce_use_copy(juce_gui_basics juce_gui_basics)

# A plug-in's own message thread: until its host hands it a run loop (JUCE 7.0.5's VST3
# wrapper takes one only from an editor's frame, so never while the editor stays shut),
# a JUCE plug-in on Linux serves its messages on a thread of its own that looks for them
# every millisecond: a thousand wake-ups a second for each process that loads one. The
# mend lets that thread sleep in poll() on the message loop's descriptors and a wake-up
# descriptor of its own, which stop() and every change of the loop's descriptors write
# to; it wakes only for a message, an event or its end. The wrapper now takes the
# event loop's header through the mended one, which needs it first. Only the VST3
# wrapper's source is compiled from the copy, and it takes every header but the mended
# one from the installed module, so that no header comes twice (a copy is another file).
_vantelo_juce_copy(juce_audio_plugin_client "utility/juce_LinuxMessageThread.h" "VST3/juce_VST3_Wrapper.cpp")

file(READ "${JUCE_MODULES_DIR}/juce_audio_plugin_client/utility/juce_LinuxMessageThread.h" _message_thread)

_vantelo_juce_mend(_message_thread
"#if JUCE_LINUX || JUCE_BSD

namespace juce
{"
"#if JUCE_LINUX || JUCE_BSD

#include \"juce_events/native/juce_linux_EventLoopInternal.h\"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace juce
{")

_vantelo_juce_mend(_message_thread
"class MessageThread : public Thread
{"
"class MessageThread : public Thread,
                      private LinuxEventLoopInternal::Listener
{")

_vantelo_juce_mend(_message_thread
"        MessageManager::getInstance()->stopDispatchLoop();
        stop();
    }"
"        MessageManager::getInstance()->stopDispatchLoop();
        stop();

        if (wakeFd >= 0)
            ::close (wakeFd);
    }")

_vantelo_juce_mend(_message_thread
"        signalThreadShouldExit();
        stopThread (-1);"
"        signalThreadShouldExit();
        wake();
        stopThread (-1);")

_vantelo_juce_mend(_message_thread
"        XWindowSystem::getInstance();

        threadInitialised.signal();

        while (! threadShouldExit())
        {
            if (! dispatchNextMessageOnSystemQueue (true))
                Thread::sleep (1);
        }
    }"
"        XWindowSystem::getInstance();
        LinuxEventLoopInternal::registerLinuxEventLoopListener (*this);

        threadInitialised.signal();

        while (! threadShouldExit())
        {
            if (! dispatchNextMessageOnSystemQueue (true))
                sleepUntilNextEvent();
        }

        LinuxEventLoopInternal::deregisterLinuxEventLoopListener (*this);
    }")

_vantelo_juce_mend(_message_thread
"private:
    WaitableEvent threadInitialised;"
"private:
    // Sleeps until a descriptor of the message loop has something to read, or wake() is
    // called. Without a wake-up descriptor it looks again after a millisecond, as before.
    void sleepUntilNextEvent()
    {
        if (wakeFd < 0)
        {
            Thread::sleep (1);
            return;
        }

        pollFds.clear();

        for (auto fd : LinuxEventLoopInternal::getRegisteredFds())
            pollFds.push_back ({ fd, POLLIN, 0 });

        pollFds.push_back ({ wakeFd, POLLIN, 0 });

        if (::poll (pollFds.data(), static_cast<nfds_t> (pollFds.size()), -1) > 0 && pollFds.back().revents != 0)
        {
            eventfd_t count = 0;
            [[maybe_unused]] const auto ignored = ::eventfd_read (wakeFd, &count);
        }
    }

    // Any thread: the sleep ends (now, or at once when it comes).
    void wake()
    {
        if (wakeFd >= 0)
        {
            [[maybe_unused]] const auto ignored = ::eventfd_write (wakeFd, 1);
        }
    }

    // The loop's descriptors changed: the sleep starts again with the new set.
    void fdCallbacksChanged() override  { wake(); }

    int wakeFd = ::eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK);
    std::vector<pollfd> pollFds;
    WaitableEvent threadInitialised;")

_vantelo_juce_write(juce_audio_plugin_client "utility/juce_LinuxMessageThread.h" "${_message_thread}")

file(READ "${JUCE_MODULES_DIR}/juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp" _vst3_wrapper)

_vantelo_juce_mend(_vst3_wrapper
"#include \"../utility/juce_CheckSettingMacros.h\"
#include \"../utility/juce_IncludeSystemHeaders.h\"
#include \"../utility/juce_IncludeModuleHeaders.h\"
#include \"../utility/juce_WindowsHooks.h\"
#include \"../utility/juce_LinuxMessageThread.h\""
"#include <juce_audio_plugin_client/utility/juce_CheckSettingMacros.h>
#include <juce_audio_plugin_client/utility/juce_IncludeSystemHeaders.h>
#include <juce_audio_plugin_client/utility/juce_IncludeModuleHeaders.h>
#include <juce_audio_plugin_client/utility/juce_WindowsHooks.h>
#include \"../utility/juce_LinuxMessageThread.h\"")

_vantelo_juce_mend(_vst3_wrapper
"#if JUCE_LINUX || JUCE_BSD
 #include \"juce_events/native/juce_linux_EventLoopInternal.h\"
 #include <unordered_map>
#endif"
"#if JUCE_LINUX || JUCE_BSD
 #include <unordered_map>
#endif")

_vantelo_juce_write(juce_audio_plugin_client "VST3/juce_VST3_Wrapper.cpp" "${_vst3_wrapper}")

_vantelo_juce_use_copy(juce_audio_plugin_client_VST3 juce_audio_plugin_client "juce_audio_plugin_client_VST3\\.cpp")

# A named pipe's reader: JUCE 7.0.5 looks again every 30 ms while it waits for a
# message, which an application pays for as long as it keeps a connection to a child
# process (33 wake-ups a second on each side, for the progress window's worker). Closing
# the pipe already wakes the reader at once (it writes to the pipe it reads), so the
# look-again is only a backstop: the mend makes it one second.
_vantelo_juce_copy(juce_core "native/juce_posix_NamedPipe.cpp")

file(READ "${JUCE_MODULES_DIR}/juce_core/native/juce_posix_NamedPipe.cpp" _named_pipe)

_vantelo_juce_mend(_named_pipe
"                const int maxWaitingTime = 30;
                waitForInput (pipe,"
"                const int maxWaitingTime = 1000;
                waitForInput (pipe,")

_vantelo_juce_write(juce_core "native/juce_posix_NamedPipe.cpp" "${_named_pipe}")

_vantelo_juce_use_copy(juce_core juce_core)
