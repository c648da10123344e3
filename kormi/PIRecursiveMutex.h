#pragma once

#include <pthread.h>

namespace kormi
{
/*  Recursive mutex with priority inheritance: a low-priority thread that holds it is
    raised to the priority of a real-time thread waiting for it, so an audio thread
    never waits behind a preempted message thread longer than the critical section.
    Meets BasicLockable (std::lock_guard, std::unique_lock).
*/
class PIRecursiveMutex
{
public:
    PIRecursiveMutex() noexcept
    {
        pthread_mutexattr_t attr;
        pthread_mutexattr_init(&attr);
        pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
        pthread_mutexattr_setprotocol(&attr, PTHREAD_PRIO_INHERIT);
        pthread_mutex_init(&m_mutex, &attr);
        pthread_mutexattr_destroy(&attr);
    }
    ~PIRecursiveMutex() { pthread_mutex_destroy(&m_mutex); }

    PIRecursiveMutex(const PIRecursiveMutex&) = delete;
    PIRecursiveMutex& operator=(const PIRecursiveMutex&) = delete;

    void lock() noexcept { pthread_mutex_lock(&m_mutex); }
    bool try_lock() noexcept { return pthread_mutex_trylock(&m_mutex) == 0; }
    void unlock() noexcept { pthread_mutex_unlock(&m_mutex); }

    pthread_mutex_t* native_handle() noexcept { return &m_mutex; }

private:
    pthread_mutex_t m_mutex;
};
} // namespace kormi
