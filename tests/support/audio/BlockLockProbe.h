#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace testing_support
{
/*  Holds the global block lock on another thread, as a rendering block would, runs
    change on a third thread and tells whether it waited for the lock: true when,
    after about 50 ms of holding, change had not returned and untouched() (checked
    while the lock is still held; omitted means true) holds, and change did return
    once the lock was left. A change that forgets the lock gives false.
*/
bool waitsForTheBlockLock(std::function<void()> const& change, std::function<bool()> const& untouched = {});

/** The same for any lock: held on another thread as the thread that renders would. */
bool waitsForTheLock(juce::CriticalSection& lock, std::function<void()> const& change,
                     std::function<bool()> const& untouched = {});
} // namespace testing_support
