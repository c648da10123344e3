#include "support/MessageLoop.h"

namespace testing_support
{
void pumpMessages(int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

bool pumpUntil(std::function<bool()> const& predicate, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (!predicate())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return predicate();
        pumpMessages(5);
    }
    return true;
}
} // namespace testing_support
