/*
 * Switches loggers off and later restores their saved levels through weak pointers, so the guard
 * keeps no logger alive and skips those already gone.
 */
#include "kormi/SuppressLogger.h"

namespace kormi
{
SuppressLogger::SuppressLogger()
{
    spdlog::apply_all([this](std::shared_ptr<spdlog::logger> logger) {
        m_levels.emplace_back(logger, logger->level());
        logger->set_level(spdlog::level::off);
    });
}

SuppressLogger::~SuppressLogger()
{
    for (auto& [weak, level] : m_levels)
        if (auto logger = weak.lock())
            logger->set_level(level);
}
} // namespace kormi
