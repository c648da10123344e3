/*
 * A thread sleeps on a condition variable until the destructor sets m_done or the time runs out,
 * which ends the process.
 */
#include "support/Watchdog.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace testing_support
{
Watchdog::Watchdog(std::string what, int milliseconds) : m_what(std::move(what))
{
    m_thread = std::thread([this, milliseconds] {
        std::unique_lock<std::mutex> lock(m_lock);
        // The predicate covers a destructor that signals before the wait begins, and ignores
        // spurious wakeups.
        if (!m_disarmed.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_done; }))
        {
            std::fprintf(stderr, "Watchdog: %s did not return within %d ms\n", m_what.c_str(), milliseconds);
            std::fflush(stderr);
            std::_Exit(EXIT_FAILURE);
        }
    });
}

Watchdog::~Watchdog()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_done = true;
    }
    m_disarmed.notify_all();
    m_thread.join();
}
} // namespace testing_support
