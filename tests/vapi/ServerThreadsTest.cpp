/*
 * Fires change callbacks at one server from four threads while a WebSocket client is connected,
 * then reads frames until each field has shown its final value. Reading starts only after the
 * producers have joined. The map of last seen values is both the order check and the loop's stop
 * condition.
 */
#include "support/net/WsClient.h"
#include "support/vapi/FakeModel.h"

#include "vapi/Server.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

namespace
{
namespace server_threads_test
{
using testing_support::FakeVapiModel;
using testing_support::WsClient;

/*  Four producers change their own field on their own thread, the cursor's producer
    without a lock: every frame parses, and each field's values arrive in the order they
    were made (a builder sends the latest value, never an older one after a newer).
*/
TEST(VapiServerThreadsTest, FourProducersGiveFramesThatParseInEachFieldsOrder)
{
    FakeVapiModel model;
    vapi::server server(model, 0);
    server.adapt();
    ASSERT_TRUE(server.isRunning());
    WsClient client;
    ASSERT_EQ(client.connect(server.port()), 101);
    // Takes one frame before any producer starts, so the loop below does not have to interpret it.
    ASSERT_TRUE(client.receive().has_value());

    constexpr int kChanges = 200;
    std::vector<std::thread> producers;
    producers.emplace_back([&] {
        for (int i = 1; i <= kChanges; ++i)
            server.onTempoChanged(i);
    });
    producers.emplace_back([&] {
        for (int i = 1; i <= kChanges; ++i)
            server.onTranspositionChanged(i);
    });
    producers.emplace_back([&] {
        for (int i = 1; i <= kChanges; ++i)
            server.onSplitNoteNumberChanged(i);
    });
    producers.emplace_back([&] {
        for (int i = 1; i <= kChanges; ++i)
        {
            // One number fills all five members, so a frame that mixes two updates shows unequal
            // members.
            server.onCursorChanged({ (double) i, i, i, i, i });
            if (i % 20 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    for (auto& p : producers)
        p.join();

    std::map<std::string, int> last { { "58", 0 }, { "99", 0 }, { "47", 0 }, { "cursor", 0 } };
    // Intermediate values may be skipped, but the last one, 200, has to arrive for each field.
    auto done = [&] {
        for (auto const& [field, value] : last)
            if (value != kChanges)
                return false;
        return true;
    };
    while (!done())
    {
        auto const frame = client.receive(3000);
        ASSERT_TRUE(frame.has_value()) << "stalled";
        rapidjson::Document parsed;
        ASSERT_FALSE(parsed.Parse(frame->payload.c_str()).HasParseError()) << frame->payload;
        ASSERT_TRUE(parsed.IsObject());
        int value = 0;
        std::string field;
        // The cursor is recognised by the outer id; other frames carry their field's id and value
        // one level deeper.
        if (parsed["id"].GetUint() == vapi::document::cursor::id)
        {
            field = "cursor";
            value = parsed["value"]["beat"].GetInt();
            EXPECT_EQ(parsed["value"]["loops"].GetInt(), value) << "a torn cursor";
            EXPECT_EQ(parsed["value"]["timestamp"].GetDouble(), value) << "a torn cursor";
        }
        else
        {
            auto const& node = parsed["value"];
            field = std::to_string(node["id"].GetUint());
            value = node["value"].GetInt();
        }
        // Checked before indexing, because operator[] would add an unknown field at 0 and the loop
        // would then wait for it too.
        ASSERT_TRUE(last.count(field)) << frame->payload;
        // Repeats pass: 58 after 58 is fine, 57 after 58 fails.
        EXPECT_GE(value, last[field]) << field;
        last[field] = value;
    }
}
} // namespace server_threads_test
} // namespace
