// The remote API's message intake with the application's own model behind the server and
// one bundle installed. The first byte of an input picks how its rest arrives: as a text
// frame or a binary frame over a loopback connection, and in both cases straight to the
// intake too (what the connection hands over). After every input the server must answer
// the next message, a listing of the bundle's songs folder, on the same connection or,
// when the connection refused the frame, on a new one.
#include "FuzzSupport.h"

#include "support/net/WsClient.h"
#include "vantelo/bundles/Bundles.h"
#include "vantelo/settings/Manager.h"
#include "vantelo/settings/Options.h"
#include "vantelo/remote/RemoteModel.h"
#include "vapi/Server.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace
{
std::string const kNext = R"({"id":65964,"value":{"id":23071,"value":{"id":42,"value":"@/Bundle/b1/live/"}}})";
std::string const kAnswer = R"("current_directory":{"id":42,"value":"@/Bundle/b1/live/"})";

struct Rig
{
    Rig()
    {
        auto const songs = fuzz::scratchFile("songs");
        auto const bundles = fuzz::scratchFile("bundles");
        songs.getChildFile("set").createDirectory();
        bundles.getChildFile("Bundle/songs/live/sub").createDirectory();
        bundles.getChildFile("Bundle/songs/live/gig.yaml").replaceWithText("song:\n");
        bundles.getChildFile("Bundle/info.json").replaceWithText(R"({"id":"b1","name":"Live"})");
        settings->setValue(vantelo::Settings::Id::songs_directory, songs.getFullPathName());
        settings->setValue(vantelo::Settings::Id::styles_directory, fuzz::scratchFile("styles").getFullPathName());
        settings->setValue(vantelo::Settings::Id::bundles_directory, bundles.getFullPathName());
        settings->setValue(vantelo::Settings::Id::vapi_enabled, 1);
        settings->setValue(vantelo::Settings::Id::vapi_ip, "127.0.0.1");
        registry.reset();
        if (registry.bundleFolder("b1", vantelo::Resource::Song) == juce::File())
            fuzz::fail("the bundle was not installed");
        server.adapt();
        for (int i = 0; i < 100 && !server.isRunning(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
        if (!server.isRunning())
            fuzz::fail("the server did not start");
        client = connect();
    }

    /** A connection whose tree has come. A few tries: on a loaded machine a handshake
        may take longer than one try waits, and a refused connection's slot is freed
        once the server has seen its end. */
    std::unique_ptr<testing_support::WsClient> connect()
    {
        int status = 0;
        for (int attempt = 0; attempt < 5; ++attempt)
        {
            auto fresh = std::make_unique<testing_support::WsClient>();
            status = fresh->connect(server.port(), {}, 5000);
            if (status == 101 && fresh->receive(5000).has_value())
                return fresh;
            juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
        }
        std::fprintf(stderr, "last handshake status: %d\n", status);
        fuzz::fail("the server refused a new connection");
    }

    /** Whether the next message is answered on the client within the time. */
    bool answered(testing_support::WsClient& peer)
    {
        if (!peer.send(kNext))
            return false;
        for (int i = 0; i < 200; ++i)
        {
            auto const frame = peer.receive(5000);
            if (!frame || frame->opcode == 8)
                return false;
            if (frame->payload.find(kAnswer) != std::string::npos)
                return true;
        }
        return false;
    }

    std::unique_ptr<vantelo::Settings::Manager> settings = vantelo::Settings::Manager::create();
    vantelo::Bundles registry;
    vantelo::RemoteModel model;
    vapi::server server { model, 0 };
    std::unique_ptr<testing_support::WsClient> client;
};

Rig* made = nullptr;

Rig& rig()
{
    if (made == nullptr)
    {
        made = new Rig();
        // The server's threads are joined before the log and the other statics go: the
        // handler runs before the destructors of statics made before it was registered.
        std::atexit([] {
            delete made;
            made = nullptr;
        });
    }
    return *made;
}
} // namespace

void fuzz::writeSeeds(Seeds& seeds)
{
    auto const add = [&](char const* name, int opcode, std::string const& text) {
        std::string bytes(1, (char) opcode);
        bytes += text;
        seeds.add(name, bytes.data(), bytes.size());
    };
    add("browse-text", 1, kNext);
    add("browse-binary", 2, R"({"id":65964,"value":{"id":18975,"value":{"id":42,"value":"/"}}})");
    add("file", 1, R"({"id":131519,"value":{"id":19874,"value":{"id":26,"value":"/a.sty"}}})");
    add("bundle-folder", 2, R"({"id":65964,"value":{"id":23071,"value":{"id":42,"value":"@/Bundle/b1/live/sub/"}}})");
    add("arranger", 1, R"({"id":131072,"value":{"id":28,"value":true}})");
}

void fuzz::testOneInput(uint8_t const* data, size_t size)
{
    auto& r = rig();
    if (size == 0)
        return;
    std::string const payload(reinterpret_cast<char const*>(data + 1), size - 1);
    int const opcode = (data[0] & 1) != 0 ? 1 : 2;
    r.server.messageReceived(payload);
    if (!r.client->send(payload, opcode))
        r.client = r.connect();
    if (r.answered(*r.client))
        return;
    // A text frame that is not UTF-8 closes its connection (1007); a new one is served.
    // Three tries on new connections: a loaded machine may hold one answer past its wait.
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        r.client = r.connect();
        if (r.answered(*r.client))
            return;
    }
    fail("the server answered no next message");
}
