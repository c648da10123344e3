/*
 * Tests the limit on logging of bad messages: an interval writes its first lines in full, counts
 * the rest, and reports the count in one summary line. The first tests drive a BadMessageLog with
 * a clock they move by hand, so interval edges are exact. The last floods a real server through a
 * socket and adds written and counted messages together to show that none went missing.
 */
#include "support/LogCapture.h"
#include "support/MessageLoop.h"
#include "support/net/WsClient.h"
#include "support/vapi/FakeModel.h"

#include "vapi/BadMessageLog.h"
#include "vapi/Server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

namespace
{
namespace bad_message_log_test
{
using testing_support::FakeVapiModel;
using testing_support::LogCapture;
using testing_support::WsClient;
using vapi::BadMessageLog;
using namespace std::chrono_literals;

std::string const kSummaryPrefix = "API: ";
std::string const kSummarySuffix = " more bad messages in the last second";

/** The count a summary line gives, or -1 when the line is no summary. */
long long summaryCount(std::string const& text)
{
    // The size test demands at least one character between prefix and suffix, which keeps the
    // substr below in range and stoll from getting an empty string. rfind with position 0 matches
    // only at the start.
    if (text.size() <= kSummaryPrefix.size() + kSummarySuffix.size() || text.rfind(kSummaryPrefix, 0) != 0
        || text.compare(text.size() - kSummarySuffix.size(), kSummarySuffix.size(), kSummarySuffix) != 0)
        return -1;
    auto const digits = text.substr(kSummaryPrefix.size(), text.size() - kSummaryPrefix.size() - kSummarySuffix.size());
    // A minus sign is refused as well, so -1 can't be mistaken for a count. "API: 26 more bad
    // messages in the last second" gives 26.
    if (digits.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    return std::stoll(digits);
}

std::string summary(long long n)
{
    return kSummaryPrefix + std::to_string(n) + kSummarySuffix;
}

class VapiBadMessageLogTest : public ::testing::Test
{
protected:
    std::chrono::steady_clock::time_point now {};
    BadMessageLog::Clock clock()
    {
        // The lambda reads the fixture's time at each call, so moving now moves the time of a log
        // already built. It holds this, so the log must not outlive the fixture.
        return [this] { return now; };
    }
};

TEST_F(VapiBadMessageLogTest, AFloodWritesTheFirstLinesOfEachIntervalAndThenItsCountBeforeTheNext)
{
    int const n = BadMessageLog::LINES_PER_INTERVAL;
    LogCapture log;
    {
        BadMessageLog bad(clock());
        // The first n calls are written and 25 are counted. The late warning makes 26, as warnings
        // and errors share one allowance.
        for (int i = 0; i < n + 25; ++i)
            bad.error("API: bad {0}", i);
        now += BadMessageLog::INTERVAL - 1ms;
        bad.warn("API: late {0}", 1); // still the first interval: counted
        // Exactly one INTERVAL after the start the next interval begins, so the boundary itself
        // belongs to the new one.
        now += 1ms;
        bad.warn("API: next {0}", 1);
        bad.error("API: next {0}", 2);
    }
    auto const records = log.records();
    // n first lines, one summary and two new lines. Nothing is held when the log goes out of
    // scope, so its end adds no line.
    ASSERT_EQ(records.size(), size_t(n + 3));
    for (int i = 0; i < n; ++i)
    {
        EXPECT_EQ(records[(size_t) i].text, "API: bad " + std::to_string(i));
        EXPECT_EQ(records[(size_t) i].level, spdlog::level::err);
    }
    EXPECT_EQ(records[(size_t) n].text, summary(26));
    EXPECT_EQ(records[(size_t) n].level, spdlog::level::warn);
    EXPECT_EQ(records[(size_t) n + 1].text, "API: next 1");
    EXPECT_EQ(records[(size_t) n + 1].level, spdlog::level::warn);
    EXPECT_EQ(records[(size_t) n + 2].text, "API: next 2");
}

TEST_F(VapiBadMessageLogTest, TheCountIsWrittenOnceItsIntervalEndsOrAtTheEndAndNeverWhenNothingWasDropped)
{
    int const n = BadMessageLog::LINES_PER_INTERVAL;
    LogCapture log;
    BadMessageLog bad(clock());
    for (int i = 0; i < n; ++i)
        bad.error("API: bad {0}", i);
    // The interval is long over, but nothing was dropped, so neither flush has a count to write.
    now += 2 * BadMessageLog::INTERVAL;
    bad.flushIfDue();
    bad.flush();
    EXPECT_EQ(log.records().size(), size_t(n)) << "a summary with nothing dropped";

    log.clear();
    for (int i = 0; i < n + 3; ++i)
        bad.error("API: bad {0}", i);
    now += BadMessageLog::INTERVAL / 2;
    bad.flushIfDue();
    EXPECT_EQ(log.records().size(), size_t(n)) << "written before its interval ended";
    // The two halves complete the interval, so the first call writes the 3 and resets the count;
    // the second then finds nothing to write.
    now += BadMessageLog::INTERVAL / 2;
    bad.flushIfDue();
    bad.flushIfDue();
    ASSERT_EQ(log.records().size(), size_t(n + 1));
    EXPECT_EQ(log.records().back().text, summary(3));

    // Stopping writes what is still counted, however young its interval.
    log.clear();
    // The clock hasn't moved since the summary, yet n lines are written again: the flushed
    // interval is over and the next bad message opens a new one.
    for (int i = 0; i < n + 1; ++i)
        bad.error("API: bad {0}", i);
    bad.flush();
    ASSERT_EQ(log.records().size(), size_t(n + 1));
    EXPECT_EQ(log.records().back().text, summary(1));
}

TEST(VapiBadMessageFloodTest, TenThousandBadMessagesWriteBoundedLinesWithTheirCountAndTheNextGoodOneIsAnswered)
{
    // Bad at the endpoint, at the intake and in a document's handler, in turn.
    struct Payload
    {
        std::string bytes;
        // The WebSocket opcode: 1 is a text frame, 2 a binary one.
        int opcode = 1;
    };
    std::vector<Payload> const payloads {
        { "hello" },
        { "{}" },
        { R"({"id":11215,"value":{"id":58,"value":100000}})" },
        { R"({"id":131519,"value":{"id":19874,"value":{"id":26,"value":5}}})" },
        { "binary", 2 },
    };
    // The exact line for each payload, in the same order; the binary one gives the length of
    // "binary", 6 bytes.
    std::set<std::string> const lines {
        "API: No json format message received",
        "API: Message Object requires \"id\" member",
        "API: Tempo set not inside limits",
        "API: resources::object::file::id IsString == false",
        "API: Dropped a binary frame of 6 bytes: messages are text",
    };
    constexpr int kMessages = 10000;

    FakeVapiModel model;
    auto server = std::make_unique<vapi::server>(model, 0);
    server->adapt();
    ASSERT_TRUE(server->isRunning());
    LogCapture log;
    {
        WsClient client;
        ASSERT_EQ(client.connect(server->port()), 101);
        // Takes the tree sent on connecting, so that the next text read after the flood is the
        // answer to the good command.
        ASSERT_FALSE(testing_support::nextText(client).empty());
        for (int i = 0; i < kMessages; ++i)
        {
            auto const& payload = payloads[(size_t) i % payloads.size()];
            ASSERT_TRUE(client.send(payload.bytes, payload.opcode)) << i;
        }
        ASSERT_TRUE(client.send(R"({"id":11215,"value":{"id":58,"value":133}})"));
        ASSERT_TRUE(testing_support::pumpUntil([&] { return !model.operations().empty(); }, 2000));
        // One operation in all: the tempo of 100000 sent 2000 times never reached the model.
        EXPECT_EQ(model.operations(), std::vector<std::string>({ "setTempo 133" }));
        EXPECT_EQ(testing_support::nextText(client), R"({"id":11215,"value":{"id":58,"value":133}})");
    }
    // This must come before the log is read, or the messages still counted would be missing from
    // the sum.
    server.reset(); // writes the count still held

    long long written = 0, dropped = 0, summaries = 0;
    for (auto const& text : log.texts())
    {
        if (lines.count(text) != 0)
            ++written;
        else if (auto const n = summaryCount(text); n > 0)
        {
            ++summaries;
            dropped += n;
        }
    }
    EXPECT_EQ(written + dropped, kMessages) << "every bad message is written or counted";
    EXPECT_GE(written, BadMessageLog::LINES_PER_INTERVAL);
    EXPECT_GE(summaries, 1);
    // Each interval writes its first lines and one count: a flood that takes even ten
    // intervals stays far below one line per message.
    EXPECT_LE(written + summaries, 10 * (BadMessageLog::LINES_PER_INTERVAL + 1));
}
} // namespace bad_message_log_test
} // namespace
