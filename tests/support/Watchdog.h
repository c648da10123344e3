#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace testing_support
{
/*  Ends the test program (with a message naming what hung) when the scope is still
    alive after the given time, so a call that never returns fails at once instead of
    holding the run until the test timeout.
*/
class Watchdog
{
public:
    Watchdog(std::string what, int milliseconds);
    ~Watchdog();

    Watchdog(Watchdog const&) = delete;
    Watchdog& operator=(Watchdog const&) = delete;

private:
    std::string m_what;
    std::mutex m_lock;
    std::condition_variable m_disarmed;
    bool m_done = false;
    std::thread m_thread;
};
} // namespace testing_support
