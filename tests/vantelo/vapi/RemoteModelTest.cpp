/*
 * Connects a WebSocket client to a server over a RemoteModel and an arranger rig, and checks the
 * traffic both ways. A JSON command reaches the arranger once the message loop is pumped, and the
 * change comes back to the client as a notification frame. SetUp consumes the tree sent on
 * connecting, so the tests read what follows it.
 */
#include "support/MessageLoop.h"
#include "support/arranger/ArrangerRig.h"
#include "support/net/WsClient.h"

#include "vantelo/settings/AutoReinstate.h"
#include "vantelo/settings/Options.h"
#include "vantelo/vapi/RemoteModel.h"
#include "vapi/Server.h"

#include <gtest/gtest.h>

namespace
{
namespace remote_model_test
{
using testing_support::ArrangerRig;
using testing_support::StyleBuilder;
using testing_support::WsClient;
using namespace vantelo;

using testing_support::OneMainStyle;

/** The next frame that carries the given text, skipping others (cursor frames, trees). */
std::string frameWith(WsClient& client, std::string const& text, int timeoutMs = 2000)
{
    for (int i = 0; i < 200; ++i)
    {
        auto const frame = client.receive(timeoutMs);
        if (!frame)
            return "<none>";
        if (frame->payload.find(text) != std::string::npos)
            return frame->payload;
    }
    return "<not found>";
}

class RemoteModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server.adapt();
        ASSERT_TRUE(server.isRunning());
        ASSERT_EQ(client.connect(server.port()), 101);
        auto const tree = client.receive();
        ASSERT_TRUE(tree.has_value());
        m_tree = tree->payload;
    }

    // Declaration order matters: the settings, the rig and the model are built before the server
    // and destroyed after it, while the client goes before the server does.
    Settings::AutoReinstate enabled { Settings::Id::vapi_enabled, 1 };
    Settings::AutoReinstate address { Settings::Id::vapi_ip, "127.0.0.1" };
    OneMainStyle style;
    ArrangerRig rig { style.builder };
    RemoteModel model;
    vapi::server server { model, 0 };
    WsClient client;
    std::string m_tree;
};

TEST_F(RemoteModelTest, TheTreeShowsTheRunningPreset)
{
    auto const tempo = R"("tempo":{"id":58,"value":)" + std::to_string(rig.preset().m_tempo) + "}";
    EXPECT_NE(m_tree.find(tempo), std::string::npos) << m_tree;
    EXPECT_NE(m_tree.find(R"("playing":{"id":28,"value":false})"), std::string::npos) << m_tree;
}

TEST_F(RemoteModelTest, CommandsDriveTheArrangerAndComeBackAsItsNotifications)
{
    ASSERT_TRUE(client.send(R"({"id":11215,"value":{"id":58,"value":133}})"));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return rig.preset().m_tempo == 133; }, 2000));
    EXPECT_EQ(frameWith(client, R"("id":58)"), R"({"id":11215,"value":{"id":58,"value":133}})");

    // The command asks for the opposite of the current state, because asking for the state already
    // held changes nothing and so would leave the wait below to time out.
    bool const locked = rig.preset().m_chordsLocked;
    ASSERT_TRUE(client.send(std::string(R"({"id":11215,"value":{"id":283,"value":)") + (locked ? "false" : "true") + "}}"));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return rig.preset().m_chordsLocked != locked; }, 2000));
    EXPECT_EQ(frameWith(client, R"("id":283)"),
              std::string(R"({"id":11215,"value":{"id":283,"value":)") + (locked ? "false" : "true") + "}}");
}

TEST_F(RemoteModelTest, PlaybackSendsTheCursorAtEachBeatStart)
{
    ASSERT_TRUE(client.send(R"({"id":11215,"value":{"id":28,"value":true}})"));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return rig.arranger().isPlaying(); }, 2000));
    EXPECT_EQ(frameWith(client, R"("id":28)"), R"({"id":11215,"value":{"id":28,"value":true}})");
    rig.render(200);
    auto const cursor = frameWith(client, R"({"id":74172,"value":{"timestamp":)");
    EXPECT_NE(cursor.find(R"("beat":)"), std::string::npos) << cursor;
}

TEST_F(RemoteModelTest, ADetachedModelNoLongerForwardsTheArranger)
{
    // The tempo is then set on the arranger itself, not by a command, so a frame with 150 could
    // come only from the model's forwarding.
    model.detach(server);
    rig.arranger().setTempo(150);
    EXPECT_EQ(frameWith(client, R"("value":150)", 200), "<none>");
}
} // namespace remote_model_test
} // namespace
