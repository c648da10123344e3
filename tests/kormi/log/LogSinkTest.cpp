/*
 * Follows log records from an spdlog logger through LogSink to its listeners, then checks the
 * default logger's setup and the DebugLog category bits. Recorder is the listener: it stores what
 * arrives under its own mutex, so a test can take copies while other threads log. The fixture's
 * logger is synchronous, so a record has arrived when the call returns; the default logger hands
 * records to a worker, and its test must wait. Recorders unsubscribe through LogSink::instance(),
 * so the sink they joined has to be the current instance when they go.
 */
#include "kormi/log/DebugLog.h"
#include "kormi/log/LogSink.h"
#include "kormi/log/Logging.h"

#include <gtest/gtest.h>
#include <spdlog/async_logger.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <regex>
#include <thread>

namespace
{
struct Recorder : kormi::LogSink::Listener
{
    struct Entry
    {
        spdlog::level::level_enum level;
        std::string line;
        std::string coloured;
    };

    // Called on whichever thread delivers the record. The payload is only a view, so the text is
    // copied. The colour range marks the part of the line that the tests expect to be the bare
    // message, without the time prefix.
    void log(spdlog::details::log_msg const& msg) override
    {
        EXPECT_TRUE(alive) << "record delivered to a listener being destroyed";
        std::lock_guard<std::mutex> lock(mutex);
        std::string line(msg.payload.data(), msg.payload.size());
        entries.push_back(
            { msg.level, line, line.substr(msg.color_range_start, msg.color_range_end - msg.color_range_start) });
    }

    // The chunk is read as a C string, so it must hold a zero byte; whatever follows the first one
    // is lost.
    void log_net(std::vector<char> const& chunk) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        chunks.emplace_back(chunk.data());
    }

    std::vector<Entry> copy()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return entries;
    }

    // Leaves the sink first and clears the flag afterwards. In the other order, a record arriving
    // before the removal would fail the check in log() although the listener was still subscribed.
    ~Recorder() override
    {
        if (auto* sink = kormi::LogSink::instance())
            sink->removeListener(this);
        alive = false;
    }

    // Atomic because the destroying thread writes it while a logging thread may read it.
    std::atomic<bool> alive { true };
    std::mutex mutex;
    std::vector<Entry> entries;
    std::vector<std::string> chunks;
};

// A synchronous logger over a fresh sink, with the program's pattern.
class LogSinkTest : public ::testing::Test
{
protected:
    // Declared before the logger, whose initialiser uses it.
    std::shared_ptr<kormi::LogSink> sink = std::make_shared<kormi::LogSink>();
    spdlog::logger logger { "sinktest", sink };

    LogSinkTest()
    {
        logger.set_pattern(kormi::logging::PATTERN);
        // Trace is the lowest level, so the logger drops nothing itself, and a record missing at a
        // listener was held back by the sink.
        logger.set_level(spdlog::level::trace);
    }
};

// Matches a prefix such as "[12:34:56:789] ", including the space after it. The time differs on
// each run, so tests check its shape and then strip it.
const std::regex timePrefix(R"(^\[\d\d:\d\d:\d\d:\d\d\d\] )");
} // namespace

TEST_F(LogSinkTest, RecordsReachListenersInOrderWithThePattern)
{
    // Constructing the sink was enough to make it the current instance.
    EXPECT_EQ(kormi::LogSink::instance(), sink.get());
    Recorder first, second;
    sink->addListener(&first);
    sink->addListener(&second);

    logger.info("Failed to read style {0}: {1}", "a.sty", "bad chunk");
    logger.warn("second");
    logger.critical("third");

    for (auto* r : { &first, &second })
    {
        auto entries = r->copy();
        ASSERT_EQ(entries.size(), 3u);
        EXPECT_TRUE(std::regex_search(entries[0].line, timePrefix)) << entries[0].line;
        EXPECT_EQ(std::regex_replace(entries[0].line, timePrefix, ""), "Failed to read style a.sty: bad chunk");
        EXPECT_EQ(entries[0].coloured, "Failed to read style a.sty: bad chunk");
        EXPECT_EQ(entries[1].coloured, "second");
        EXPECT_EQ(entries[2].coloured, "third");
        EXPECT_EQ(entries[0].level, spdlog::level::info);
        EXPECT_EQ(entries[1].level, spdlog::level::warn);
        EXPECT_EQ(entries[2].level, spdlog::level::critical);
    }
}

TEST_F(LogSinkTest, AddingAListenerTwiceDeliversOnce)
{
    Recorder r;
    sink->addListener(&r);
    sink->addListener(&r);
    logger.info("once");
    EXPECT_EQ(r.copy().size(), 1u);

    // One removal is enough, even after two additions.
    sink->removeListener(&r);
    EXPECT_FALSE(sink->hasListener(&r));
    logger.info("gone");
    EXPECT_EQ(r.copy().size(), 1u);
}

TEST_F(LogSinkTest, DispatchFlagBlocksRecordsAndChildOutput)
{
    Recorder r;
    sink->addListener(&r);
    std::vector<char> chunk { 'o', 'u', 't', '\0' };

    // What arrives while the flag is set is dropped, not queued: after it is cleared, only "shown"
    // and the second chunk turn up.
    sink->setDispatchDisabled(true);
    logger.error("hidden");
    sink->log_net(chunk);
    EXPECT_TRUE(r.copy().empty());
    EXPECT_TRUE(r.chunks.empty());

    sink->setDispatchDisabled(false);
    logger.error("shown");
    sink->log_net(chunk);
    ASSERT_EQ(r.copy().size(), 1u);
    EXPECT_EQ(r.copy()[0].coloured, "shown");
    ASSERT_EQ(r.chunks.size(), 1u);
    EXPECT_EQ(r.chunks[0], "out");
}

TEST_F(LogSinkTest, ListenersComeAndGoWhileAnotherThreadLogs)
{
    std::atomic<bool> stop { false };
    std::thread writer([&] {
        while (!stop.load())
            logger.info("busy {0}", 42);
    });
    std::thread reader([&] {
        std::vector<char> chunk(17, 'x');
        chunk.back() = '\0';
        while (!stop.load())
            sink->log_net(chunk);
    });

    // Stays subscribed throughout, to show that the coming and going of others neither removes it
    // nor stops delivery.
    Recorder steady;
    sink->addListener(&steady);
    for (int i = 0; i < 10000; ++i)
    {
        auto transient = std::make_unique<Recorder>();
        sink->addListener(transient.get());
        // Every other pass adds the listener twice. The single removal below must still clear it
        // completely, or the sink would keep a pointer to freed memory.
        if (i % 2 == 0)
            sink->addListener(transient.get());
        // The destructor removes the listener again, so removing one that is already gone has to
        // be harmless.
        sink->removeListener(transient.get());
        transient.reset(); // freed at once: the sanitizer catches any later delivery
    }
    // An optimised build can end the loop before the writer's first record: the steady
    // listener must have heard one before the threads stop.
    for (int i = 0; i < 5000 && steady.copy().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Both threads use stop and the fixture by reference, and destroying a std::thread that is
    // still joinable ends the program, so both are joined before the test returns.
    stop = true;
    writer.join();
    reader.join();

    EXPECT_FALSE(steady.copy().empty());
    EXPECT_TRUE(sink->hasListener(&steady));
}

TEST(Logging, InstallDefaultLoggerMakesTheAsyncLoggerWithBothSinks)
{
    // Kept so that the process-wide default can be put back at the end.
    auto previous = spdlog::default_logger();
    auto logger = kormi::logging::installDefaultLogger();

    EXPECT_EQ(spdlog::default_logger(), logger);
    EXPECT_EQ(logger->name(), "loggername");
    EXPECT_NE(std::dynamic_pointer_cast<spdlog::async_logger>(logger), nullptr);
    EXPECT_EQ(logger->level(), spdlog::level::debug);
    ASSERT_EQ(logger->sinks().size(), 2u);
    EXPECT_NE(std::dynamic_pointer_cast<spdlog::sinks::stdout_color_sink_mt>(logger->sinks()[0]), nullptr);
    auto sink = std::dynamic_pointer_cast<kormi::LogSink>(logger->sinks()[1]);
    ASSERT_NE(sink, nullptr);
    EXPECT_EQ(kormi::LogSink::instance(), sink.get());

    {
        // Lives in its own block, so it unsubscribes while the sink is still held by this test.
        Recorder r;
        sink->addListener(&r);
        spdlog::warn("through {0}", "the worker");
        // The warning returns before the worker has delivered it. Polling stops after ten seconds,
        // and the size check then fails instead of the test hanging.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (r.copy().empty() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        auto entries = r.copy();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_TRUE(std::regex_search(entries[0].line, timePrefix)) << entries[0].line;
        EXPECT_EQ(entries[0].coloured, "through the worker");
        EXPECT_EQ(entries[0].level, spdlog::level::warn);
    }

    spdlog::set_default_logger(previous);
    // Frees the name in spdlog's registry, where registering a second logger under a taken name is
    // an error.
    spdlog::drop("loggername");
}

TEST(DebugLog, CategoriesAreBitsOfTheSetting)
{
    using D = kormi::DebugLog;
    // 5 is 4 + 1 and 65 is 64 + 1. Bit 1 is the only one they share, which is why
    // ArrangerInstructions is on in both.
    EXPECT_TRUE(D::enabled(5, D::ArrangerInstructions));
    EXPECT_FALSE(D::enabled(5, D::ArrangerEngine));
    EXPECT_TRUE(D::enabled(5, D::StyleRead));
    EXPECT_FALSE(D::enabled(0, D::MidiClock));
    EXPECT_TRUE(D::enabled(65, D::ArrangerInstructions));
    EXPECT_FALSE(D::enabled(64, D::MidiClock));
    std::uint32_t all = 0;
    // Joining the bits of the table shows that ALL has no bit without a category and no category
    // lies outside ALL.
    for (auto const& c : D::categories)
        all |= c.bit;
    EXPECT_EQ(all, D::ALL);
}
