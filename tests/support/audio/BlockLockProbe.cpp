#include "support/audio/BlockLockProbe.h"

#include "vantelo/audio/AudioSource.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace testing_support
{
namespace
{
// Holds a lock (the guard makeGuard returns) on a thread of its own for 50 ms while change
// runs on another: true when change waited for the lock and untouched still held then.
template <typename MakeGuard>
bool waitsWhileHeld(MakeGuard makeGuard, std::function<void()> const& change, std::function<bool()> const& untouched)
{
    std::atomic<bool> locked { false }, done { false };
    bool waited = false;
    std::thread holder([&] {
        auto const guard = makeGuard();
        locked = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        waited = !done.load() && (!untouched || untouched());
    });
    while (!locked.load())
        std::this_thread::yield();

    std::thread changer([&] {
        change();
        done = true;
    });
    holder.join();
    changer.join();
    return waited && done.load();
}
} // namespace

bool waitsForTheBlockLock(std::function<void()> const& change, std::function<bool()> const& untouched)
{
    return waitsWhileHeld([] { return vantelo::AudioSource::AudioBlock::Lock(true); }, change, untouched);
}

bool waitsForTheLock(juce::CriticalSection& lock, std::function<void()> const& change,
                     std::function<bool()> const& untouched)
{
    return waitsWhileHeld([&lock] { return juce::ScopedLock(lock); }, change, untouched);
}
} // namespace testing_support
