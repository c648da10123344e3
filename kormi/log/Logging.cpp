/*
 * Builds the asynchronous logger from the bottom up: worker pool, sinks, logger, and last the
 * registration that lets spdlog's global calls reach it.
 */
#include "kormi/log/Logging.h"

#include "kormi/log/LogSink.h"

#include <spdlog/async.h>
#include <spdlog/async_logger.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

namespace kormi::logging
{
std::shared_ptr<spdlog::logger> installDefaultLogger()
{
    // The async logger keeps only a weak reference to its pool: the registry holds it.
    auto pool = std::make_shared<spdlog::details::thread_pool>(QUEUE_SIZE, 1);
    spdlog::details::registry::instance().set_tp(pool);

    auto console = std::make_shared<spdlog::sinks::stdout_color_sink_mt>(spdlog::color_mode::automatic);
    auto sink = std::make_shared<LogSink>();
    std::vector<spdlog::sink_ptr> sinks { console, sink };

    auto logger = std::make_shared<spdlog::async_logger>(LOGGER_NAME, sinks.begin(), sinks.end(), pool,
                                                         spdlog::async_overflow_policy::block);
    logger->set_pattern(PATTERN, spdlog::pattern_time_type::local);
    spdlog::set_default_logger(logger);
    // This walks the registered loggers, so it follows the registration; done earlier, it would
    // miss this logger, which would stay at spdlog's initial level info and drop debug lines.
    spdlog::set_level(spdlog::level::debug);
    return logger;
}
} // namespace kormi::logging
