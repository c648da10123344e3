#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>

namespace ombrix
{
/*  Waits until isIdle() holds or timeoutMs pass; true when it held. The read-ahead
    threads signal `idle` when they finish a batch; the wait also looks again every
    5 ms, so a missed signal costs at most that. For tests and shutdown, never the
    audio thread.
*/
template <typename IsIdle>
bool waitUntilIdleFor(juce::WaitableEvent& idle, int timeoutMs, IsIdle&& isIdle)
{
    auto const deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMs);
    for (;;)
    {
        if (isIdle())
            return true;
        auto const now = juce::Time::getMillisecondCounter();
        if (now >= deadline)
            return false;
        idle.wait(static_cast<int>(std::min<juce::uint32>(deadline - now, 5)));
    }
}
} // namespace ombrix
