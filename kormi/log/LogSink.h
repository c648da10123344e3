#pragma once

#include "kormi/Highlander.h"

#include <spdlog/details/log_msg.h>
#include <spdlog/sinks/base_sink.h>

#include <atomic>
#include <thread>
#include <mutex>
#include <vector>

namespace kormi
{
/*  The spdlog sink that hands every record to the program's own observers: the log
    console and the toast. One instance, held by the logger as a shared object and
    reached through Highlander<LogSink>.

    Threads: records arrive on the logger's worker thread (or on the logging thread
    for a synchronous logger), child-process output on the reader thread, and
    listeners come and go on the message thread. The listener list is locked for the
    length of each delivery, so once removeListener() returns the listener is never
    called again.
*/
class LogSink final : public spdlog::sinks::base_sink<std::mutex>, public Highlander<LogSink>
{
public:
    /*  An observer of the log. Both callbacks run on the thread that delivers (never
        the message thread as a rule) while the sink holds its listener lock: they must
        return quickly, must not log, and must not add or remove listeners. A view hands
        the text over to the message thread itself.
        A listener removes itself from the sink before its own members go: the base
        destructor does it too, but by then the derived part is already gone.
    */
    class Listener
    {
    public:
        virtual ~Listener();

        /** One record. msg.payload holds the whole formatted line (pattern applied,
            without the line end); msg.color_range_start/end mark the coloured span,
            which with the program's pattern is the message text itself. */
        virtual void log(spdlog::details::log_msg const& msg) = 0;

        /** A chunk of a child process's output, zero-terminated. The base ignores it. */
        virtual void log_net(std::vector<char> const& chunk);
    };

    LogSink() = default;
    ~LogSink() override;

    /** Appends a listener; one already present is not added twice. Any thread. */
    void addListener(Listener* listener);
    /** Removes a listener; waits for a delivery in progress to finish. Any thread
        except from inside a callback of this sink. */
    void removeListener(Listener* listener);
    bool hasListener(Listener* listener) const;

    /** Hands a zero-terminated chunk of child-process output to every listener, in
        order, unless dispatch is disabled. Called on the child-process reader thread. */
    void log_net(std::vector<char> const& chunk);

    /** While set, neither records nor child-process chunks reach the listeners (the
        shutdown sets it before the engines go down). */
    void setDispatchDisabled(bool disabled) noexcept { m_dispatchDisabled.store(disabled); }
    bool isDispatchDisabled() const noexcept { return m_dispatchDisabled.load(); }

protected:
    void sink_it_(spdlog::details::log_msg const& msg) override;
    void flush_() override {}

private:
    class ListGuard;

    // Threads that change the list take precedence over delivery: a log storm on the
    // worker thread must not keep the message thread waiting in removeListener().
    mutable std::atomic<int> m_changesWaiting { 0 };
    mutable std::mutex m_listenersLock;
    std::vector<Listener*> m_listeners;
    std::atomic<bool> m_dispatchDisabled { false };
    spdlog::memory_buf_t m_formatted; // guarded by base_sink::mutex_
};
} // namespace kormi
