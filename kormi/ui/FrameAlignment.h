#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace kormi::ui
{
/*  Keeps message-thread timers in step with the display refresh of a component's window.
    JUCE runs a refresh timer per window at the display's rate; its timer thread wakes
    (and posts to the message thread) once for every distinct moment a timer is due, and
    resets a timer's countdown to its period when it fires. So a timer whose period is a
    multiple of the refresh period, restarted in the refresh's own pass, fires in that
    pass from then on: the refresh and all such timers cost one wake-up.

    A timer that is followed calls ticked() from its callback. On a refresh, about twice
    a second, each followed timer whose ticks have drifted off the refreshes (JUCE
    restarts its refresh timer when the window moves) is restarted with its own period;
    a timer that is stopped is left alone. Without a window (before it shows, in a test)
    nothing is restarted: the timers run as they were started. Message thread.

    On a 60 Hz display a 16 ms timer keeps its period; where the refresh period does not
    divide the asked one (JUCE refreshes at 100 Hz when the display tells no rate), the
    timer takes the nearest whole number of refreshes: 20 ms for 16 ms at 100 Hz.
*/
/*  Gives every display that tells no refresh rate (a virtual or remote display: JUCE
    then refreshes its windows at 100 Hz) the usual 60 Hz, so that a window's refresh
    timer and a 16 ms timer share their wake-ups. Message thread, before the windows are
    made; a later change of the display list brings JUCE's own figures back.
*/
void assumeUsualRefreshRate();

class AlignedTimer;

class FrameAlignment
{
public:
    explicit FrameAlignment(juce::Component& shown);
    /** Lets go of the AlignedTimers it keeps in step: they run on unaligned. */
    ~FrameAlignment();

    /** Follows a timer that should tick about every periodMs: restarted at the next
        refresh when running, with the whole number of refresh periods nearest periodMs
        (periodMs itself without a window), then checked while it calls ticked(); one
        that never does is dropped after that first refresh. */
    void follow(juce::Timer& timer, int periodMs);
    void forget(juce::Timer& timer);
    /** From the followed timer's callback. Its period should be a multiple of the refresh period. */
    void ticked(juce::Timer& timer);

private:
    friend class AlignedTimer;

    struct Followed
    {
        juce::Timer* timer = nullptr;
        AlignedTimer* aligned = nullptr; // the same timer when it is an AlignedTimer
        int period = 0; // ms, as asked
        double lastTick = 0.0; // ms, 0 before the first tick
        bool restart = true;
        bool ticks = false; // calls ticked(): kept and checked
        bool once = false; // done: dropped after this refresh
        int sinceTick = 0; // refreshes since the last tick (a driven AlignedTimer)
    };

    void onRefresh();
    /** The period of JUCE's refresh timer for the component's display, in ms; 0 without one. */
    int refreshPeriod() const;

    juce::Component& m_shown;
    std::vector<Followed> m_followed;
    std::vector<AlignedTimer*> m_due; // the AlignedTimers a refresh ticks, storage reused
    int m_refreshes = 0;
    juce::VBlankAttachment m_attachment;
};

/*  A timer that ticks in a FrameAlignment's refreshes for as long as both exist,
    whichever of the two goes first. While it runs with a period of two refreshes or
    more, the refreshes tick it every that many refreshes (the nearest whole number to
    the period), in their own pass, and its own countdown starts again on each refresh,
    so that it fires by itself only when no refresh comes (no window). A shorter one is
    restarted in step as FrameAlignment::follow does. Its owner starts and stops it as
    any timer, and its timerCallback() calls tellTick(). For a timer that outlives the
    component it ticks for, or that several owners start. Message thread.
*/
class AlignedTimer : public juce::Timer
{
public:
    AlignedTimer() = default;
    ~AlignedTimer() override;

    /** Kept in step by frames at about periodMs while it runs; null: by none. */
    void alignWith(FrameAlignment* frames, int periodMs);

protected:
    /** From timerCallback(), on each tick. */
    void tellTick();
    /** Runs on with another period, kept in step at that period by the same frames. */
    void repace(int periodMs);

private:
    friend class FrameAlignment;
    FrameAlignment* m_pFrames = nullptr;

    JUCE_DECLARE_NON_COPYABLE(AlignedTimer)
};
} // namespace kormi::ui
