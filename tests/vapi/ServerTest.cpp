/*
 * Runs the server end to end over loopback: when it listens, whom it admits, what a client is
 * sent, and how it stops and starts. The expected first tree is one constant that tests compare
 * byte for byte or copy and adjust. Commands travel from the socket to the message thread, which
 * is the test's own thread, and return as a notification frame, so a test must pump messages
 * before it can expect the answer. Handshake tests use plain sockets where many requests must be
 * open at once. The fixture does not start the server, because tests set the address, the switch
 * or the allowed origins first and then call adapt.
 */
#include "support/LogCapture.h"
#include "support/MessageLoop.h"
#include "support/audio/AllocationHook.h"
#include "support/net/WsClient.h"
#include "support/vapi/FakeModel.h"

#include "vapi/Server.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace
{
namespace server_test
{
using testing_support::FakeVapiModel;
using testing_support::LogCapture;
using testing_support::WsClient;

// The complete first frame for a model left at its defaults, with all lists empty. It is compared
// as text, so key order, the lack of spaces and number forms count: "timestamp" is 0.0 while
// "beat" is 1. A new field or another default in the server changes this string. Tests that start
// from other values edit a copy.
std::string const kTree =
    R"({"arranger":{"id":11215,"value":{"playing":{"id":28,"value":false},"recording":{"id":43,"value":false},)"
    R"("split_note_number":{"id":47,"value":0},"tempo":{"id":58,"value":120},"tempo_locked":{"id":60,"value":0},)"
    R"("time_signature":{"id":1066,"value":{"numerator":4,"denominator":4}},"tap_reset":{"id":79,"value":null},)"
    R"("transposition":{"id":99,"value":0},"octave":{"id":110,"value":0},"syncro_start":{"id":144,"value":false},)"
    R"("syncro_stop":{"id":150,"value":false},"chords_bass":{"id":256,"value":true},)"
    R"("chords_arranger":{"id":266,"value":true},"chords_memory":{"id":283,"value":false},)"
    R"("fade_in":{"id":300,"value":false},"fade_out":{"id":303,"value":false},"midi_panic":{"id":1036,"value":null}}},)"
    R"("pads":{"id":262828,"value":{)"
    R"("pad0":{"id":2832,"value":{"file":{"id":4157,"value":""},"assigned":{"id":4173,"value":false},"status":{"id":4189,"value":0}}},)"
    R"("pad1":{"id":2833,"value":{"file":{"id":4413,"value":""},"assigned":{"id":4429,"value":false},"status":{"id":4445,"value":0}}},)"
    R"("pad2":{"id":2834,"value":{"file":{"id":4669,"value":""},"assigned":{"id":4685,"value":false},"status":{"id":4701,"value":0}}},)"
    R"("pad3":{"id":2835,"value":{"file":{"id":4925,"value":""},"assigned":{"id":4941,"value":false},"status":{"id":4957,"value":0}}}}},)"
    R"("browsers":{"id":65964,"value":{)"
    R"("styles":{"id":18975,"value":{"current_directory":{"id":42,"value":"/"},"files":{"id":76,"value":[]}}},)"
    R"("programs":{"id":19232,"value":{"current_directory":{"id":42,"value":"/"},"files":{"id":76,"value":[]}}},)"
    R"("presets":{"id":19503,"value":{"current_directory":{"id":42,"value":"/"},"files":{"id":76,"value":[]}}},)"
    R"("banks":{"id":19994,"value":{"current_directory":{"id":42,"value":"/"},"files":{"id":76,"value":[]}}},)"
    R"("songs":{"id":23071,"value":{"current_directory":{"id":42,"value":"/"},"files":{"id":76,"value":[]}}},)"
    R"("audio":{"id":23328,"value":{"current_directory":{"id":42,"value":"/"},"files":{"id":76,"value":[]}}},)"
    R"("lyrics":{"id":23599,"value":{"current_directory":{"id":42,"value":"/"},"files":{"id":76,"value":[]}}},)"
    R"("patterns":{"id":24090,"value":{"current_directory":{"id":42,"value":"/"},"files":{"id":76,"value":[]}}}}},)"
    R"("resources":{"id":131519,"value":{"style":{"id":19874,"value":{"file":{"id":26,"value":""},)"
    R"("sections":{"id":204,"value":[]},"section_active":{"id":428,"value":0},"section_successor":{"id":683,"value":-1},)"
    R"("memories":{"id":1018,"value":[]},"memory_active":{"id":1212,"value":-1}}},)"
    R"("preset":{"id":19889,"value":{"file":{"id":26,"value":""}}},)"
    R"("bank":{"id":23235,"value":{"file":{"id":26,"value":""},"memories":{"id":1279,"value":[]},"memory_active":{"id":1468,"value":-1}}},)"
    R"("lyrics":{"id":27890,"value":{"file":{"id":26,"value":""}}}}},)"
    R"("cursor":{"id":74172,"value":{"timestamp":0.0,"beat":1,"measure":1,"rmeasure":1,"loops":0}},)"
    R"("progress":{"id":82381,"value":{"visible":{"id":59,"value":false},"title":{"id":77,"value":""},)"
    R"("message":{"id":90,"value":""},"value":{"id":107,"value":0.0},"can_cancel":{"id":124,"value":false},)"
    R"("cancel":{"id":129,"value":null}}}})";

// A change to one field names the document by its id and then the field, without the key names the
// tree uses.
std::string tempoFrame(int bpm)
{
    return R"({"id":11215,"value":{"id":58,"value":)" + std::to_string(bpm) + "}}";
}

using testing_support::nextText;

// Looks through all recorded calls, "attach" and "detach" among them, and counts those whose text
// matches exactly.
int count(FakeVapiModel const& model, std::string const& call)
{
    int n = 0;
    for (auto const& c : model.calls())
        n += c.text == call ? 1 : 0;
    return n;
}

class VapiServerTest : public ::testing::Test
{
protected:
    FakeVapiModel model;
    // Port 0 lets the system pick a free port, so tests must ask port() for the real one after
    // adapt.
    std::unique_ptr<vapi::server> server = std::make_unique<vapi::server>(model, 0);
};

TEST_F(VapiServerTest, OnlyOneOfTheMachinesIPv4AddressesIsListenedOn)
{
    // The rejected forms are an empty text, an IPv6 address, the wildcard, an address the machine
    // is not expected to have, a first number above 255, an address with a port, and a leading
    // space. The text must match one of the machine's own addresses exactly.
    for (auto const* address : { "", "::1", "0.0.0.0", "10.255.255.1", "383.0.0.1", "127.0.0.1:7977", " 127.0.0.1" })
    {
        SCOPED_TRACE(address);
        model.setAddress(address);
        LogCapture log;
        // Called anew for each address on the same server: one refusal does not stop the next
        // attempt, and each attempt logs a single line.
        server->adapt();
        EXPECT_FALSE(server->isRunning());
        EXPECT_EQ(server->port(), 0);
        ASSERT_EQ(log.records().size(), 1u);
        EXPECT_EQ(log.records()[0].text,
                  std::string("Failed starting API Server. IP ") + address + " is no longer valid");
        EXPECT_EQ(log.records()[0].level, spdlog::level::err);
    }
    // The address is checked before the server attaches to the model, so a refused start leaves
    // nothing to undo.
    EXPECT_TRUE(model.calls().empty()) << "attached while refusing";
}

TEST_F(VapiServerTest, OffOpensNothingAndAttachesNothing)
{
    model.m_enabled = 2; // bit 0 is what counts
    LogCapture log;
    server->adapt();
    EXPECT_FALSE(server->isRunning());
    // Being switched off is a normal state, so it is not logged.
    EXPECT_TRUE(log.records().empty());
    EXPECT_TRUE(model.calls().empty());
}

TEST_F(VapiServerTest, EachConnectionSendsTheWholeTreeToEveryClientThenChangesReachBoth)
{
    server->adapt();
    ASSERT_TRUE(server->isRunning());
    ASSERT_NE(server->port(), 0);
    WsClient a, b;
    ASSERT_EQ(a.connect(server->port()), 101);
    EXPECT_EQ(nextText(a), kTree);
    ASSERT_EQ(b.connect(server->port()), 101);
    // The second connection makes the server send the tree to both clients. The first has to read
    // its extra copy here, or it would be taken for the tempo frame below.
    EXPECT_EQ(nextText(a), kTree);
    EXPECT_EQ(nextText(b), kTree);

    server->onTempoChanged(130);
    EXPECT_EQ(nextText(a), tempoFrame(130));
    EXPECT_EQ(nextText(b), tempoFrame(130));

    // A syncro change that flips only bit 1 notifies "syncro_stop" alone; both bits, in order.
    server->onSyncroChanged(2u);
    EXPECT_EQ(nextText(a), R"({"id":11215,"value":{"id":150,"value":true}})");
    // The start bit did not change, so no second frame may follow.
    EXPECT_FALSE(a.receive(50).has_value());
    // Going from 2 to 1 changes both bits: bit 0 is now set and bit 1 is cleared, which gives two
    // frames with the start field first.
    server->onSyncroChanged(1u);
    EXPECT_EQ(nextText(a), R"({"id":11215,"value":{"id":144,"value":true}})");
    EXPECT_EQ(nextText(a), R"({"id":11215,"value":{"id":150,"value":false}})");

    // The manual bass switch is followed too.
    server->onManualBassChanged(true);
    // The published value is the opposite of the switch: manual bass on makes "chords_bass" false.
    EXPECT_EQ(nextText(a), R"({"id":11215,"value":{"id":256,"value":false}})");

    b.close();
    server->onTempoLocked(3);
    // The 3 passed in goes out as 1, and the other client's leaving does not stop frames to the
    // one that stays.
    EXPECT_EQ(nextText(a), R"({"id":11215,"value":{"id":60,"value":1}})");
}

TEST_F(VapiServerTest, ChangesQueuedBeforeTheThreadRunsEachSendTheLatestValue)
{
    server->adapt();
    WsClient client;
    ASSERT_EQ(client.connect(server->port()), 101);
    ASSERT_EQ(nextText(client), kTree);
    {
        // Holding the lock keeps the notification thread from sending between the three calls. The
        // lock must be released before the frames are read, since that thread needs it to send
        // them.
        juce::ScopedLock hold(server->notificationLock());
        server->onTempoChanged(100);
        server->onTempoChanged(110);
        server->onTempoChanged(120);
    }
    // Three queued changes give three frames, but a value is looked up when its frame is built, so
    // all three say 120 and neither 100 nor 110 is seen.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(nextText(client), tempoFrame(120));
    EXPECT_FALSE(client.receive(50).has_value());
}

TEST_F(VapiServerTest, ACommandComesBackAsTheModelsNotification)
{
    server->adapt();
    WsClient client;
    ASSERT_EQ(client.connect(server->port()), 101);
    ASSERT_EQ(nextText(client), kTree);
    ASSERT_TRUE(client.send(R"({"id":11215,"value":{"id":58,"value":133}})"));
    // The command waits on the message queue until this thread pumps; the tempo frame is sent only
    // after the model has taken the new value.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !model.operations().empty(); }, 2000));
    EXPECT_EQ(nextText(client), tempoFrame(133));
}

TEST_F(VapiServerTest, ABinaryFrameIsDroppedWithALineAndTheNextTextIsAnswered)
{
    server->adapt();
    WsClient client;
    ASSERT_EQ(client.connect(server->port()), 101);
    ASSERT_EQ(nextText(client), kTree);
    LogCapture log;
    // Well-formed or not, a binary frame never reaches the intake.
    ASSERT_TRUE(client.send(R"({"id":11215,"value":{"id":58,"value":90}})", 2));
    // The 2 is the WebSocket opcode for binary data. The payload also holds a byte that is not
    // valid UTF-8, yet the log line is about the frame type, since the content is not looked at.
    ASSERT_TRUE(client.send("{\"id\":65964,\"value\":{\"id\":18975,\"value\":{\"id\":42,\"value\":\"/\xAF\"}}}", 2));
    // Sent last as a marker: frames of one connection arrive in order, so once this command has
    // taken effect the two before it have been dealt with.
    ASSERT_TRUE(client.send(R"({"id":11215,"value":{"id":58,"value":133}})"));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !model.operations().empty(); }, 2000));
    EXPECT_EQ(nextText(client), tempoFrame(133));
    EXPECT_EQ(model.operations(), std::vector<std::string>({ "setTempo 133" }));
    int dropped = 0;
    // Only the start of the line is compared, because the rest of it varies with the frame.
    for (auto const& text : log.texts(spdlog::level::warn))
        dropped += text.rfind("API: Dropped a binary frame of ", 0) == 0 ? 1 : 0;
    EXPECT_EQ(dropped, 2);
}

TEST_F(VapiServerTest, TheCursorIsTakenWithoutAllocatingAndSentAtTheTop)
{
    server->adapt();
    WsClient client;
    ASSERT_EQ(client.connect(server->port()), 101);
    ASSERT_EQ(nextText(client), kTree);
    size_t allocations = 0, frees = 0;
    {
        testing_support::ScopedAllocationCheck check;
        server->onCursorChanged({ 96.0, 2, 3, -2, 1 });
        // Read before the check's scope ends, so that the expectations below may allocate freely.
        allocations = check.count();
        frees = check.frees();
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(frees, 0u);
    // The cursor has no field ids; its five values go out together, and "rmeasure" may be
    // negative.
    EXPECT_EQ(nextText(client),
              R"({"id":74172,"value":{"timestamp":96.0,"beat":2,"measure":3,"rmeasure":-2,"loops":1}})");
}

TEST_F(VapiServerTest, SwitchingOffClosesTheClientsAndOnAgainServesAfresh)
{
    server->adapt();
    // Kept for later, as the server gives up this port when it is switched off.
    auto const firstPort = server->port();
    WsClient client;
    ASSERT_EQ(client.connect(firstPort), 101);
    ASSERT_EQ(nextText(client), kTree);

    model.m_enabled = 0;
    {
        LogCapture log;
        server->adapt();
        EXPECT_TRUE(log.contains("API Server has stopped", spdlog::level::info));
    }
    EXPECT_FALSE(server->isRunning());
    // The client is told before the connection ends: opcode 8 is a close frame, and code 1001
    // means that the endpoint is going away.
    auto const closing = client.receive(2000);
    ASSERT_TRUE(closing.has_value());
    EXPECT_EQ(closing->opcode, 8);
    EXPECT_EQ(closing->closeCode(), 1001);
    // Changes while off are not queued for anyone.
    server->onTempoChanged(90);
    WsClient refused;
    // The old port must no longer complete a handshake; whether the attempt fails to connect or
    // gets another status does not matter.
    EXPECT_NE(refused.connect(firstPort), 101);

    // The tempo is changed in the model as well, because a restarted server builds its tree from
    // the model's state.
    model.edit([](vapi::ArrangerState& s) { s.tempo = 90; });
    model.m_enabled = 1;
    server->adapt();
    ASSERT_TRUE(server->isRunning());
    WsClient again;
    ASSERT_EQ(again.connect(server->port()), 101);
    auto tree = kTree;
    // The 19 characters replaced are exactly "id":58,"value":120, so the rest of the tree has to
    // be unchanged.
    tree.replace(tree.find(R"("id":58,"value":120)"), 19, R"("id":58,"value":90)");
    EXPECT_EQ(nextText(again), tree);
    server->onTempoChanged(91);
    EXPECT_EQ(nextText(again), tempoFrame(91));
    EXPECT_FALSE(again.receive(50).has_value()) << "a notification went out twice";
    // The server attached once and stayed attached while off. A second attach would deliver each
    // change twice, which the check above would see as a surplus frame.
    EXPECT_EQ(count(model, "attach"), 1);
}

TEST_F(VapiServerTest, AHandshakeFromAWebPageIsRefusedUnlessItsOriginIsAllowed)
{
    model.setOrigins({ "http://console.local" });
    server->adapt();
    struct Case
    {
        char const* headers;
        int status;
    };
    // A request without an Origin header, as a program other than a browser sends it, is let in.
    // With the header, only a listed origin passes, and the literal text "null" is refused like
    // any other unlisted one.
    for (auto const& c : { Case { "", 101 }, Case { "Origin: http://console.local\r\n", 101 },
                           Case { "Origin: http://example.invalid\r\n", 403 }, Case { "Origin: null\r\n", 403 } })
    {
        SCOPED_TRACE(c.headers);
        WsClient client;
        EXPECT_EQ(client.connect(server->port(), c.headers), c.status);
    }
}

TEST_F(VapiServerTest, ConnectionsUpToTheLimitAreServedAndTheNextIsTurnedAway)
{
    server->adapt();
    std::vector<std::unique_ptr<WsClient>> clients;
    // The clients are kept in the vector so that their connections stay open and go on counting
    // towards the limit.
    for (size_t i = 0; i < vapi::Endpoint::MAX_CONNECTIONS; ++i)
    {
        clients.push_back(std::make_unique<WsClient>());
        ASSERT_EQ(clients.back()->connect(server->port()), 101) << i;
    }
    WsClient extra;
    // Past the limit the server still answers, with status 503, instead of letting the client
    // wait.
    EXPECT_EQ(extra.connect(server->port()), 503);
    clients.front()->close();
    // Once the server has seen the first one go, there is room again.
    bool admitted = false;
    // The server learns of the closed connection in its own time, so early attempts may still be
    // refused. With 10 ms between them, the attempts go on for about ten seconds before the test
    // gives up.
    for (int attempt = 0; attempt < 1000 && !admitted; ++attempt)
    {
        admitted = extra.connect(server->port()) == 101;
        if (!admitted)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(admitted);
}

/** A raw loopback socket that sends an opening handshake and later reads its answer's status. */
struct RawHandshake
{
    // Sends the request and returns without waiting for the answer, so that many handshakes can be
    // under way together. When connecting or sending fails, m_sent stays false and status gives -1
    // without reading.
    explicit RawHandshake(uint16_t port)
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (m_socket < 0 || ::connect(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
            return;
        std::string const request = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
        // A partial send counts as a failure. MSG_NOSIGNAL turns a write to a connection already
        // closed into an error, where the default would be a signal that ends the test program.
        m_sent = ::send(m_socket, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size());
    }
    ~RawHandshake()
    {
        if (m_socket >= 0)
            ::close(m_socket);
    }
    /** The answer's HTTP status, -1 when none came within the time. */
    int status(int timeoutMs)
    {
        std::string answer;
        // One deadline covers the whole answer; each wait below gets only the time that is left,
        // so an answer arriving in small pieces cannot stretch it.
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        // The status stands in the first line, so reading stops once a line end has been seen; the
        // answer may need several reads to get that far.
        while (m_sent && answer.find("\r\n") == std::string::npos)
        {
            auto const left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd fd { m_socket, POLLIN, 0 };
            if (left.count() <= 0 || ::poll(&fd, 1, static_cast<int>(left.count())) <= 0)
                return -1;
            char buffer[512];
            auto const got = ::recv(m_socket, buffer, sizeof(buffer), 0);
            // Zero means that the server closed the connection before completing a line, and a
            // negative result is an error; both count as no answer.
            if (got <= 0)
                return -1;
            answer.append(buffer, static_cast<size_t>(got));
        }
        // "HTTP/1.1 101 Switching Protocols"
        auto const space = answer.find(' ');
        // In "HTTP/1.1 101 Switching" the first space is at index 8, so atoi starts at index 9,
        // stops at the next space and gives 101.
        return m_sent && space != std::string::npos ? std::atoi(answer.c_str() + space + 1) : -1;
    }
    // Stays -1 when no socket could be made, which tells the destructor that there is nothing to
    // close.
    int m_socket = -1;
    bool m_sent = false;
};

// Handshakes sent all at once count against the cap while they are in progress.
TEST_F(VapiServerTest, SimultaneousHandshakesOpenNoMoreThanTheLimit)
{
    server->adapt();
    std::vector<std::unique_ptr<RawHandshake>> handshakes;
    // All the requests are sent before the first answer is read, so the server has many of them in
    // progress at the same moment.
    for (int i = 0; i < 200; ++i)
    {
        handshakes.push_back(std::make_unique<RawHandshake>(server->port()));
        ASSERT_TRUE(handshakes.back()->m_sent) << i;
    }
    size_t opened = 0;
    size_t refused = 0;
    for (auto& handshake : handshakes)
    {
        auto const status = handshake->status(3000);
        opened += status == 101 ? 1 : 0;
        refused += status == 503 ? 1 : 0;
    }
    // An upper bound only: handshakes in progress take places too, so fewer than the limit may be
    // opened in the end.
    EXPECT_LE(opened, vapi::Endpoint::MAX_CONNECTIONS);
    EXPECT_GT(opened, 0u);
    // A handshake that got no answer has status -1 and adds to neither count, so the sum falls
    // short of 200.
    EXPECT_EQ(opened + refused, handshakes.size()) << "every handshake is answered";
    // The refused ones leave no trace: once the opened ones go, a new client is served.
    handshakes.clear();
    bool admitted = false;
    for (int attempt = 0; attempt < 1000 && !admitted; ++attempt)
    {
        WsClient client;
        // Room appears only after the server has noticed the closed sockets, which is why a
        // refusal is followed by another try.
        admitted = client.connect(server->port()) == 101;
        if (!admitted)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(admitted);
}

TEST_F(VapiServerTest, ABindFailureLeavesTheServerOff)
{
    server->adapt();
    ASSERT_TRUE(server->isRunning());
    FakeVapiModel otherModel;
    // Asks for the port that the first server is already listening on, so the bind has to fail. It
    // has a model of its own, which keeps the two servers independent.
    vapi::server other(otherModel, server->port());
    LogCapture log;
    other.adapt();
    EXPECT_FALSE(other.isRunning());
    ASSERT_EQ(log.records().size(), 1u);
    EXPECT_EQ(log.records()[0].level, spdlog::level::err);
    // Only the start of the line is checked, as the port number that follows differs from run to
    // run.
    EXPECT_NE(log.records()[0].text.find("Failed starting API Server on 127.0.0.1:"), std::string::npos);
}

TEST(VapiServerPortTest, DestroyedWithACommandInFlightThenANewServerBindsAtOnce)
{
    // The first server takes a free port; the next one binds that same port again.
    FakeVapiModel model;
    auto server = std::make_unique<vapi::server>(model, uint16_t(0));
    server->adapt();
    ASSERT_TRUE(server->isRunning());
    uint16_t const port = server->port();
    ASSERT_NE(port, 0);
    WsClient client;
    ASSERT_EQ(client.connect(port), 101);
    ASSERT_EQ(nextText(client), kTree);
    {
        LogCapture log;
        ASSERT_TRUE(client.send(R"({"id":11215,"value":{"id":58,"value":150}})"));
        // A tempo of 1 is outside the limits and is turned down with a log line, without waiting
        // for the message thread. It is sent second, so its line shows that the command for 150
        // has already been through the intake.
        ASSERT_TRUE(client.send(R"({"id":11215,"value":{"id":58,"value":1}})"));
        // The second one's line says the first one is posted and waiting.
        for (int i = 0; i < 2000 && log.records().empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(log.texts(), std::vector<std::string> { "API: Tempo set not inside limits" });
    }
    // Destroyed before any messages are pumped, so the command for 150 is still in the queue and
    // its target is gone when the queue next runs.
    server.reset();
    // Runs the waiting command, which must now do nothing. Without this pump the count of 0 below
    // would prove nothing.
    testing_support::pumpMessages(20);
    EXPECT_EQ(count(model, "setTempo 150"), 0);
    // The destructor detaches from the model exactly once.
    EXPECT_EQ(count(model, "detach"), 1);
    EXPECT_TRUE(client.waitForEnd(2000));

    FakeVapiModel nextModel;
    // Asks for the same port by number just after a connection on it has closed. The bind must
    // succeed at once, as a program restarted on a fixed port would need.
    vapi::server next(nextModel, port);
    next.adapt();
    EXPECT_TRUE(next.isRunning());
    EXPECT_EQ(next.port(), port);
    WsClient nextClient;
    ASSERT_EQ(nextClient.connect(port), 101);
    // The default tree shows that nothing of the first server's state or of the dropped command
    // has carried over.
    EXPECT_EQ(nextText(nextClient), kTree);
}
} // namespace server_test
} // namespace
