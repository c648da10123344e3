#include "vantelo/midi/MidiTime.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <cmath>

namespace vantelo
{
namespace
{
class SystemMidiTime final : public MidiTime
{
public:
    uint32_t getMillisecondCounter() override { return juce::Time::getMillisecondCounter(); }
    double getMillisecondCounterHiRes() override { return juce::Time::getMillisecondCounterHiRes(); }

    void waitUntil(std::condition_variable& wake, std::unique_lock<std::mutex>& lock, double deadlineMs) override
    {
        // A relative wait against the counter itself: the deadline stays absolute, so
        // a late wake-up shortens the next wait instead of shifting every later one.
        double const remaining = deadlineMs - getMillisecondCounterHiRes();
        if (remaining > 0.0)
            wake.wait_for(lock, std::chrono::duration<double, std::milli>(remaining));
    }

    void waitUntil(Signal& wake, double deadlineMs) override
    {
        if (std::isinf(deadlineMs))
        {
            wake.acquire();
            return;
        }
        double const remaining = deadlineMs - getMillisecondCounterHiRes();
        if (remaining > 0.0)
            (void) wake.try_acquire_for(std::chrono::duration<double, std::milli>(remaining));
    }
};
} // namespace

MidiTime& MidiTime::system()
{
    static SystemMidiTime time;
    return time;
}
} // namespace vantelo
