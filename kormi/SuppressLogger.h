#pragma once

#include <spdlog/spdlog.h>

#include <memory>
#include <utility>
#include <vector>

namespace kormi
{
/*  Scope guard that silences every registered spdlog logger: while it lives their
    levels are off; on exit each logger gets back the level it had on entry, so nested
    guards and loggers set to other levels come out as they went in. Loggers registered
    during the scope are left alone. Message thread (it changes process-wide state).
*/
class SuppressLogger
{
public:
    SuppressLogger();
    ~SuppressLogger();

    SuppressLogger(SuppressLogger const&) = delete;
    SuppressLogger& operator=(SuppressLogger const&) = delete;

private:
    std::vector<std::pair<std::weak_ptr<spdlog::logger>, spdlog::level::level_enum>> m_levels;
};
} // namespace kormi
