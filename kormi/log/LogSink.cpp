#include "kormi/log/LogSink.h"

#include <algorithm>

namespace kormi
{
LogSink::Listener::~Listener()
{
    if (auto* sink = LogSink::instance())
        sink->removeListener(this);
}

void LogSink::Listener::log_net(std::vector<char> const&) {}

// Holds the listener lock; a change of the list announces itself before it waits,
// and delivery waits for announced changes before it takes the lock again.
class LogSink::ListGuard
{
public:
    ListGuard(LogSink const& sink, bool change) : m_sink(sink), m_change(change)
    {
        if (m_change)
            m_sink.m_changesWaiting.fetch_add(1);
        else
            while (m_sink.m_changesWaiting.load() != 0)
                std::this_thread::yield();
        m_sink.m_listenersLock.lock();
    }

    ~ListGuard()
    {
        m_sink.m_listenersLock.unlock();
        if (m_change)
            m_sink.m_changesWaiting.fetch_sub(1);
    }

private:
    LogSink const& m_sink;
    bool m_change;
};

LogSink::~LogSink()
{
    // Unregister before the members go, so a listener being destroyed meanwhile
    // does not reach a half-destroyed sink through the instance pointer.
    LogSink* self = this;
    m_pInstance.compare_exchange_strong(self, nullptr);
}

void LogSink::addListener(Listener* listener)
{
    if (listener == nullptr)
        return;
    ListGuard guard(*this, true);
    if (std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void LogSink::removeListener(Listener* listener)
{
    ListGuard guard(*this, true);
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}

bool LogSink::hasListener(Listener* listener) const
{
    std::lock_guard<std::mutex> lock(m_listenersLock);
    return std::find(m_listeners.begin(), m_listeners.end(), listener) != m_listeners.end();
}

void LogSink::log_net(std::vector<char> const& chunk)
{
    if (isDispatchDisabled())
        return;
    ListGuard guard(*this, false);
    for (auto* listener : m_listeners)
        listener->log_net(chunk);
}

void LogSink::sink_it_(spdlog::details::log_msg const& msg)
{
    if (isDispatchDisabled())
        return;

    m_formatted.clear();
    formatter_->format(msg, m_formatted); // also sets msg.color_range_start/end

    auto length = m_formatted.size();
    while (length > 0 && (m_formatted[length - 1] == '\n' || m_formatted[length - 1] == '\r'))
        --length;

    spdlog::details::log_msg formatted(msg);
    formatted.payload = spdlog::string_view_t(m_formatted.data(), length);
    formatted.color_range_start = std::min(msg.color_range_start, length);
    formatted.color_range_end = std::min(msg.color_range_end, length);

    ListGuard guard(*this, false);
    for (auto* listener : m_listeners)
        listener->log(formatted);
}
} // namespace kormi
