#pragma once

#include <spdlog/spdlog.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace testing_support
{
/*  Replaces spdlog's default logger with a synchronous one that records every message
    for the length of a scope, then puts the previous default logger back.
    The project logs through spdlog's default logger, so this sees every record.
*/
class LogCapture
{
public:
    struct Record
    {
        spdlog::level::level_enum level;
        std::string text;
    };

    LogCapture();
    ~LogCapture();

    std::vector<Record> records() const;
    /** Texts of the records at the given level or above. */
    std::vector<std::string> texts(spdlog::level::level_enum atLeast = spdlog::level::trace) const;
    bool contains(std::string const& text, spdlog::level::level_enum level) const;
    void clear();

private:
    class Sink;
    std::shared_ptr<Sink> m_sink;
    std::shared_ptr<spdlog::logger> m_previous;
};

/** Expects no record when line is empty, else exactly one record: line, at level. */
void expectNoLineOrOnly(LogCapture const& log, std::string const& line, spdlog::level::level_enum level);
} // namespace testing_support
