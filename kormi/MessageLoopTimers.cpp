#include "kormi/MessageLoopTimers.h"

namespace juce
{
// Defined by the timers' mend of JUCE's events module.
void juce_runTimersOnMessageLoop();
} // namespace juce

void kormi::runTimersOnMessageLoop()
{
    juce::juce_runTimersOnMessageLoop();
}
