#pragma once

#include <functional>
#include <juce_events/juce_events.h>

namespace testing_support
{
/** Runs the message loop on the calling (message) thread for the given time. */
void pumpMessages(int milliseconds);

/** Pumps the message loop until the predicate holds or the timeout passes; returns the predicate. */
bool pumpUntil(std::function<bool()> const& predicate, int timeoutMs);

/** Pumps the message loop until a message posted now has been delivered, so every message
    posted before it has been delivered too (the queue is first in, first out); false when
    the timeout passes first. */
bool pumpPostedMessages(int timeoutMs = 10000);
} // namespace testing_support
