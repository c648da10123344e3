/*
 * Silences two loggers of different levels through nested suppressors and checks that each gets
 * its own level back.
 */
#include "kormi/SuppressLogger.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

TEST(SuppressLogger, NestedScopesSilenceAndRestoreEachLoggersLevel)
{
    testing_support::LogCapture capture;
    auto const defaultLogger = spdlog::default_logger();
    defaultLogger->set_level(spdlog::level::info);
    auto other = std::make_shared<spdlog::logger>("suppress-test-other");
    other->set_level(spdlog::level::warn);
    // Registered before the first suppressor exists, so that it is among the loggers to silence.
    spdlog::register_logger(other);

    {
        kormi::SuppressLogger outer;
        spdlog::critical("silenced outer");
        EXPECT_EQ(other->level(), spdlog::level::off);
        {
            kormi::SuppressLogger inner;
            spdlog::critical("silenced inner");
        }
        // The inner scope must put back the level it found, which is off, and not info.
        EXPECT_EQ(defaultLogger->level(), spdlog::level::off);
        spdlog::critical("still silenced");
    }

    EXPECT_EQ(defaultLogger->level(), spdlog::level::info);
    EXPECT_EQ(other->level(), spdlog::level::warn);
    spdlog::debug("below info");
    spdlog::info("heard");
    EXPECT_EQ(capture.texts(), std::vector<std::string> { "heard" });

    // The registry is global to the process, so the name is released for later use.
    spdlog::drop("suppress-test-other");
}
