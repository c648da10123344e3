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

_vantelo_juce_copy(juce_gui_basics "native/juce_linux_Windowing.cpp" "native/x11/juce_linux_XWindowSystem.cpp"
    "windows/juce_ComponentPeer.cpp" "components/juce_Component.cpp")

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

# Input that waits in Xlib's queue: Xlib reads every event that has come in while it
# waits for the answer to a request (a focus, a window's attributes, a sync), and keeps
# those events in a queue of its own. JUCE 7.0.5 serves its X events only when the
# connection's descriptor has something to read, so events taken in by a request made
# outside its X handler (a timer's, an asynchronous update's: the focus handed back to
# the main window once a plug-in's window has closed asks the server twice) wait there
# until the next event comes in: a key pressed at that moment is heard only with the
# next mouse move. The mend has the run loop ask Xlib, each time it has served what was
# ready and before it sleeps, whether events wait in the queue, and serve them (see the
# run loop's mend in juce_events below); asking reads nothing from the connection.
file(READ "${JUCE_MODULES_DIR}/juce_gui_basics/native/x11/juce_linux_XWindowSystem.cpp" _x_window_system)

_vantelo_juce_mend(_x_window_system
"                                            } while (display != nullptr);
                                        });

    return true;
}"
"                                            } while (display != nullptr);
                                        });

    juce_setQueuedInputCheck (X11Symbols::getInstance()->xConnectionNumber (display),
                              [this]
                              {
                                  XWindowSystemUtilities::ScopedXLock xLock;
                                  return display != nullptr
                                      && X11Symbols::getInstance()->xEventsQueued (display, QueuedAlready) > 0;
                              });

    return true;
}")

_vantelo_juce_mend(_x_window_system
"namespace juce
{
"
"namespace juce
{

// The run loop's mend (juce_events): check says whether input for fd waits where a poll
// of fd does not see it; the run loop then calls fd's callback.
void juce_setQueuedInputCheck (int fd, std::function<bool()> check);
")

_vantelo_juce_write(juce_gui_basics "native/x11/juce_linux_XWindowSystem.cpp" "${_x_window_system}")

# A window's focus that comes after its content took the keyboard focus: a window that is
# shown and at once gives the focus to one of its controls (a pop-up's list, a dialog's
# field) hears from the window system that it has the focus only afterwards, and JUCE
# 7.0.5 then gives the focus to the window itself, taking it from the control. With the
# queued events served at once (above), that came before the first key. The mend keeps
# the focus where it is when it is inside the window already.
file(READ "${JUCE_MODULES_DIR}/juce_gui_basics/windows/juce_ComponentPeer.cpp" _component_peer)

_vantelo_juce_mend(_component_peer
"        lastFocusedComponent->internalKeyboardFocusGain (Component::focusChangedDirectly);
    }
    else
    {
        if (! component.isCurrentlyBlockedByAnotherModalComponent())"
"        lastFocusedComponent->internalKeyboardFocusGain (Component::focusChangedDirectly);
    }
    else if (component.hasKeyboardFocus (true))
    {
        // The focus was given inside the window before the window system said so: it stays.
    }
    else
    {
        if (! component.isCurrentlyBlockedByAnotherModalComponent())")

_vantelo_juce_write(juce_gui_basics "windows/juce_ComponentPeer.cpp" "${_component_peer}")

# The opaque children that hide part of a repaint: before a component paints, JUCE takes
# out of its clip what its opaque children (and theirs, through the ones that are not
# opaque) cover, within the clip's bounding box. A window repaints all its waiting regions
# in one pass, so while meters, keys and lamps move in corners of the window that box is
# most of the window, and every component painted walks nearly the whole tree below it:
# a third of the message thread's painting while a style plays. The mend walks only into
# children that meet the clip region itself. What it leaves out lies outside the region,
# where taking it out changes nothing, so the clip comes out the same.
file(READ "${JUCE_MODULES_DIR}/juce_gui_basics/components/juce_Component.cpp" _component)

_vantelo_juce_mend(_component
"                auto newClip = clipRect.getIntersection (child.boundsRelativeToParent);

                if (! newClip.isEmpty())"
"                auto newClip = clipRect.getIntersection (child.boundsRelativeToParent);

                if (! newClip.isEmpty() && g.clipRegionIntersects (newClip + delta))")

_vantelo_juce_write(juce_gui_basics "components/juce_Component.cpp" "${_component}")


_vantelo_juce_use_copy(juce_gui_basics juce_gui_basics)

# The run loop's side of the queued X input (see the X window system's mend above): a
# descriptor's reader may say that input waits in a queue of its own, which a poll of the
# descriptor does not see; after the callbacks of the ready descriptors, the run loop asks
# each such reader and calls the callback of those that have some. It asks outside its
# lock (the reader takes its own), and it forgets the check with the descriptor.
_vantelo_juce_copy(juce_events "native/juce_linux_Messaging.cpp" "messages/juce_MessageManager.cpp"
    "timers/juce_Timer.cpp")

file(READ "${JUCE_MODULES_DIR}/juce_events/native/juce_linux_Messaging.cpp" _messaging)

_vantelo_juce_mend(_messaging
"            callbacks.erase (fd);
"
"            callbacks.erase (fd);
            queuedInputChecks.erase (fd);
")

_vantelo_juce_mend(_messaging
"        // CriticalSection should be available during the callback
        for (auto& fn : callbackStorage)
            (*fn)();

        return ! callbackStorage.empty();
    }"
"        // CriticalSection should be available during the callback
        for (auto& fn : callbackStorage)
            (*fn)();

        queuedStorage.clear();
        getFunctionsWithQueuedInput (queuedStorage);

        for (auto& fn : queuedStorage)
            (*fn)();

        return ! callbackStorage.empty() || ! queuedStorage.empty();
    }

    void setQueuedInputCheck (int fd, std::function<bool()>&& check)
    {
        const ScopedLock sl (lock);
        queuedInputChecks[fd] = std::make_shared<std::function<bool()>> (std::move (check));
    }")

_vantelo_juce_mend(_messaging
"    std::vector<pollfd>::iterator getPollfd (int fd)
    {"
"    // The callbacks of the descriptors whose reader holds input in a queue of its own.
    void getFunctionsWithQueuedInput (std::vector<SharedCallback>& functions)
    {
        checkStorage.clear();

        {
            const ScopedLock sl (lock);

            for (auto& [fd, check] : queuedInputChecks)
                checkStorage.emplace_back (fd, check);
        }

        for (auto& [fd, check] : checkStorage)
        {
            if (! (*check)())
                continue;

            const ScopedLock sl (lock);
            const auto iter = callbacks.find (fd);

            if (iter != callbacks.end())
                functions.emplace_back (iter->second);
        }
    }

    std::vector<pollfd>::iterator getPollfd (int fd)
    {")

_vantelo_juce_mend(_messaging
"    std::vector<SharedCallback> callbackStorage;
"
"    std::vector<SharedCallback> callbackStorage;
    std::map<int, std::shared_ptr<std::function<bool()>>> queuedInputChecks;
    std::vector<std::pair<int, std::shared_ptr<std::function<bool()>>>> checkStorage;
    std::vector<SharedCallback> queuedStorage;
")

_vantelo_juce_mend(_messaging
"//==============================================================================
void LinuxEventLoopInternal::registerLinuxEventLoopListener"
"// Declared by the X window system's mend (juce_gui_basics).
void juce_setQueuedInputCheck (int fd, std::function<bool()> check);
void juce_setQueuedInputCheck (int fd, std::function<bool()> check)
{
    if (auto* runLoop = InternalRunLoop::getInstanceWithoutCreating())
        runLoop->setQueuedInputCheck (fd, std::move (check));
}

//==============================================================================
void LinuxEventLoopInternal::registerLinuxEventLoopListener")

# The timers on the application's own loop (see the timers' mend below): each pass of the
# dispatch loop first calls the timers that are due, and its sleep ends when the next one
# is. Without that mode the pass is as it was.
_vantelo_juce_mend(_messaging
"bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages)
{
    for (;;)
    {
        if (LinuxErrorHandling::keyboardBreakOccurred)
            JUCEApplicationBase::quit();

        if (auto* runLoop = InternalRunLoop::getInstanceWithoutCreating())
        {
            if (runLoop->dispatchPendingEvents())
                break;

            if (returnIfNoPendingMessages)
                return false;

            runLoop->sleepUntilNextEvent (2000);
        }
    }"
"// Defined by the timers' mend (juce_Timer.cpp).
int juce_serviceTimersOnMessageLoop (bool& called);

bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages)
{
    for (;;)
    {
        if (LinuxErrorHandling::keyboardBreakOccurred)
            JUCEApplicationBase::quit();

        if (auto* runLoop = InternalRunLoop::getInstanceWithoutCreating())
        {
            auto timersCalled = false;
            const auto untilNextTimer = juce_serviceTimersOnMessageLoop (timersCalled);

            if (runLoop->dispatchPendingEvents() || timersCalled)
                break;

            if (returnIfNoPendingMessages)
                return false;

            runLoop->sleepUntilNextEvent (untilNextTimer < 0 ? 2000 : jmin (2000, untilNextTimer));
        }
    }")

_vantelo_juce_write(juce_events "native/juce_linux_Messaging.cpp" "${_messaging}")

# A message-manager lock let go while the message thread still signals it: the message
# thread grants the lock by setting its abort flag and then signalling its event, both
# under the blocking message's owner lock. The waiting thread can see the flag before the
# signal, take the lock, do its work and destroy the lock object, event and all, while
# the message thread is still inside that event's signal (ThreadSanitizer: a race of
# pthread_cond_destroy with pthread_cond_broadcast). The mend has the lock's release take
# the owner lock and clear the owner first, as a lock not gained already does, so the
# message thread has left the lock object behind before it can go.
file(READ "${JUCE_MODULES_DIR}/juce_events/messages/juce_MessageManager.cpp" _message_manager)

_vantelo_juce_mend(_message_manager
"        if (blockingMessage != nullptr)
        {
            blockingMessage->releaseEvent.signal();
            blockingMessage = nullptr;
        }"
"        if (blockingMessage != nullptr)
        {
            {
                ScopedLock lock (blockingMessage->ownerCriticalSection);
                blockingMessage->owner.set (nullptr);
            }

            blockingMessage->releaseEvent.signal();
            blockingMessage = nullptr;
        }")

_vantelo_juce_write(juce_events "messages/juce_MessageManager.cpp" "${_message_manager}")

# The timers on the application's own loop: JUCE 7.0.5 runs its timers from a thread that
# sleeps until the first is due, posts a message to the message thread, sleeps again until
# that message has called them, then sleeps until the next: two sleeps and a wake-up of the
# message thread through its queue for every pass, about 90 passes a second while a style
# plays (the window's refresh, the meters, the console). An application that calls
# juce_runTimersOnMessageLoop() on its message thread has the dispatch loop call them
# instead (see the run loop's mend above): the loop's sleep ends when the first timer is
# due, and no thread wakes for it. The countdowns are brought to the loop's clock before a
# timer is added or restarted, so a timer started after a long sleep or a long callback
# still waits its whole period; only in the timers' own pass do they count from the pass, as
# the timer thread's did (what keeps timers restarted in the window refresh's pass in step
# with it, kormi::ui::FrameAlignment). A timer started on another thread wakes the loop with
# an empty message, so that its sleep starts again with the new countdown. The plug-ins, whose message loop is their
# host's or a thread of their own, never call it and keep the timer thread.
file(READ "${JUCE_MODULES_DIR}/juce_events/timers/juce_Timer.cpp" _timer)

_vantelo_juce_mend(_timer
"namespace juce
{

class Timer::TimerThread  : private Thread,"
"namespace juce
{

// Whether the message loop calls the timers; set once by juce_runTimersOnMessageLoop().
static std::atomic<bool> timersOnMessageLoop { false };
// Set by the timer thread's object while it exists (its members are private to it).
static std::atomic<int (*) (bool&)> timersLoopService { nullptr };
static std::atomic<void (*)()> timersLoopAdoption { nullptr };

class Timer::TimerThread  : private Thread,")

_vantelo_juce_mend(_timer
"    TimerThread()  : Thread (\"JUCE Timer\")
    {
        timers.reserve (32);
        triggerAsyncUpdate();
    }

    ~TimerThread() override
    {"
"    TimerThread()  : Thread (\"JUCE Timer\")
    {
        timers.reserve (32);
        timersLoopService = [] (bool& called) { return instance != nullptr ? instance->serviceOnMessageLoop (called) : -1; };
        timersLoopAdoption = [] { if (instance != nullptr) instance->adoptMessageLoop(); };
        triggerAsyncUpdate();
    }

    ~TimerThread() override
    {
        timersLoopService = nullptr;
        timersLoopAdoption = nullptr;")

_vantelo_juce_mend(_timer
"        auto pos = timers.size();

        timers.push_back ({ t, t->timerPeriodMs });
        t->positionInQueue = pos;
        shuffleTimerForwardInQueue (pos);
        notify();"
"        auto pos = timers.size();

        if (timersOnMessageLoop && ! inLoopPass())
            advanceToNow();

        timers.push_back ({ t, t->timerPeriodMs });
        t->positionInQueue = pos;
        shuffleTimerForwardInQueue (pos);
        wakeForChange();")

_vantelo_juce_mend(_timer
"        auto lastCountdown = timers[pos].countdownMs;
"
"        if (timersOnMessageLoop && ! inLoopPass())
            advanceToNow();

        auto lastCountdown = timers[pos].countdownMs;
")

_vantelo_juce_mend(_timer
"                shuffleTimerForwardInQueue (pos);

            notify();"
"                shuffleTimerForwardInQueue (pos);

            wakeForChange();")

_vantelo_juce_mend(_timer
"    void handleAsyncUpdate() override
    {
        startThread (Priority::high);
    }"
"    void handleAsyncUpdate() override
    {
        if (! timersOnMessageLoop)
            startThread (Priority::high);
    }

    // Whether this is the message thread calling the timers of a pass of its loop. A timer
    // started or restarted there counts from the pass, as with the timer thread: a timer
    // restarted in the window refresh's pass fires in the refresh's passes from then on.
    bool inLoopPass() const
    {
        return MessageManager::existsAndIsCurrentThread() && loopPassDepth > 0;
    }

    // The lock held: every countdown brought to the loop's clock.
    void advanceToNow()
    {
        const auto now = Time::getMillisecondCounter();
        const auto elapsed = (int) (now - lastAdvanced);
        lastAdvanced = now;

        for (auto& t : timers)
            t.countdownMs -= elapsed;
    }

    // A timer added or restarted: the thread looks at its countdown, or the message loop
    // if it sleeps (only another thread can start a timer while it does).
    void wakeForChange()
    {
        if (! timersOnMessageLoop)
            notify();
        else if (! MessageManager::existsAndIsCurrentThread())
            MessageManager::callAsync ([] {});
    }

    // The message thread, in a pass of its loop: calls the timers that are due; returns the
    // milliseconds until the first is due (0 when one already is), -1 without timers.
    int serviceOnMessageLoop (bool& called)
    {
        {
            const LockType::ScopedLockType sl (lock);
            advanceToNow();

            if (timers.empty())
                return -1;

            if (timers.front().countdownMs > 0)
                return timers.front().countdownMs;
        }

        called = true;
        ++loopPassDepth;
        callTimers();
        --loopPassDepth;

        const LockType::ScopedLockType sl (lock);
        advanceToNow();
        return timers.empty() ? -1 : jmax (0, timers.front().countdownMs);
    }

    // The message thread, once the loop calls the timers: a thread started before stops.
    void adoptMessageLoop()
    {
        if (isThreadRunning())
        {
            signalThreadShouldExit();
            notify();
            callbackArrived.signal();
            stopThread (4000);
        }

        const LockType::ScopedLockType sl (lock);
        lastAdvanced = Time::getMillisecondCounter();
    }")

_vantelo_juce_mend(_timer
"    std::vector<TimerCountdown> timers;
"
"    std::vector<TimerCountdown> timers;
    uint32 lastAdvanced = Time::getMillisecondCounter();
    int loopPassDepth = 0; // the message thread's, in the loop's passes (nested in a modal loop)
")

_vantelo_juce_mend(_timer
"void JUCE_CALLTYPE Timer::callPendingTimersSynchronously()"
"// Declared by the run loop's mend (juce_linux_Messaging.cpp).
int juce_serviceTimersOnMessageLoop (bool& called)
{
    called = false;

    if (! timersOnMessageLoop)
        return -1;

    auto* service = timersLoopService.load();
    return service != nullptr ? service (called) : -1;
}

// The application's message thread, before its loop runs or while it does: from now on the
// loop calls the timers (a second call changes nothing).
void juce_runTimersOnMessageLoop();
void juce_runTimersOnMessageLoop()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (timersOnMessageLoop.exchange (true))
        return;

    if (auto* adopt = timersLoopAdoption.load())
        adopt();
}

void JUCE_CALLTYPE Timer::callPendingTimersSynchronously()")

_vantelo_juce_write(juce_events "timers/juce_Timer.cpp" "${_timer}")

_vantelo_juce_use_copy(juce_events juce_events)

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

# The plug-in's block through the wrapper: each block, JUCE 7.0.5 maps the host's input
# buses to its own channels with a copy of each bus's channel map, and the copy's table of
# channel indices is a vector allocated and freed there and then, on the host's audio
# thread (one allocation and one free a block for the sampler, which has one input bus).
# The mend reads the map in place. The header is the client's only: the wrapper takes the mended
# copy, and the host's side (the VST3 format, which shares the header) is left as it is.
file(READ "${JUCE_MODULES_DIR}/juce_audio_processors/format_types/juce_VST3Common.h" _vst3_common)

_vantelo_juce_mend(_vst3_common
"            const auto mapping = map[busIndex];

            if (! mapping.isClientActive())"
"            const auto& mapping = map[busIndex];

            if (! mapping.isClientActive())")

_vantelo_juce_write(juce_audio_processors "format_types/juce_VST3Common.h" "${_vst3_common}")

_vantelo_juce_mend(_vst3_wrapper
"#include <juce_audio_processors/format_types/juce_VST3Common.h>"
"#include \"../../juce_audio_processors/format_types/juce_VST3Common.h\"")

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
