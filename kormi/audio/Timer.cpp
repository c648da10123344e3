/*
 * Runs block callbacks under a mutex per timer and edits the engine's timer list under the
 * engine's own lock.
 */
#include "kormi/audio/Timer.h"

#include <algorithm>

namespace kormi::audio
{
namespace
{
// Holds the mutex for a scope, so a callback that throws still releases it.
struct PthreadLock
{
    explicit PthreadLock(pthread_mutex_t& m) : m_mutex(m) { pthread_mutex_lock(&m_mutex); }
    ~PthreadLock() { pthread_mutex_unlock(&m_mutex); }
    pthread_mutex_t& m_mutex;
};
} // namespace

Timer::Timer(char const* name) noexcept : m_name(name != nullptr ? name : "")
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    // A low-priority thread inside start() or stop() inherits the device thread's priority while
    // that waits, which keeps the wait short.
    pthread_mutexattr_setprotocol(&attr, PTHREAD_PRIO_INHERIT);
    // Recursive: a timer's callback may stop its own timer (a player stopping itself).
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m_mutex, &attr);
    pthread_mutexattr_destroy(&attr);
}

Timer::~Timer()
{
    pthread_mutex_destroy(&m_mutex);
}

void Timer::start()
{
    PthreadLock lock(m_mutex);
    m_running.store(true, std::memory_order_release);
}

// From another thread this waits for a callback in progress to finish.
void Timer::stop()
{
    PthreadLock lock(m_mutex);
    m_running.store(false, std::memory_order_release);
}

void Timer::run()
{
    // The flag is tested under the mutex, so stop() cannot return between the test and the
    // callback.
    PthreadLock lock(m_mutex);
    if (m_running.load(std::memory_order_acquire))
        timerCallback();
}

void Timer::Interrupt::addTimer(Timer* timer)
{
    if (timer == nullptr)
        return;
    PthreadLock lock(csTimerInterrupt());
    // A duplicate entry would run the callback twice per block.
    if (std::find(m_timers.begin(), m_timers.end(), timer) == m_timers.end())
        m_timers.push_back(timer);
}

void Timer::Interrupt::removeTimer(Timer* timer)
{
    PthreadLock lock(csTimerInterrupt());
    m_timers.erase(std::remove(m_timers.begin(), m_timers.end(), timer), m_timers.end());
}
} // namespace kormi::audio
