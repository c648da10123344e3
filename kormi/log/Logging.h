#pragma once

#include <spdlog/logger.h>

#include <memory>

namespace kormi::logging
{
/** Name of the program's logger. */
inline constexpr const char* LOGGER_NAME = "loggername";
/** Pattern of every sink: time with milliseconds, then the message in its level's colour. */
inline constexpr const char* PATTERN = "[%H:%M:%S:%e] %^%v%$";
/** Records the logger queues; a thread that logs waits while the queue is full. Every
    slot (about 400 bytes) is made when the logger is installed and stays resident, so
    the queue holds a few bursts of the dozens of lines a style's load logs, no more. */
inline constexpr std::size_t QUEUE_SIZE = 1024;

/*  Installs the program's logger; the application calls it once at start-up, on the
    message thread. It makes the asynchronous logger LOGGER_NAME on a pool of one
    worker thread and QUEUE_SIZE records (blocking when full), with two sinks in this
    order: a colour console sink on standard output (colours only on a colour
    terminal) and a new kormi::LogSink, which becomes the single instance. Every sink
    gets PATTERN in local time. The logger becomes spdlog's default logger, and the
    level debug is set on every registered logger and globally.
    Returns the logger; the sink is reached through LogSink::instance().
*/
std::shared_ptr<spdlog::logger> installDefaultLogger();
} // namespace kormi::logging
