#include "support/audio/BlockLockProbe.h"

#include "vantelo/audio/AudioSource.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace testing_support
{
bool waitsForTheBlockLock(std::function<void()> const& change, std::function<bool()> const& untouched)
{
    std::atomic<bool> locked { false }, done { false };
    bool waited = false;
    std::thread block([&] {
        vantelo::AudioSource::AudioBlock::Lock lock(true);
        locked = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        waited = ! done.load() && (! untouched || untouched());
    });
    while (! locked.load())
        std::this_thread::yield();

    std::thread changer([&] {
        change();
        done = true;
    });
    block.join();
    changer.join();
    return waited && done.load();
}

bool waitsForTheLock(juce::CriticalSection& lock, std::function<void()> const& change,
                     std::function<bool()> const& untouched)
{
    std::atomic<bool> locked { false }, done { false };
    bool waited = false;
    std::thread holder([&] {
        juce::ScopedLock hold(lock);
        locked = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        waited = ! done.load() && (! untouched || untouched());
    });
    while (! locked.load())
        std::this_thread::yield();

    std::thread changer([&] {
        change();
        done = true;
    });
    holder.join();
    changer.join();
    return waited && done.load();
}
} // namespace testing_support
