/*
 * Swaps spdlog's default logger for one whose only sink stores records in memory. A logging call
 * reaches sink_it_ under the sink's mutex; the readers take a copy under that same mutex and then
 * filter it unlocked, so logging may go on meanwhile.
 */
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>

namespace testing_support
{
class LogCapture::Sink final : public spdlog::sinks::base_sink<std::mutex>
{
public:
    std::vector<Record> copy()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return m_records;
    }

    void clearRecords()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        m_records.clear();
    }

protected:
    void sink_it_(spdlog::details::log_msg const& msg) override
    {
        // The payload is only a view into the message's buffer, so the text is copied to outlast
        // the call.
        m_records.push_back({ msg.level, std::string(msg.payload.data(), msg.payload.size()) });
    }

    void flush_() override {}

private:
    std::vector<Record> m_records;
};

LogCapture::LogCapture() : m_sink(std::make_shared<Sink>()), m_previous(spdlog::default_logger())
{
    auto logger = std::make_shared<spdlog::logger>("capture", m_sink);
    // A new spdlog logger starts at info, which would drop debug and trace records.
    logger->set_level(spdlog::level::trace);
    spdlog::set_default_logger(logger);
}

LogCapture::~LogCapture()
{
    spdlog::set_default_logger(m_previous);
}

std::vector<LogCapture::Record> LogCapture::records() const
{
    return m_sink->copy();
}

std::vector<std::string> LogCapture::texts(spdlog::level::level_enum atLeast) const
{
    std::vector<std::string> result;
    for (auto const& r : m_sink->copy())
        if (r.level >= atLeast)
            result.push_back(r.text);
    return result;
}

bool LogCapture::contains(std::string const& text, spdlog::level::level_enum level) const
{
    for (auto const& r : m_sink->copy())
        if (r.level == level && r.text == text)
            return true;
    return false;
}

void LogCapture::clear()
{
    m_sink->clearRecords();
}
void expectNoLineOrOnly(LogCapture const& log, std::string const& line, spdlog::level::level_enum level)
{
    auto const records = log.records();
    if (line.empty())
    {
        // The streamed text is evaluated only on failure, when there is a first record to show.
        EXPECT_TRUE(records.empty()) << records.front().text;
        return;
    }
    // ASSERT returns from this function on a mismatch, so records[0] below exists.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].text, line);
    EXPECT_EQ(records[0].level, level);
}
} // namespace testing_support
