/*
 * Hands payloads straight to messageReceived and checks what comes of them: one log line, silence,
 * or a call on the fake model. No test calls adapt, so nothing listens on a port and the intake is
 * seen by itself. Accepted commands are posted to the message thread, which is the test's own
 * thread, so they show up only while a test pumps messages; log lines for refused payloads can be
 * read as soon as the call returns.
 */
#include "support/LogCapture.h"
#include "support/MessageLoop.h"
#include "support/vapi/FakeModel.h"

#include "vapi/Server.h"

#include <gtest/gtest.h>

namespace
{
namespace intake_test
{
using testing_support::FakeVapiModel;
using testing_support::LogCapture;

// An empty line goes with the default level off; both are handed to expectNoLineOrOnly as a pair.
struct Case
{
    std::string payload;
    std::string line; // empty: no line at all
    spdlog::level::level_enum level = spdlog::level::off;
};

std::string const kNoJson = "API: No json format message received";

// Payloads are std::string because some hold a zero byte, which would end a plain literal; adding
// '\0' as a character keeps the tail behind it. The bad texts cover a stray continuation byte, a
// sequence cut short, an overlong form and lone surrogates, in keys as well as in values.
std::vector<Case> cases()
{
    using spdlog::level::err;
    using spdlog::level::warn;
    // The object "{}" lacks both members and the line names "id", so that one is looked for first.
    // 4294967296 is 2 to the power 32, too large for an int, and 11215.0 counts as a fraction
    // despite its whole value. For nesting, the outer object and "value" make two levels, so six
    // arrays reach eight and pass, and a seventh makes nine.
    return {
        { "hello", kNoJson, warn },
        { "", kNoJson, warn },
        { "[1,2]", "API: Message Object IsObject == false", err },
        { "{}", "API: Message Object requires \"id\" member", err },
        { R"({"id":11215})", "API: Message Object requires \"value\" member", err },
        { R"({"id":"11215","value":{}})", "API: Message Object \"id\" IsInt == false", err },
        { R"({"id":11215.0,"value":{}})", "API: Message Object \"id\" IsInt == false", err },
        { R"({"id":4294967296,"value":{}})", "API: Message Object \"id\" IsInt == false", err },
        { R"({"id":11215,"value":5})", "API: Message Object \"value\" IsObject == false", err },
        // The read-only documents and unknown ids are dropped without a word.
        { R"({"id":262828,"value":{}})", "" },
        { R"({"id":74172,"value":{}})", "" },
        { R"({"id":1,"value":{}})", "" },
        // Anything but white space after the node.
        { R"({"id":11215,"value":{"id":58,"value":120}} x)", kNoJson, warn },
        { std::string(R"({"id":11215,"value":{"id":58,"value":120}})") + '\0' + "tail", kNoJson, warn },
        { std::string(R"({"id":11215,"value":{"id":58,"value":12)") + '\0' + "0}}", kNoJson, warn },
        // A field id that is not a number names no field.
        { R"({"id":11215,"value":{"id":"58","value":120}})", "" },
        { R"({"id":11215,"value":{"id":58.0,"value":120}})", "" },
        { R"({"id":11215,"value":{"id":-58,"value":120}})", "" },
        // Strings that are not UTF-8, raw or escaped, never reach a document.
        { "{\"id\":65964,\"value\":{\"id\":18975,\"value\":{\"id\":42,\"value\":\"/\xAF\"}}}", kNoJson, warn },
        { "{\"id\":131519,\"value\":{\"id\":19874,\"value\":{\"id\":26,\"value\":\"/a\xE5\"}}}", kNoJson, warn },
        { "{\"id\":65964,\"value\":{\"id\":23071,\"value\":{\"id\":42,\"value\":\"/\xC0\xAF..\"}}}", kNoJson, warn },
        { "{\"id\":65964,\"value\":{\"id\":23071,\"value\":{\"id\":42,\"value\":\"/\xED\xA0\x80\"}}}", kNoJson, warn },
        { "{\"id\":65964,\"value\":{\"id\":23071,\"value\":{\"id\":42,\"value\":\"\x8D\xEA\"}}}", kNoJson, warn },
        { "{\"id\":65964,\"value\":{\"id\":23071,\"value\":{\"id\":42,\"value\":\"/\\uDC00\"}}}", kNoJson, warn },
        { "{\"\xAF\":1,\"id\":1,\"value\":{}}", kNoJson, warn },
        { R"({"id":65964,"value":{"id":23071,"value":{"id":42,"value":"/\uD800x"}}})", kNoJson, warn },
        { R"({"\uDFFF":1,"id":1,"value":{}})", kNoJson, warn },
        // Nesting: eight levels pass, nine are refused.
        { R"({"id":1,"value":{"a":[[[[[[1]]]]]]}})", "" },
        { R"({"id":1,"value":{"a":[[[[[[[1]]]]]]]}})", kNoJson, warn },
    };
}

class VapiIntakeTest : public ::testing::Test
{
protected:
    // The server keeps to this model, so the model is declared first and destroyed last.
    FakeVapiModel model;
    vapi::server server { model, 0 };
};

TEST_F(VapiIntakeTest, EachMalformedMessageGetsOneLineAndChangesNothing)
{
    for (auto const& c : cases())
    {
        SCOPED_TRACE(c.payload);
        LogCapture log;
        server.messageReceived(c.payload);
        // A command let through by mistake would still be waiting in the message queue; without
        // this pump the check for no operations would pass for the wrong reason.
        testing_support::pumpMessages(5);
        testing_support::expectNoLineOrOnly(log, c.line, c.level);
        EXPECT_TRUE(model.operations().empty());
    }
}

TEST_F(VapiIntakeTest, AnArrangerNodeReachesTheModelOnTheMessageThreadInArrivalOrder)
{
    LogCapture log;
    // White space around the node is fine.
    server.messageReceived(" {\"id\":11215,\"value\":{\"id\":58,\"value\":120}}\n");
    // The unknown member "extra" is ignored rather than refused, and a negative number is a valid
    // value.
    server.messageReceived(R"({"id":11215,"value":{"id":99,"value":-3},"extra":[1]})");
    server.messageReceived(R"({"id":11215,"value":{"id":58,"value":96}})");
    ASSERT_TRUE(testing_support::pumpUntil([&] { return model.operations().size() == 3; }, 1000));
    // Both tempo commands arrive, 120 and then 96: commands are not merged into the latest one,
    // unlike the server's notifications.
    EXPECT_EQ(model.operations(), (std::vector<std::string> { "setTempo 120", "setTransposition -3", "setTempo 96" }));
    for (auto const& call : model.calls())
        EXPECT_TRUE(call.onMessageThread) << call.text;
    EXPECT_TRUE(log.records().empty());
}

TEST_F(VapiIntakeTest, HugeOrDeepPayloadsAreRefusedWithOneLine)
{
    // One mebibyte of opening brackets that are never closed. A parser that recursed once per
    // bracket could run out of stack here, so nesting has to be stopped early.
    std::string const deepArrays(1024 * 1024, '[');
    std::string deepObjects;
    // Each piece is 5 characters, so the loop ends after 13,108 of them, at 65,540 bytes and as
    // many levels as pieces.
    while (deepObjects.size() < 64 * 1024)
        deepObjects += "{\"a\":";
    // The list needs one element type, and the address of the non-const string would be a plain
    // std::string*; the cast makes both pointers to const.
    for (auto const* payload : { &deepArrays, static_cast<std::string const*>(&deepObjects) })
    {
        LogCapture log;
        server.messageReceived(*payload);
        auto const records = log.records();
        // Stops the test when there is no record, as the next line reads the first one.
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].text, kNoJson);
    }
    // Still serving: the next good message goes through.
    server.messageReceived(R"({"id":11215,"value":{"id":58,"value":100}})");
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !model.operations().empty(); }, 1000));
    EXPECT_EQ(model.operations().front(), "setTempo 100");
}
} // namespace intake_test
} // namespace
