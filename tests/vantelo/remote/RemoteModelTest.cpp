#include "support/ui/RecordingServices.h"
#include "support/MessageLoop.h"
#include "support/TempHome.h"
#include "support/audio/AllocationHook.h"
#include "support/arranger/ArrangerRig.h"
#include "support/arranger/BankFolders.h"
#include "support/net/WsClient.h"
#include "support/arranger/PresetFiles.h"

#include "kormi/InMemory.h"
#include "vantelo/arranger/ArrangerPads.h"
#include "vantelo/settings/Manager.h"
#include "vantelo/ui/viewers/LyricsViewer.h"
#include "vantelo/ui/main/MainComponent.h"

#include "vantelo/bundles/Bundles.h"
#include "vantelo/settings/AutoReinstate.h"
#include "vantelo/settings/Options.h"
#include "vantelo/remote/RemoteModel.h"
#include "vapi/Server.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <tuple>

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

/** As frameWith, while the message loop runs (what the model forwards from there). */
std::string frameWhilePumping(WsClient& client, std::string const& text)
{
    std::string found = "<none>";
    testing_support::pumpUntil(
        [&] {
            while (auto const frame = client.receive(1))
                if (frame->payload.find(text) != std::string::npos)
                {
                    found = frame->payload;
                    return true;
                }
            return false;
        },
        2000);
    return found;
}

/*  The remote API on the loopback address: a model of the arranger made before it, a
    server over the model on a port the system gives, and a client. open() starts the
    server, connects and returns the first frame, the tree; empty, with the failure
    reported, when any step fails. */
struct RemoteLink
{
    std::string open()
    {
        server.adapt();
        if (!server.isRunning())
        {
            ADD_FAILURE() << "the server does not run";
            return {};
        }
        if (auto const status = client.connect(server.port()); status != 101)
        {
            ADD_FAILURE() << "the handshake answered " << status;
            return {};
        }
        auto const tree = client.receive();
        if (!tree.has_value())
        {
            ADD_FAILURE() << "no tree after the handshake";
            return {};
        }
        return tree->payload;
    }

    Settings::AutoReinstate enabled { Settings::Id::vapi_enabled, 1 };
    Settings::AutoReinstate address { Settings::Id::vapi_ip, "127.0.0.1" };
    RemoteModel model;
    vapi::server server { model, 0 };
    WsClient client;
};

class RemoteModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_tree = link.open();
        ASSERT_FALSE(m_tree.empty());
    }

    OneMainStyle style;
    ArrangerRig rig { style.builder };
    RemoteLink link;
    RemoteModel& model = link.model;
    vapi::server& server = link.server;
    WsClient& client = link.client;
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

    bool const locked = rig.preset().m_chordsLocked;
    ASSERT_TRUE(
        client.send(std::string(R"({"id":11215,"value":{"id":283,"value":)") + (locked ? "false" : "true") + "}}"));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return rig.preset().m_chordsLocked != locked; }, 2000));
    EXPECT_EQ(frameWith(client, R"("id":283)"),
              std::string(R"({"id":11215,"value":{"id":283,"value":)") + (locked ? "false" : "true") + "}}");
}

// Starts, stops, tempos or sections reported on another thread (the clock thread, which
// can be the audio thread; a song reports a tempo at every tempo event) allocate, free
// and lock nothing there, however many come: the server, which queues each, hears of
// the newest on the message thread and sends it.
TEST_F(RemoteModelTest, ClockThreadReportsReachTheServerFromTheMessageThread)
{
    auto* main = rig.section("Main A");
    ASSERT_NE(main, nullptr);
    ASSERT_EQ(rig.preset().m_pSection, main);
    struct Case
    {
        char const* name;
        std::function<void()> report;
        std::string frame; // a text of the frame it sends
    };
    std::vector<Case> const cases {
        { "play", [&] { model.onPlay(); }, R"({"id":11215,"value":{"id":28,"value":true}})" },
        { "stop", [&] { model.onStop(); }, R"({"id":11215,"value":{"id":28,"value":false}})" },
        { "tempo", [&] { model.onTempoChanged(147); }, R"({"id":11215,"value":{"id":58,"value":147}})" },
        { "section", [&] { model.onSectionChanged(main); }, R"("id":428,"value":0)" },
    };
    for (auto const& c : cases)
    {
        auto const seen = testing_support::allocationsOnAnotherThread([&] {
            for (int i = 0; i < 32; ++i) // more than one block of the server's queue
                c.report();
        });
        EXPECT_EQ(seen.allocations, 0u) << c.name;
        EXPECT_EQ(seen.frees, 0u) << c.name;
        EXPECT_NE(frameWhilePumping(client, c.frame), "<none>") << c.name;
    }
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
    model.detach(server);
    rig.arranger().setTempo(150);
    EXPECT_EQ(frameWith(client, R"("value":150)", 200), "<none>");
}
TEST_F(RemoteModelTest, TheCursorIsSentAtBeatStartsWithTheMeasuresLeftOfASectionThatMovesOn)
{
    StyleBuilder other;
    auto& verse = other.section("Main B", 100, 4);
    auto& fill = other.section("Fill B", 200, 1);
    auto& ending = other.section("Ending", 300, 4);
    verse.m_pSuccessor = &fill;
    ending.m_flags = Style::Section::FLAG_STOP;
    auto& plain = other.section("Main C", 100, 4);

    struct Case
    {
        char const* what;
        Style::Section const* section;
        unsigned bar;
        double posInBeat;
        char const* frame; // nullptr: nothing sent
    };
    Case const cases[] = {
        { "inside a beat", &verse, 0, 0.5, nullptr },
        { "bar 1 of 4, successor", &verse, 0, 0.0, R"("measure":1,"rmeasure":-4,)" },
        { "bar 2 of 4, successor", &verse, 1, 0.0, R"("measure":2,"rmeasure":-3,)" },
        { "bar 3 of 4, successor", &verse, 2, 0.0, R"("measure":3,"rmeasure":-2,)" },
        { "bar 4 of 4, successor", &verse, 3, 0.0, R"("measure":4,"rmeasure":-1,)" },
        { "stops after it", &ending, 1, 0.0, R"("measure":2,"rmeasure":-3,)" },
        { "no successor", &plain, 2, 0.0, R"("measure":3,"rmeasure":3,)" },
        { "no section", nullptr, 2, 0.0, R"("measure":3,"rmeasure":3,)" },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.what);
        Cursor cursor;
        cursor.m_pSection = c.section;
        cursor.m_bar = c.bar;
        cursor.m_beat = 1;
        cursor.m_posInBeat = c.posInBeat;
        cursor.m_frameStart = 960.0;
        cursor.m_loops = 2;
        model.onCursorChanged(&cursor);
        if (c.frame == nullptr)
        {
            EXPECT_EQ(frameWith(client, R"("id":74172)", 60), "<none>");
            continue;
        }
        EXPECT_EQ(frameWith(client, R"("id":74172)"),
                  std::string(R"({"id":74172,"value":{"timestamp":960.0,"beat":2,)") + c.frame + R"("loops":2}})");
    }
}

// A playing cursor notified again at the same beat (its section's wrap, then the switch
// to the next) sends one frame, with the newest state, once it has moved on; a new play
// counts its beats afresh.
TEST_F(RemoteModelTest, APlayingCursorSendsOneFramePerBeatWithItsNewestState)
{
    Cursor cursor;
    cursor.m_totalTicks = 1920.0;
    cursor.m_frameStart = 960.0;
    cursor.m_loops = 1;
    model.onCursorChanged(&cursor);
    cursor.m_loops = 0;
    cursor.m_frameStart = 3840.0;
    model.onCursorChanged(&cursor);
    EXPECT_EQ(frameWith(client, R"("id":74172)", 60), "<none>") << "sent before the cursor moved on";
    cursor.m_posInBeat = 10.0;
    model.onCursorChanged(&cursor);
    auto const frame = R"({"id":74172,"value":{"timestamp":3840.0,"beat":1,"measure":1,"rmeasure":1,"loops":0}})";
    EXPECT_EQ(frameWith(client, R"("id":74172)"), frame);
    cursor.m_posInBeat = 0.0;
    model.onCursorChanged(&cursor); // realigned at the beat already sent
    cursor.m_posInBeat = 20.0;
    model.onCursorChanged(&cursor);
    EXPECT_EQ(frameWith(client, R"("id":74172)", 60), "<none>") << "the beat sent twice";
    model.onPlay();
    cursor.m_posInBeat = 0.0;
    model.onCursorChanged(&cursor);
    cursor.m_posInBeat = 10.0;
    model.onCursorChanged(&cursor);
    EXPECT_EQ(frameWith(client, R"("id":74172)"), frame) << "a new play";
}

TEST_F(RemoteModelTest, APadOfTheRunningPresetIsForwardedAsItsNode)
{
    EXPECT_NE(m_tree.find(R"("pads":{"id":262828,"value":{"pad0":{"id":2832,)"), std::string::npos) << m_tree;
    auto* pads = rig.preset().m_pPads.get();
    ASSERT_NE(pads, nullptr);
    auto* pad = pads->pad(2);
    pad->setFlags(ArrangerPad::PAD_PLAYING);
    pads->notifyStatusChanged(pad);
    auto const status = std::to_string((int) pad->m_flags.load());
    EXPECT_EQ(
        frameWith(client, R"("id":2834)"),
        R"({"id":262828,"value":{"id":2834,"value":{"file":{"id":4669,"value":""},"assigned":{"id":4685,"value":false},)"
        R"("status":{"id":4701,"value":)"
            + status + "}}}}");
    pad->setFlags(0, ArrangerPad::PAD_PLAYING);
}

TEST_F(RemoteModelTest, AStyleFromTheWorkingDirectoryIsLoadedAndPublishedAndOneOutsideIsRefused)
{
    auto const folder = testing_support::makeTempFolder("vapi-styles");
    ASSERT_TRUE(folder.isDirectory());
    Settings::AutoReinstate styles { Settings::Id::styles_directory, folder.getFullPathName() };
    OneMainStyle other;
    ASSERT_TRUE(other.builder.build()->write(folder.getChildFile("Remote.sty")));
    ASSERT_TRUE(folder.getSiblingFile("vapi-outside.sty").replaceWithText("MThd"));

    ASSERT_TRUE(client.send(R"({"id":131519,"value":{"id":19874,"value":{"id":26,"value":"/../vapi-outside.sty"}}})"));
    ASSERT_TRUE(client.send(R"({"id":131519,"value":{"id":19874,"value":{"id":26,"value":"/Remote.sty"}}})"));
    ASSERT_TRUE(testing_support::pumpUntil(
        [&] { return rig.preset().m_pStyle != nullptr && rig.preset().m_pStyle->m_file.getFileName() == "Remote.sty"; },
        3000));
    auto const frame = frameWith(client, R"({"id":131519,"value":{"id":19874,"value":{"file":{"id":26,"value":)");
    EXPECT_EQ(frame.rfind(R"({"id":131519,"value":{"id":19874,"value":{"file":{"id":26,"value":"/Remote.sty"},)", 0),
              0u)
        << frame;
    EXPECT_NE(frame.find(R"({"name":"Main A","type":100})"), std::string::npos) << frame;
    EXPECT_NE(frame.find(R"("memory_active":{"id":1212,"value":-1})"), std::string::npos) << frame;
    folder.getSiblingFile("vapi-outside.sty").deleteFile();
    folder.deleteRecursively();
}

TEST(RemoteModelBanksTest, AStyleOpenedRemotelyMakesTheCurrentBanksMemoryOfItActive)
{
    // The bank's slot 3 holds the style the client opens, as a browser would open it.
    testing_support::BankFolders folders;
    OneMainStyle remote;
    ASSERT_TRUE(remote.builder.build()->write(folders.m_styles.getChildFile("Remote.mid")));
    auto const main = folders.bank("Main", { { 1, "Other" }, { 3, "Remote" } });
    Settings::AutoReinstate activeBank { Settings::Id::bank_active_file, main.getFullPathName() };
    Banks banks;
    OneMainStyle style;
    ArrangerRig rig { style.builder };
    RemoteLink link;
    ASSERT_FALSE(link.open().empty());
    auto& client = link.client;

    ASSERT_NE(banks.getBank(), nullptr);
    ASSERT_TRUE(client.send(R"({"id":131519,"value":{"id":19874,"value":{"id":26,"value":"/Remote.mid"}}})"));
    // The load runs on the message thread.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return banks.getActiveMemory().memory != nullptr; }, 2000));
    EXPECT_EQ(banks.getBank()->indexOf(banks.getActiveMemory().memory.get()), 3u);
    EXPECT_EQ(frameWith(client, R"({"id":131519,"value":{"id":23235,"value":{"id":1468,)"),
              R"({"id":131519,"value":{"id":23235,"value":{"id":1468,"value":3}}})");
}

/*  The intake with one bundle installed: the model behind the server makes paths of the
    strings of every message, so bytes that are not UTF-8 must never reach it, whichever
    way they come (a binary frame, or straight to the intake as a frame's payload).
*/
TEST(RemoteModelIntakeTest, MalformedTextIsRefusedAndTheNextMessageIsAnswered)
{
    auto const base = testing_support::makeTempFolder("vapi-intake");
    auto const songs = base.getChildFile("songs");
    auto const bundles = base.getChildFile("bundles");
    ASSERT_TRUE(songs.getChildFile("set").createDirectory());
    ASSERT_TRUE(bundles.getChildFile("Bundle/songs/live/sub").createDirectory());
    ASSERT_TRUE(bundles.getChildFile("Bundle/songs/live/gig.yaml").replaceWithText("song:\n"));
    ASSERT_TRUE(bundles.getChildFile("Bundle/info.json").replaceWithText(R"({"id":"live1","name":"Live"})"));
    Settings::AutoReinstate songsDirectory { Settings::Id::songs_directory, songs.getFullPathName() };
    Settings::AutoReinstate bundlesDirectory { Settings::Id::bundles_directory, bundles.getFullPathName() };
    Bundles registry;
    registry.reset();
    ASSERT_NE(registry.bundleFolder("live1", Resource::Song), juce::File());
    OneMainStyle style;
    ArrangerRig rig { style.builder };
    RemoteLink link;
    ASSERT_FALSE(link.open().empty());
    auto& client = link.client;
    auto& server = link.server;

    auto const songsBrowser = [](std::string const& folder) {
        return R"({"id":65964,"value":{"id":23071,"value":{"id":42,"value":")" + folder + R"("}}})";
    };
    auto const resourcesFile = [](std::string const& file) {
        return R"({"id":131519,"value":{"id":19874,"value":{"id":26,"value":")" + file + R"("}}})";
    };
    std::vector<std::string> const hostile {
        R"({"id":65964,"value":{"id":18975,"value":{"id":42,"value":"/)"
        "\xAF"
        R"("}}})",
        resourcesFile("/\xAF"),
        songsBrowser("@/Bun\xE5"
                     "dle/live/sub/"),
        songsBrowser("/set/\xE5"), // a lead byte at the end
        songsBrowser("/\xC0\xAF.."), // an overlong "/"
        songsBrowser("/set\xC0\x80/"), // an overlong NUL
        songsBrowser("/\xED\xA0\x80/"), // a surrogate
        resourcesFile("\x8D\xEA"),
    };
    for (auto const& payload : hostile)
    {
        EXPECT_TRUE(client.send(payload, 2)) << "binary";
        server.messageReceived(payload);
    }
    // Escapes that name what the raw bytes would: refused by the parser as well.
    server.messageReceived(songsBrowser(R"(/\uD800/)"));

    // Still answered, on the same connection: the bundle's folder, then the working one.
    ASSERT_TRUE(client.send(songsBrowser("@/Bundle/live1/live/")));
    auto const listed = frameWith(client, R"({"id":65964,"value":{"id":23071,)");
    EXPECT_NE(listed.find(R"("current_directory":{"id":42,"value":"@/Bundle/live1/live/"})"), std::string::npos)
        << listed;
    EXPECT_NE(listed.find("gig.yaml"), std::string::npos) << listed;
    ASSERT_TRUE(client.send(songsBrowser("/")));
    auto const root = frameWith(client, R"({"id":65964,"value":{"id":23071,)");
    EXPECT_NE(root.find(R"("current_directory":{"id":42,"value":"/"})"), std::string::npos) << root;
    EXPECT_NE(root.find(R"({"is_directory":true,"relative_path":"/set/"})"), std::string::npos) << root;

    // A text frame whose bytes are not UTF-8 is refused by the connection (1007); another
    // client is served as before.
    ASSERT_TRUE(client.send(songsBrowser("/\xAF")));
    std::optional<WsClient::Frame> closing;
    for (int i = 0; i < 20 && (!closing || closing->opcode != 8); ++i)
        closing = client.receive();
    ASSERT_TRUE(closing.has_value());
    EXPECT_EQ(closing->closeCode(), 1007);
    WsClient next;
    ASSERT_EQ(next.connect(server.port()), 101);
    ASSERT_TRUE(next.receive().has_value());
    ASSERT_TRUE(next.send(songsBrowser("/set/")));
    auto const set = frameWith(next, R"({"id":65964,"value":{"id":23071,)");
    EXPECT_NE(set.find(R"("current_directory":{"id":42,"value":"/set/"})"), std::string::npos) << set;
    base.deleteRecursively();
}

/** The cursor and section frames a client sees, in order: "S<index>" for a section
    report, "<measure>.<beat>" for a cursor frame; other frames skipped. */
std::string handoverEntry(std::string const& frame)
{
    auto number = [&](std::string const& key) {
        auto at = frame.find(key);
        return at == std::string::npos ? std::string("?") : std::to_string(std::atoi(frame.c_str() + at + key.size()));
    };
    if (frame.rfind(R"({"id":74172,)", 0) == 0)
        return number(R"("measure":)") + "." + number(R"("beat":)");
    if (frame.find(R"("id":428,"value":)") != std::string::npos)
        return "S" + number(R"("id":428,"value":)");
    return {};
}

// The clock thread plays a one-bar intro into its main, block by block, while the
// message thread runs: the client hears of each beat once and of the main before its
// first beat. The next beat is rendered only once the client has the frame of the last,
// so the server's cursor poll cannot merge two frames into one.
TEST(RemoteModelHandoverTest, AnIntroHandsOverToItsMainWithOneFramePerBeatAndTheSectionFirst)
{
    StyleBuilder builder;
    auto& bass = builder.track("Bass");
    auto& intro = builder.section("Intro A", 0, 1);
    auto& main = builder.section("Main A", 100, 2);
    intro.m_pSuccessor = &main;
    auto const beat = builder.barTicks() / 4;
    for (auto* section : { &intro, &main })
        for (unsigned b = 0; b < 4 * section->getMeasuresCount(false); ++b)
            builder.note(bass, section->m_start + b * beat, beat / 2, 40);
    ArrangerRig rig { builder };
    RemoteLink link;
    ASSERT_FALSE(link.open().empty());
    auto& client = link.client;

    rig.arranger().setSection(rig.section("Intro A"), Arranger::SWITCH_AUTO_FILL);
    rig.arranger().m_playFlags = 0;
    ASSERT_TRUE(rig.arranger().play());

    std::vector<std::string> seen;
    std::mutex lock;
    std::condition_variable heard;
    int cursorFrames = 0;
    std::atomic<bool> done { false };
    std::thread clock([&] {
        auto const& cursor = rig.arranger().m_pEngine->m_cursor;
        auto last = std::make_tuple((void const*) nullptr, ~0u, ~0u);
        int confirmed = 0;
        bool awaited = false;
        for (int block = 0; block < 188 * 2 + 94; ++block)
        {
            rig.render(1);
            auto const now = std::make_tuple((void const*) cursor.m_pSection, cursor.m_bar, cursor.m_beat);
            if (now != last)
            {
                last = now;
                awaited = true;
            }
            if (!awaited)
                continue;
            // A new beat (or section): its frame may go out at a later block, so blocks go
            // on one by one until the client has it.
            std::unique_lock<std::mutex> guard(lock);
            if (heard.wait_for(guard, std::chrono::milliseconds(20), [&] { return cursorFrames > confirmed; }))
            {
                confirmed = cursorFrames;
                awaited = false;
            }
        }
        done = true;
    });
    testing_support::pumpUntil(
        [&] {
            while (auto const frame = client.receive(1))
            {
                auto entry = handoverEntry(frame->payload);
                if (entry.empty())
                    continue;
                std::lock_guard<std::mutex> guard(lock);
                seen.push_back(entry);
                if (entry[0] != 'S')
                    ++cursorFrames;
                heard.notify_all();
            }
            return done.load();
        },
        20000);
    clock.join();
    testing_support::pumpUntil(
        [&] {
            while (auto const frame = client.receive(1))
                if (auto entry = handoverEntry(frame->payload); !entry.empty())
                    seen.push_back(entry);
            return false;
        },
        100);
    rig.arranger().stop();

    std::string sequence;
    for (auto const& entry : seen)
        sequence += entry + " ";
    // From the intro's second beat (the start of play is not what is looked at here) to
    // the main's second bar: each beat once, the main's report before its first beat.
    std::string const expected = "1.2 1.3 1.4 S1 1.1 1.2 1.3 1.4 2.1 2.2 ";
    auto const from = sequence.find("1.2 ");
    ASSERT_NE(from, std::string::npos) << sequence;
    EXPECT_EQ(sequence.substr(from, expected.size()), expected) << sequence;
}

} // namespace remote_model_test
} // namespace

namespace
{
namespace remote_model_window_test
{
using testing_support::OneMainStyle;
using testing_support::WsClient;
using namespace vantelo;

/*  A remote client over the application's main window: the real browsers, the lyrics
    viewer and the arranger page over the arranger with a style, offline.
*/
struct RemoteWindow
{
    RemoteWindow()
    {
        m_main = std::make_unique<ui::MainComponent>(&m_views);
        server.adapt();
    }
    ~RemoteWindow()
    {
        m_main.reset();
        testing_support::pumpMessages(100);
    }
    bool connect() { return client.connect(server.port()) == 101 && client.receive().has_value(); }

    testing_support::PresetFolders m_folders;
    juce::File const m_styles = m_folders.m_styles;
    juce::File const m_lyricsFolder = m_folders.m_lyrics;
    Settings::AutoReinstate enabled { Settings::Id::vapi_enabled, 1 };
    Settings::AutoReinstate address { Settings::Id::vapi_ip, "127.0.0.1" };
    OneMainStyle style;
    testing_support::ArrangerRig rig { style.builder };
    kormi::InMemory m_cache;
    RemoteModel model;
    vapi::server server { model, 0 };
    testing_support::QuietDesktop m_desktop; // the screen saver left alone
    testing_support::ServicesViews m_views { m_desktop };
    std::unique_ptr<ui::MainComponent> m_main;
    WsClient client;
};

// Lyrics and a style loaded by a client go through the browsers as a click would: the
// viewer and the arranger get the lyrics, the style brings its pads and its preselected memory.
TEST(RemoteModelWindowTest, LyricsAndAStyleLoadThroughTheBrowsers)
{
    RemoteWindow app;
    ASSERT_TRUE(app.model.m_openInBrowser != nullptr) << "the main window fills the browsers' path";
    ASSERT_TRUE(app.connect());

    auto const words = app.m_lyricsFolder.getChildFile("Encore.txt");
    ASSERT_TRUE(words.replaceWithText("One more time\n"));
    ASSERT_TRUE(app.client.send(R"({"id":131519,"value":{"id":27890,"value":{"id":26,"value":"/Encore.txt"}}})"));
    auto* viewer = Highlander<ui::LyricsViewer>::instance();
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(
        testing_support::pumpUntil([&] { return viewer->getFile() != nullptr && *viewer->getFile() == words; }, 3000));
    EXPECT_EQ(app.rig.preset().m_lyrics, words);

    // A style with a pad and four memories, the second marked to be preselected.
    auto const wav = app.m_folders.m_pads.getChildFile("Rain.wav");
    testing_support::writeWav(wav, 4800);
    OneMainStyle remote;
    auto built = remote.builder.build();
    {
        IArranger::Preset source;
        source.createPads();
        source.m_pPads->assign(1, ArrangerPad::AUDIO, wav, nullptr);
        juce::var pads;
        source.write(pads, "pads", IArranger::Preset::FLAG_PADS);
        built->m_pads = pads;
        for (int n = 0; n < Style::NUM_PRESETS; ++n)
        {
            IArranger::Preset memory;
            memory.m_tempo = 90 + n;
            memory.write(built->m_presets[(size_t) n], "Memory " + juce::String(n + 1),
                         IArranger::Preset::FLAG_TEMPO | IArranger::Preset::FLAG_HEADER);
            IArranger::Preset::setPreselect(built->m_presets[(size_t) n], n == 1);
        }
    }
    auto const file = app.m_styles.getChildFile("Remote.mid");
    ASSERT_TRUE(built->write(file));
    ASSERT_TRUE(app.client.send(R"({"id":131519,"value":{"id":19874,"value":{"id":26,"value":"/Remote.mid"}}})"));
    auto& arranger = app.rig.arranger();
    ASSERT_TRUE(testing_support::pumpUntil(
        [&] { return arranger.preset()->m_pStyle != nullptr && arranger.preset()->m_pStyle->m_file == file; }, 3000));
    EXPECT_TRUE(testing_support::pumpUntil([&] { return arranger.preset()->m_stylePresetNumber == 2u; }, 3000))
        << "the preselected memory";
    auto* pads = arranger.preset()->m_pPads.get();
    ASSERT_NE(pads, nullptr);
    EXPECT_EQ(pads->pad(1)->m_type.load(), ArrangerPad::AUDIO);
    EXPECT_EQ(pads->pad(1)->m_file, wav);
}
} // namespace remote_model_window_test
} // namespace
