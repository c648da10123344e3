#pragma once

#include <spdlog/spdlog.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>

namespace vapi
{
/*  The log of bad client messages of one server: a client that floods the server with
    bad messages must not flood the log. Each interval of INTERVAL writes its first
    LINES_PER_INTERVAL lines; the rest are counted, and the count is written as one line
    "API: {n} more bad messages in the last second" once the interval has ended, either
    by the next bad line or by flushIfDue()/flush(), whichever comes first.

    One per server, so that servers (tests among them) never share their budget.
    Threads: any thread but the audio thread; a mutex guards the counts, and lines are
    written under it so a summary never comes after a line of the next interval.
*/
class BadMessageLog
{
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    static constexpr int LINES_PER_INTERVAL = 32;
    static constexpr std::chrono::milliseconds INTERVAL { 1000 };

    explicit BadMessageLog(Clock clock = [] { return std::chrono::steady_clock::now(); })
        : m_clock(std::move(clock)), m_start(m_clock())
    {
    }
    ~BadMessageLog() { flush(); }
    BadMessageLog(BadMessageLog const&) = delete;
    BadMessageLog& operator=(BadMessageLog const&) = delete;

    template <class... Args>
    void error(spdlog::format_string_t<Args...> format, Args&&... args)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (admit())
            spdlog::error(format, std::forward<Args>(args)...);
    }

    template <class... Args>
    void warn(spdlog::format_string_t<Args...> format, Args&&... args)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (admit())
            spdlog::warn(format, std::forward<Args>(args)...);
    }

    /** "API: {what} requires "{member}" member": a message without a member it must have. */
    void missing(char const* what, char const* member) { error("API: {0} requires \"{1}\" member", what, member); }

    /** "API: {what} {test} == false": a member whose value is not of the type it must be. */
    void isFalse(char const* what, char const* test) { error("API: {0} {1} == false", what, test); }

    /** Writes the count of dropped lines once their interval has ended; cheap when none were dropped. */
    void flushIfDue()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_dropped != 0 && m_clock() - m_start >= INTERVAL)
            restart(m_clock());
    }

    /** Writes the count of dropped lines now (the server stops). */
    void flush()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        restart(m_clock());
    }

private:
    /** Under m_mutex: whether this line is written, the interval moved on first when it has ended. */
    bool admit()
    {
        auto const now = m_clock();
        if (now - m_start >= INTERVAL)
            restart(now);
        if (m_written < LINES_PER_INTERVAL)
        {
            ++m_written;
            return true;
        }
        ++m_dropped;
        return false;
    }

    void restart(std::chrono::steady_clock::time_point now)
    {
        if (m_dropped != 0)
            spdlog::warn("API: {0} more bad messages in the last second", m_dropped);
        m_dropped = 0;
        m_written = 0;
        m_start = now;
    }

    Clock const m_clock;
    std::mutex m_mutex;
    std::chrono::steady_clock::time_point m_start;
    int m_written = 0;
    uint64_t m_dropped = 0;
};
} // namespace vapi
