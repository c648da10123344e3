#include "vantelo/ui/main/AudioBlockLocker.h"

#include "vantelo/audio/AudioSource.h"

#include "support/audio/BlockLockProbe.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
namespace audio_block_locker_test
{
bool blockLockFreeForAnotherThread()
{
    bool free = false;
    std::thread other([&free] {
        auto* lock = &vantelo::AudioSource::AudioBlock::Lock::m_cs;
        free = pthread_mutex_trylock(lock) == 0;
        if (free)
            pthread_mutex_unlock(lock);
    });
    other.join();
    return free;
}

// The strips' locker is the audio engine's block lock: held between enter and exit,
// recursively, and waited for while a block renders.
TEST(AudioBlockLockerTest, EnterHoldsTheBlockLockUntilExit)
{
    vantelo::ui::AudioBlockLocker locker;
    ASSERT_TRUE(blockLockFreeForAnotherThread());
    double const entered = locker.enter();
    EXPECT_EQ(entered, -1.0);
    EXPECT_FALSE(blockLockFreeForAnotherThread());
    double const again = locker.enter(); // recursive, as the block lock is
    locker.exit(again);
    EXPECT_FALSE(blockLockFreeForAnotherThread());
    locker.exit(entered);
    EXPECT_TRUE(blockLockFreeForAnotherThread());

    EXPECT_TRUE(testing_support::waitsForTheBlockLock([&locker] { locker.exit(locker.enter()); }));
}
} // namespace audio_block_locker_test
} // namespace
