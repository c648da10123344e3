#include "ombrix/Log.h"

#include <spdlog/async.h>
#include <spdlog/sinks/ansicolor_sink.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/dist_sink.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ombrix
{
namespace
{
// Each slot (about 400 bytes) is made with the pool and stays resident; a thread that
// logs waits only while all of them are taken.
constexpr size_t kQueueSize = 1024;
constexpr auto kFlushInterval = std::chrono::seconds(3);

/*  One logger for the process, created by the first library and kept to the end:
    log() hands out a reference that stays valid while a later library swaps the
    sinks (a fresh "log.txt") underneath. Its pool and its flusher are its own, so
    the host's spdlog set-up (default logger, global pool, periodic flusher) is left
    alone. */
class SamplerLog
{
public:
    SamplerLog()
        : m_pool(std::make_shared<spdlog::details::thread_pool>(kQueueSize, 1)),
          m_sinks(std::make_shared<spdlog::sinks::dist_sink_mt>()),
          m_logger(
              std::make_shared<spdlog::async_logger>("logger", m_sinks, m_pool, spdlog::async_overflow_policy::block)),
          m_flusher([this] { flushPeriodically(); })
    {
    }

    ~SamplerLog()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_flusher.join();
        m_logger->flush();
        // The pool's thread writes what is queued, then ends: it is joined here, before
        // the logger and its sinks go, so it never flushes a sink being destroyed.
        m_pool.reset();
    }

    spdlog::logger& logger() { return *m_logger; }

    void start(juce::File const& logFile)
    {
        std::vector<spdlog::sink_ptr> sinks;
        sinks.push_back(std::make_shared<spdlog::sinks::ansicolor_stdout_sink_mt>(spdlog::color_mode::automatic));
        try
        {
            sinks.push_back(
                std::make_shared<spdlog::sinks::basic_file_sink_mt>(logFile.getFullPathName().toStdString(), true));
        }
        catch (spdlog::spdlog_ex const&)
        {
            // An unopenable log file leaves the console alone: the plug-in must still start.
        }
        m_sinks->set_sinks(std::move(sinks));
        m_logger->set_pattern("[%H:%M:%S] %^%v%$", spdlog::pattern_time_type::local);
        m_logger->set_level(spdlog::level::debug);
    }

private:
    void flushPeriodically()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_wake.wait_for(lock, kFlushInterval, [this] { return m_stop; }))
            m_logger->flush();
    }

    std::shared_ptr<spdlog::details::thread_pool> m_pool;
    std::shared_ptr<spdlog::sinks::dist_sink_mt> m_sinks;
    std::shared_ptr<spdlog::async_logger> m_logger;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_flusher;
};

std::mutex gLock;
std::atomic<SamplerLog*> gLog { nullptr };

SamplerLog& samplerLog()
{
    std::lock_guard<std::mutex> lock(gLock);
    static SamplerLog log; // lives to the end of the process
    gLog.store(&log);
    return log;
}
} // namespace

spdlog::logger& log()
{
    if (auto* sampler = gLog.load())
        return sampler->logger();
    return *spdlog::default_logger_raw();
}

void startLog(juce::File const& logFile)
{
    samplerLog().start(logFile);
}
} // namespace ombrix
