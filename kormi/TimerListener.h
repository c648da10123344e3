#pragma once

namespace kormi
{
/*  A view paced by a shared message-thread timer instead of a timer of its own. The
    owner of the timer walks its listeners on every tick: a listener whose phase is 1
    runs (timerCallback, then the call count grows); every phase other than 0 then
    advances and wraps from timerMultiplier() back to 1. So a listener with multiplier m
    runs on ticks 1, m + 1, 2m + 1, ... and a phase of 0 pauses it until someone sets
    another phase. Message thread only.
*/
class TimerListener
{
public:
    virtual ~TimerListener() = default;

    virtual void timerCallback() = 0;
    /** Runs on every n-th tick of the shared timer. */
    virtual unsigned int timerMultiplier() const { return 1; }

    /** One tick of the shared timer, as its owner applies it to this listener. */
    void tick()
    {
        if (m_phase == 1)
        {
            timerCallback();
            ++m_calls;
        }
        if (m_phase != 0 && ++m_phase > timerMultiplier())
            m_phase = 1;
    }

    unsigned int m_calls = 0;
    unsigned int m_phase = 1;
};
} // namespace kormi
