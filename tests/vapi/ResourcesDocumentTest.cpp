/*
 * Covers the resources document in both directions: commands that open files or choose sections
 * and memories, and the frames the server sends when the model's style or bank changes. The
 * fixture gives the fake model a style, a bank and real folders, then starts the server and keeps
 * the first tree. The apply helper carries a message the whole way to the model and returns the
 * operations it caused, which tests compare along with the log. Frames sent on a change are read
 * from the socket in the order they come, and the last test tries paths that must not be opened.
 */
#include "support/LogCapture.h"
#include "support/MessageLoop.h"
#include "support/net/WsClient.h"
#include "support/vapi/FakeModel.h"

#include "vapi/Server.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
namespace resources_test
{
using testing_support::FakeVapiModel;
using testing_support::LogCapture;
using testing_support::WsClient;

using testing_support::nextText;

// The value is raw JSON, so a path must come with its quotes, while "1.0" and "\"3\"" make
// deliberate type errors.
std::string command(int resource, int field, std::string const& value)
{
    return R"({"id":131519,"value":{"id":)" + std::to_string(resource) + R"(,"value":{"id":)" + std::to_string(field)
           + R"(,"value":)" + value + "}}}";
}

/** A style of three sections with memories in slots 1 and 3, and a bank with slots 0 and 2. */
vapi::StyleState threeSections()
{
    vapi::StyleState style;
    style.present = true;
    style.file = "/Pop/a.sty";
    style.sections = { { "Intro A", 200 }, { "Main A", 100 }, { "Ending A", 300 } };
    // Sections count from 0, so this is "Main A", the second of three.
    style.sectionActive = 1;
    // The slots not filled below stay empty but keep their places, so a memory's index is its slot
    // number.
    style.memories.resize(4);
    style.memories[1] = { true, "Soft", "preset", true };
    style.memories[3] = { true, "Piano", "program", false };
    return style;
}

vapi::BankState twoMemories()
{
    vapi::BankState bank;
    bank.present = true;
    bank.file = "/Live.json";
    // The tree publishes a row for each of these 16 slots, filled or not.
    bank.memories.resize(16);
    bank.memories[0] = { true, "/Ballad.json", "preset" };
    bank.memories[2] = { true, "/Pop/a.sty", "style" };
    return bank;
}

class VapiResourcesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        base = juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("vapi-resources", "");
        model.m_root = base.getChildFile("work");
        model.m_bundle = base.getChildFile("bundle");
        // The folders are made under both roots, so a refused path in these kinds is refused for
        // itself and not because its folder is missing.
        for (int kind : { vapi::kind::style, vapi::kind::preset, vapi::kind::bank, vapi::kind::lyrics })
        {
            ASSERT_TRUE(model.folderOf(model.m_root, kind).createDirectory());
            ASSERT_TRUE(model.folderOf(model.m_bundle, kind).createDirectory());
        }
        // Set before the server starts, since the first tree is built from the state the model has
        // by then.
        model.setStyle(threeSections());
        model.setBank(twoMemories());
        server->adapt();
        ASSERT_TRUE(server->isRunning());
        ASSERT_EQ(client.connect(server->port()), 101);
        tree = nextText(client);
    }
    void TearDown() override
    {
        // The server is stopped before the folders it works on are removed.
        server.reset();
        base.deleteRecursively();
    }

    juce::File folder(int kind) const { return model.folderOf(model.m_root, kind); }

    /** Sends one message as the network thread would, lets posted calls run. */
    std::vector<std::string> apply(std::string const& message)
    {
        // Drops the calls made by starting up or by an earlier message, so the result belongs to
        // this message alone.
        model.clearCalls();
        server->messageReceived(message);
        // Commands are posted to the message thread, which is this one; without the pump they
        // would never run and the result would be empty.
        testing_support::pumpMessages(5);
        for (auto const& call : model.calls())
            EXPECT_TRUE(call.onMessageThread) << call.text;
        return model.operations();
    }

    juce::File base;
    FakeVapiModel model;
    std::unique_ptr<vapi::server> server = std::make_unique<vapi::server>(model, 0);
    WsClient client;
    std::string tree;
};

TEST_F(VapiResourcesTest, EachCommandCallsTheModelOnTheMessageThreadOrLogsOneLine)
{
    auto const style = folder(vapi::kind::style).getChildFile("Pop/a.sty");
    ASSERT_TRUE(style.getParentDirectory().createDirectory());
    ASSERT_TRUE(style.replaceWithText("MThd"));
    // The model is expected to get the file's full path, not the path text that the client sent.
    auto const canonical = style.getFullPathName().toStdString();

    struct Case
    {
        std::string message;
        std::vector<std::string> calls;
        std::string line;
    };
    // With sections 0 to 2, the indexes 3 and -1 are dropped in silence. Memory 4 and -1 lie
    // outside the four slots, and 2 lies inside but is empty, so only 3 is selected. The first
    // case has an unknown resource and a number for a path, and the line is about the type; the
    // same kind of resource with a proper string says nothing. Field 428 exists for the style but
    // not for the preset 19889.
    Case const cases[] = {
        { command(99999, 26, "5"), {}, "API: resources::object::file::id IsString == false" },
        { command(19874, 26, "\"/Pop/a.sty\""), { "open 0 " + canonical }, "" },
        { command(19874, 428, "0"), { "setSection 0" }, "" },
        { command(19874, 428, "3"), {}, "" },
        { command(19874, 428, "-1"), {}, "" },
        { command(19874, 428, "1.0"), {}, "API: resources::style::section_active::id IsInt == false" },
        { command(19874, 1212, "4"), {}, "" },
        { command(19874, 1212, "-1"), {}, "" },
        { command(19874, 1212, "2"), {}, "" },
        { command(19874, 1212, "3"), { "selectStylePreset 3" }, "" },
        { command(19874, 1212, "\"3\""), {}, "API: resources::style::memory_active::id IsInt == false" },
        { command(19889, 428, "0"), {}, "" },
        { command(12345, 26, "\"/Pop/a.sty\""), {}, "" },
        { R"({"id":131519,"value":{"value":{"id":26,"value":"/x"}}})", {}, R"(API: resources requires "id" member)" },
        { R"({"id":131519,"value":{"id":19874}})", {}, R"(API: resources requires "value" member)" },
        { R"({"id":131519,"value":{"id":19874,"value":7}})", {}, R"(API: resources/value requires "id" member)" },
        { R"({"id":131519,"value":{"id":19874,"value":{"id":428}}})",
          {},
          R"(API: resources/value requires "value" member)" },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.message);
        LogCapture log;
        EXPECT_EQ(apply(c.message), c.calls);
        auto const records = log.records();
        if (c.line.empty())
        {
            EXPECT_TRUE(records.empty()) << records.front().text;
            // Leaves before the checks below, which need exactly one record.
            continue;
        }
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].text, c.line);
    }
}

TEST_F(VapiResourcesTest, TheTreeListsEveryMemorySlotWithEmptyOnesAsNone)
{
    // A successor of -1 means that none is set.
    EXPECT_NE(tree.find(R"("sections":{"id":204,"value":[{"name":"Intro A","type":200},{"name":"Main A","type":100},)"
                        R"({"name":"Ending A","type":300}]},"section_active":{"id":428,"value":1},)"
                        R"("section_successor":{"id":683,"value":-1},)"),
              std::string::npos)
        << tree;
    // The empty slots 0 and 2 appear as rows of type "None", so a client can use a row's position
    // as the number it sends back.
    EXPECT_NE(
        tree.find(R"("memories":{"id":1018,"value":[{"name":"","type":"None","embedded":false},)"
                  R"({"name":"Soft","type":"preset","embedded":true},{"name":"","type":"None","embedded":false},)"
                  R"({"name":"Piano","type":"program","embedded":false}]},"memory_active":{"id":1212,"value":-1})"),
        std::string::npos)
        << tree;
    std::string bank =
        R"("bank":{"id":23235,"value":{"file":{"id":26,"value":"/Live.json"},"memories":{"id":1279,"value":[)";
    // Writes the 16 rows in slot order, with a comma before all but the first; only 0 and 2 hold a
    // memory.
    for (int slot = 0; slot < 16; ++slot)
        bank += std::string(slot == 0 ? "" : ",")
                + (slot == 0   ? R"({"file":"/Ballad.json","type":"preset"})"
                   : slot == 2 ? R"({"file":"/Pop/a.sty","type":"style"})"
                               : R"({"file":"","type":"None"})");
    bank += R"(]},"memory_active":{"id":1468,"value":-1}}})";
    EXPECT_NE(tree.find(bank), std::string::npos) << tree;
}

TEST_F(VapiResourcesTest, ARecallSendsOnlyTheActiveMemoryAndASectionChangeItsSuccessor)
{
    // Slot 2 is filled, so its number is published as it is, in the bank's own field and without
    // the rest of the node.
    server->onMemorySet(2);
    EXPECT_EQ(nextText(client), R"({"id":131519,"value":{"id":23235,"value":{"id":1468,"value":2}}})");
    server->onMemorySet(5); // an empty slot is never the active memory
    EXPECT_EQ(nextText(client), R"({"id":131519,"value":{"id":23235,"value":{"id":1468,"value":-1}}})");
    EXPECT_FALSE(client.receive(60).has_value());

    // The arguments are a flag, the active section and its successor. Each index goes out in a
    // frame of its own, the active section first, so two reads are needed.
    server->onSectionChanged(true, 2, -1);
    EXPECT_EQ(nextText(client), R"({"id":131519,"value":{"id":19874,"value":{"id":428,"value":2}}})");
    EXPECT_EQ(nextText(client), R"({"id":131519,"value":{"id":19874,"value":{"id":683,"value":-1}}})");
    server->onSectionChanged(true, 0, 1);
    EXPECT_EQ(nextText(client), R"({"id":131519,"value":{"id":19874,"value":{"id":428,"value":0}}})");
    EXPECT_EQ(nextText(client), R"({"id":131519,"value":{"id":19874,"value":{"id":683,"value":1}}})");
    server->onSectionChanged(false, -1, -1);
    // Without a section the active index is published as 0 although -1 was passed in.
    EXPECT_EQ(nextText(client), R"({"id":131519,"value":{"id":19874,"value":{"id":428,"value":0}}})");
    EXPECT_FALSE(client.receive(60).has_value()) << "no section has no successor to send";

    // A new style: the whole style node, memory_active -1.
    auto style = threeSections();
    style.sections.pop_back();
    // A style can arrive with no active section; the frame below shows 0 for it, as in the case
    // above.
    style.sectionActive = -1;
    server->onStyleChanged(style);
    auto const frame = nextText(client);
    // A node that starts with "file" is the style as a whole, not a single field, whose text would
    // go on with "id".
    EXPECT_EQ(frame.rfind(R"({"id":131519,"value":{"id":19874,"value":{"file":)", 0), 0u) << frame;
    EXPECT_NE(frame.find(R"("section_active":{"id":428,"value":0})"), std::string::npos) << frame;
    EXPECT_NE(frame.find(R"("memory_active":{"id":1212,"value":-1})"), std::string::npos) << frame;
}

TEST_F(VapiResourcesTest, NoCommandReachesOutsideTheContentFolders)
{
    auto const lyrics = folder(vapi::kind::lyrics);
    auto const outside = base.getChildFile("outside.txt");
    ASSERT_TRUE(outside.replaceWithText("secret"));
    // The link has the extension of a lyrics file and sits in the lyrics folder, so its target is
    // the only ground for refusal.
    ASSERT_TRUE(outside.createSymbolicLink(lyrics.getChildFile("link.txt"), true));
    ASSERT_TRUE(lyrics.getChildFile("Sub").createDirectory());
    // Opening a pipe for reading blocks until something writes to it, so the server has to refuse
    // it before it tries to read.
    ASSERT_EQ(::mkfifo(lyrics.getChildFile("pipe.txt").getFullPathName().toRawUTF8(), 0600), 0);
    auto const sparse = lyrics.getChildFile("sparse.txt");
    ASSERT_TRUE(sparse.create());
    // Sets the size to 104,857,600 bytes without writing them, so a file too large for lyrics
    // costs the test hardly any disk space.
    ASSERT_EQ(::truncate(sparse.getFullPathName().toRawUTF8(), 100 << 20), 0);
    // The bytes are marked as UTF-8 because the name holds accented letters; read as another
    // encoding it would name a different file.
    auto const song = lyrics.getChildFile(juce::CharPointer_UTF8("Ballade \xc3\xa0 l'\xc3\xa9t\xc3\xa9.txt"));
    ASSERT_TRUE(song.replaceWithText("la la"));
    ASSERT_TRUE(folder(vapi::kind::style).getChildFile("b.txt").replaceWithText("not a style"));

    auto const lyricsFile = [](std::string const& path) { return command(27890, 26, "\"" + path + "\""); };
    // Each path fails on a ground of its own: leaving the folder with "..", the same behind the
    // "@/Bundle" prefix, a link, a folder, a pipe, the size, and a file that does not exist. The
    // answer does not tell these apart.
    for (auto const* path :
         { "/../../../../dev/zero", "@/Bundle/../../etc/passwd", "@/Bundle/../../../../../../../../../../etc/passwd",
           "/link.txt", "/Sub", "/pipe.txt", "/sparse.txt", "/missing.txt" })
    {
        SCOPED_TRACE(path);
        LogCapture log;
        EXPECT_TRUE(apply(lyricsFile(path)).empty());
        auto const records = log.records();
        ASSERT_EQ(records.size(), 1u);
        // The line repeats the path as it was sent, not a resolved one.
        EXPECT_EQ(records[0].text, std::string("API: Refused path ") + path);
        EXPECT_EQ(records[0].level, spdlog::level::warn);
    }
    {
        // The file exists inside the style folder, so its extension is all that can be wrong with
        // it.
        LogCapture log;
        EXPECT_TRUE(apply(command(19874, 26, R"("/b.txt")")).empty()) << "a style needs a style's extension";
        EXPECT_EQ(log.records().size(), 1u);
    }
    // The name exactly as it would be listed (UTF-8) opens that same file.
    auto const name = "/" + song.getFileName().toStdString();
    // The number after "open" tells the kind: 14 for lyrics, where a style gives 0. The last part
    // is the full path on disk.
    EXPECT_EQ(apply(lyricsFile(name)),
              (std::vector<std::string> { "open 14 " + song.getFullPathName().toStdString() }));
}
} // namespace resources_test
} // namespace
