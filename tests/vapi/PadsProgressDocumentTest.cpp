/*
 * Reports pad changes and progress to a running server and compares the frames its client gets
 * with text built in place. A pad change sends that pad's whole node and nothing of the others; a
 * progress report sends one field or the whole document, depending on how many arguments it gives.
 * The fixture reads the first tree before a test starts, so later frames are answers to the test's
 * own calls and must be read in order. Further tests cover calls that must not allocate, reports
 * made while the server is off, and the memory that repeated texts take.
 */
#include "support/audio/AllocationHook.h"
#include "support/net/WsClient.h"
#include "support/vapi/FakeModel.h"

#include "vapi/Server.h"

#include <gtest/gtest.h>

namespace
{
namespace pads_progress_test
{
using testing_support::FakeVapiModel;
using testing_support::WsClient;

using testing_support::nextText;

// Expects the complete node with its three fields whichever of them changed. The file text goes in
// unescaped, so it must need no JSON escapes.
std::string padFrame(int n, std::string const& file, bool assigned, int status)
{
    // Ids step by 256 from pad to pad and by 16 within one. Pad 1 has node id 2833 and the field
    // ids 4413, 4429 and 4445.
    auto const base = 4157 + 256 * n;
    return R"({"id":262828,"value":{"id":)" + std::to_string(2832 + n) + R"(,"value":{"file":{"id":)"
           + std::to_string(base) + R"(,"value":")" + file + R"("},"assigned":{"id":)" + std::to_string(base + 16)
           + R"(,"value":)" + (assigned ? "true" : "false") + R"(},"status":{"id":)" + std::to_string(base + 32)
           + R"(,"value":)" + std::to_string(status) + "}}}}";
}

class VapiPadsProgressTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server->adapt();
        ASSERT_TRUE(server->isRunning());
        ASSERT_EQ(client.connect(server->port()), 101);
        tree = nextText(client);
        // The whole tree opens with "arranger", which tells it from a change frame, whose first
        // key is "id".
        ASSERT_EQ(tree.rfind(R"({"arranger":)", 0), 0u) << tree;
    }

    FakeVapiModel model;
    std::unique_ptr<vapi::server> server = std::make_unique<vapi::server>(model, 0);
    WsClient client;
    std::string tree;
};

TEST_F(VapiPadsProgressTest, EachPadChangeSendsOnlyThatPadWithItsThreeFields)
{
    struct Case
    {
        char const* what;
        std::function<void(vapi::server&)> change;
        std::string frame; // "" for nothing
    };
    // The cases share one server and build on each other. The second frame still carries the file
    // assigned by the first, with status 1 | 4 = 5, and clearing the pad resets file, flag and
    // status together. Pads run from 0 to 3, so 4 and -1 send nothing.
    Case const cases[] = {
        { "assign pad 1",
          [](vapi::server& s) {
              s.onPadAssigned(1, { "/Strings/warm.mid", true, 0 });
          },
          padFrame(1, "/Strings/warm.mid", true, 0) },
        { "pad 1 starts", [](vapi::server& s) { s.onPadStatusChanged(1, 1 | 4); },
          padFrame(1, "/Strings/warm.mid", true, 5) },
        { "status of pad 2", [](vapi::server& s) { s.onPadStatusChanged(2, 1); }, padFrame(2, "", false, 1) },
        { "clear pad 1", [](vapi::server& s) { s.onPadDeassigned(1); }, padFrame(1, "", false, 0) },
        { "a fifth pad",
          [](vapi::server& s) {
              s.onPadAssigned(4, { "/x.mid", true, 0 });
          },
          "" },
        { "a fifth pad's status", [](vapi::server& s) { s.onPadStatusChanged(4, 1); }, "" },
        { "no pad", [](vapi::server& s) { s.onPadDeassigned(-1); }, "" },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.what);
        c.change(*server);
        if (!c.frame.empty())
        {
            EXPECT_EQ(nextText(client), c.frame);
        }
        // Also keeps the cases apart: a surplus frame fails here instead of being read as the next
        // case's answer.
        EXPECT_FALSE(client.receive(60).has_value()) << "more than the one pad";
    }
}

TEST_F(VapiPadsProgressTest, APadStatusFromTheAudioThreadAllocatesNothing)
{
    size_t allocations = 0, frees = 0;
    {
        testing_support::ScopedAllocationCheck check;
        server->onPadStatusChanged(3, 1);
        server->onPadStatusChanged(3, 0);
        // The counts are copied out while the check is alive and tested after its scope, so
        // whatever the test macros allocate is not counted.
        allocations = check.count();
        frees = check.frees();
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(frees, 0u);
    // Both changes before the notification thread looked: the latest is sent.
    EXPECT_EQ(nextText(client), padFrame(3, "", false, 0));
}

// The value is passed as text because the frame is compared character by character: the server
// writes "0.0", not "0". The "cancel" field is null throughout.
std::string progressNode(bool visible, std::string const& title, std::string const& message, char const* value,
                         bool canCancel)
{
    auto const b = [](bool v) { return v ? std::string("true") : std::string("false"); };
    return R"({"id":82381,"value":{"visible":{"id":59,"value":)" + b(visible) + R"(},"title":{"id":77,"value":")"
           + title + R"("},"message":{"id":90,"value":")" + message + R"("},"value":{"id":107,"value":)" + value
           + R"(},"can_cancel":{"id":124,"value":)" + b(canCancel) + R"(},"cancel":{"id":129,"value":null}}})";
}

TEST_F(VapiPadsProgressTest, OneArgumentSendsItsFieldAndMoreSendTheWholeDocument)
{
    // The node has the same text inside the tree as in a frame of its own, so one builder serves
    // for both.
    EXPECT_NE(tree.find(R"("progress":)" + progressNode(false, "", "", "0.0", false)), std::string::npos) << tree;
    double const half = 0.5;
    // A null pointer means "not given". The arguments stand in the order visible, title, message,
    // value, can_cancel.
    server->progress(nullptr, nullptr, nullptr, &half, nullptr);
    EXPECT_EQ(nextText(client), R"({"id":82381,"value":{"id":107,"value":0.5}})");
    server->progress(nullptr, "Loading Preset ", nullptr, nullptr, nullptr);
    EXPECT_EQ(nextText(client), R"({"id":82381,"value":{"id":77,"value":"Loading Preset "}})");
    // With nothing given, nothing is sent; a frame from this call would be read in place of the
    // next one and fail the comparison.
    server->progress(nullptr, nullptr, nullptr, nullptr, nullptr);

    bool const yes = true, no = false;
    server->progress(&yes, "Rendering", nullptr, nullptr, nullptr);
    // The value 0.5 was not given this time. It is kept from the first report, since the whole
    // document is sent with its current fields.
    EXPECT_EQ(nextText(client), progressNode(true, "Rendering", "", "0.5", false));
    double const zero = 0.0;
    // Empty texts are given values, not missing ones, so they clear the title and the message.
    server->progress(&no, "", "", &zero, &no);
    EXPECT_EQ(nextText(client), progressNode(false, "", "", "0.0", false));
    EXPECT_FALSE(client.receive(60).has_value());
}

TEST_F(VapiPadsProgressTest, WhileOffProgressIsKeptButNotSentAndTheNextStartResetsTheWindow)
{
    model.m_enabled = 0;
    server->adapt();
    ASSERT_FALSE(server->isRunning());
    bool const yes = true;
    double const most = 0.75;
    // Sets all five fields with the server off. After the restart the two texts are still there,
    // while visible, value and can_cancel are back at false, 0.0 and false.
    server->progress(&yes, "Scanning", "VST3", &most, &yes);

    model.m_enabled = 1;
    server->adapt();
    ASSERT_TRUE(server->isRunning());
    WsClient again;
    ASSERT_EQ(again.connect(server->port()), 101);
    auto const fresh = nextText(again);
    EXPECT_NE(fresh.find(R"("progress":)" + progressNode(false, "Scanning", "VST3", "0.0", false)), std::string::npos)
        << fresh;
    EXPECT_FALSE(again.receive(60).has_value()) << "a report made while off was sent";
}

TEST_F(VapiPadsProgressTest, RepeatedTextsDoNotGrowTheServersMemory)
{
    // Each refresh of a text takes new memory from the tree's pool; the pool is rebuilt
    // once it has grown, so a long operation's messages cost a bounded amount.
    std::string const text(4000, 'x');
    // Ten rounds of 100 texts with 4,000 characters each make about 4 MB in all, but only some 400
    // KB per round, well within what the client may fall behind.
    for (int round = 0; round < 10; ++round)
    {
        // In rounds, read as they come: a client that falls 4 MiB behind is closed.
        for (int i = 0; i < 100; ++i)
            server->progress(nullptr, nullptr, (text + std::to_string(round * 100 + i)).c_str(), nullptr, nullptr);
        // The text ends in "x" and a running number, such as x99 for round 0. Starting with the
        // "x" stops 99 from matching 199, and the closing quote and braces stop it from matching
        // inside a longer number.
        std::string last = "x";
        last += std::to_string(round * 100 + 99);
        last += "\"}}";
        // Frames built after the round's last change all carry its text, and some of them
        // may still be queued from the round before: read until it comes or none does.
        std::string frame;
        while (frame.find(last) == std::string::npos && frame != "<none>")
            frame = nextText(client);
        ASSERT_NE(frame.find(last), std::string::npos) << frame.substr(0, 80);
    }
    // The bound is 2,097,152 bytes, about half of the text sent, so it fails if the old texts are
    // all kept.
    EXPECT_LT(server->treeBytes(), 2u << 20) << "4 MB of texts kept";
}
} // namespace pads_progress_test
} // namespace
