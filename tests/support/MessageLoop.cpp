/*
 * Runs JUCE's message loop in short slices from a test, checking a condition between them.
 */
#include "support/MessageLoop.h"

#include <atomic>
#include <memory>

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
        // The predicate gets a last look at the deadline, since the final slice may have made it
        // true.
        if (juce::Time::getMillisecondCounter() >= end)
            return predicate();
        // Short slices bound how late a predicate that has come true is noticed.
        pumpMessages(5);
    }
    return true;
}

bool pumpPostedMessages(int timeoutMs)
{
    // Shared: a message delivered after a timeout finds its flag still there.
    auto const delivered = std::make_shared<std::atomic<bool>>(false);
    juce::MessageManager::callAsync([delivered] { *delivered = true; });
    return pumpUntil([&delivered] { return delivered->load(); }, timeoutMs);
}
} // namespace testing_support
