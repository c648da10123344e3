/*
 * Drives a server over a fake model whose content folders lie in a new temporary directory, and
 * compares the frames a connected client gets with text built in place. The string builders make
 * the request and the expected answer, so a test states little more than a browser id, a path and
 * some entries. The fixture fills the folders first, then starts the server, connects and keeps
 * the first frame, the whole tree, for tests to search. Requests go straight to messageReceived
 * while answers come back over the socket, one per nextText, so a frame left unread would be taken
 * for the answer to the next request.
 */
#include "support/LogCapture.h"
#include "support/net/WsClient.h"
#include "support/vapi/FakeModel.h"

#include "vapi/Server.h"

#include <gtest/gtest.h>

namespace
{
namespace browsers_test
{
using testing_support::FakeVapiModel;
using testing_support::LogCapture;
using testing_support::WsClient;

using testing_support::nextText;

// The value is spliced in as raw JSON, so a string must bring its own quotes: "\"/Pop\"" asks for
// a folder, while a bare 5 makes a request of the wrong type. Field 42 is the current_directory id
// seen in the answers.
std::string list(int browser, std::string const& value, int field = 42)
{
    return R"({"id":65964,"value":{"id":)" + std::to_string(browser) + R"(,"value":{"id":)" + std::to_string(field)
           + R"(,"value":)" + value + "}}}";
}

// Tests compare this with the whole frame, so key order and the lack of spaces count. An empty
// files text gives "value":[], the answer for a folder with nothing to list.
std::string published(int browser, std::string const& directory, std::string const& files)
{
    return R"({"id":65964,"value":{"id":)" + std::to_string(browser)
           + R"(,"value":{"current_directory":{"id":42,"value":")" + directory + R"("},"files":{"id":76,"value":[)"
           + files + "]}}}}";
}

// Folder paths are expected with a closing slash and file paths without one, as in "/Pop/" and
// "/a.STY"; the caller supplies it.
std::string entry(bool folder, std::string const& path)
{
    return std::string(R"({"is_directory":)") + (folder ? "true" : "false") + R"(,"relative_path":")" + path + "\"}";
}

constexpr int kStyles = 18975, kLyrics = 23599;

class VapiBrowsersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        base = juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("vapi-browsers", "");
        model.m_root = base.getChildFile("work");
        model.m_bundle = base.getChildFile("bundle");
        styles = model.folderOf(model.m_root, vapi::kind::style);
        lyrics = model.folderOf(model.m_root, vapi::kind::lyrics);
        ASSERT_TRUE(styles.getChildFile("Pop").createDirectory());
        // The upper-case extension has to be accepted as a style, while b.txt beside it has to be
        // left out.
        ASSERT_TRUE(styles.getChildFile("a.STY").replaceWithText("MThd"));
        ASSERT_TRUE(styles.getChildFile("b.txt").replaceWithText("notes"));
        ASSERT_TRUE(styles.getChildFile("Pop/c.mid").replaceWithText("MThd"));
        ASSERT_TRUE(lyrics.createDirectory());
        ASSERT_TRUE(lyrics.getChildFile("song.txt").replaceWithText("la"));
        ASSERT_TRUE(lyrics.getChildFile("song.lrc").replaceWithText("la"));
        auto const outside = base.getChildFile("outside");
        ASSERT_TRUE(outside.createDirectory());
        ASSERT_TRUE(outside.getChildFile("x.sty").create());
        // Both links sit inside the styles folder and the second has a style's extension, so only
        // where they lead can keep them out of a listing. The call is made on the target and takes
        // the link's place as its argument.
        ASSERT_TRUE(outside.createSymbolicLink(styles.getChildFile("Out"), true));
        ASSERT_TRUE(outside.getChildFile("x.sty").createSymbolicLink(styles.getChildFile("Pop/out.sty"), true));
        // The folders must be complete before this, because the first frame already holds the
        // listing of each browser's root.
        server->adapt();
        ASSERT_TRUE(server->isRunning());
        ASSERT_EQ(client.connect(server->port()), 101);
        tree = nextText(client);
    }
    void TearDown() override
    {
        client.close();
        // The server goes before its folders do, so it cannot be listing them while they are
        // deleted.
        server.reset();
        base.deleteRecursively();
    }

    juce::File base, styles, lyrics;
    // Declared ahead of the server, which is built on it, so that it is destroyed after the
    // server.
    FakeVapiModel model;
    std::unique_ptr<vapi::server> server = std::make_unique<vapi::server>(model, 0);
    WsClient client;
    std::string tree;
};

TEST_F(VapiBrowsersTest, AListingGivesFoldersThenTheKindsFilesAndNothingOutside)
{
    // The order within each group is the file system's: compare as sets.
    auto const styleRoot =
        tree.substr(tree.find(R"("styles":)"), tree.find(R"("programs":)") - tree.find(R"("styles":)"));
    EXPECT_NE(styleRoot.find(R"("current_directory":{"id":42,"value":"/"})"), std::string::npos) << styleRoot;
    auto const pop = styleRoot.find(entry(true, "/Pop/")), sty = styleRoot.find(entry(false, "/a.STY"));
    ASSERT_NE(pop, std::string::npos) << styleRoot;
    ASSERT_NE(sty, std::string::npos) << styleRoot;
    EXPECT_LT(pop, sty) << "folders first";
    EXPECT_EQ(styleRoot.find("b.txt"), std::string::npos) << "not a style";
    EXPECT_EQ(styleRoot.find("/Out/"), std::string::npos) << "a link out of the folder is not listed";

    // The id belongs in the search text because the resources node has a "lyrics" key too, with id
    // 27890. The 400 characters are ample for two short entries and keep a failure message
    // readable.
    auto const lyricsRoot = tree.substr(tree.find(R"("lyrics":{"id":23599)"), 400);
    EXPECT_NE(lyricsRoot.find(entry(false, "/song.txt")), std::string::npos) << lyricsRoot;
    EXPECT_NE(lyricsRoot.find(entry(false, "/song.lrc")), std::string::npos) << lyricsRoot;

    // "/Pop/" and "/Pop" list the same entries; each shows its own text.
    for (auto const* folder : { "/Pop/", "/Pop" })
    {
        SCOPED_TRACE(folder);
        server->messageReceived(list(kStyles, std::string("\"") + folder + "\""));
        // Matching the whole frame also proves that the linked Pop/out.sty is missing from the
        // listing.
        EXPECT_EQ(nextText(client), published(kStyles, folder, entry(false, "/Pop/c.mid")));
    }
}

// The copies saves write beside their targets (juce::TemporaryFile's names, plain and
// hidden), here as writes cut short leave them, are never listed.
TEST_F(VapiBrowsersTest, WritersTemporaryFilesAreNotListed)
{
    auto const target = styles.getChildFile("Pop/c.mid");
    for (int const flags : { 0, (int) juce::TemporaryFile::useHiddenFile })
    {
        juce::File left;
        {
            // The object is used just for the name it picks. Its destructor deletes the file of
            // that name, so the leftover is written after this scope has closed; written inside,
            // it would be gone before the listing.
            juce::TemporaryFile temp(target, flags);
            left = temp.getFile();
        }
        ASSERT_TRUE(left.replaceWithText("MTh")) << left.getFileName();
    }
    server->messageReceived(list(kStyles, R"("/Pop")"));
    EXPECT_EQ(nextText(client), published(kStyles, "/Pop", entry(false, "/Pop/c.mid")));
}

TEST_F(VapiBrowsersTest, AMissingFolderIsPublishedEmptyAndAFolderOutsideIsRefused)
{
    // A missing folder is no error: its path is published with an empty list and nothing is
    // refused.
    server->messageReceived(list(kLyrics, R"("/Nowhere/")"));
    EXPECT_EQ(nextText(client), published(kLyrics, "/Nowhere/", ""));

    struct Case
    {
        std::string message;
        std::string line; // "" for none
    };
    // The first three paths leave the styles folder, by ".." or through the link, and are refused
    // by name. A value of the wrong type or a missing member gets its own line. A field other than
    // 42 and an unknown browser id are dropped in silence.
    Case const cases[] = {
        { list(kStyles, R"("/../")"), "API: Refused path /../" },
        { list(kStyles, R"("/../../Users/")"), "API: Refused path /../../Users/" },
        { list(kStyles, R"("/Out/")"), "API: Refused path /Out/" },
        { list(kStyles, "5"), "API: browser::current_directory IsString == false" },
        { list(kStyles, R"("/")", 76), "" },
        { list(12345, R"("/")"), "" },
        { R"({"id":65964,"value":{"value":{"id":42,"value":"/"}}})", R"(API: browsers requires "id" member)" },
        { R"({"id":65964,"value":{"id":18975,"value":{"id":42}}})", R"(API: browsers/value requires "value" member)" },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.message);
        LogCapture log;
        server->messageReceived(c.message);
        auto const records = log.records();
        // The streamed text is evaluated only when the expectation fails, so front() is never
        // called on an empty list.
        if (c.line.empty())
            EXPECT_TRUE(records.empty()) << records.front().text;
        else if (!records.empty())
            EXPECT_EQ(records[0].text, c.line);
        else
            ADD_FAILURE() << "no line";
        // Refused or dropped, no case may send a frame. A short wait is the only way to see that
        // nothing comes.
        EXPECT_FALSE(client.receive(60).has_value()) << "published";
    }
}

TEST_F(VapiBrowsersTest, ListingsStopAtTheirLimitAndRepeatedOnesDoNotGrowMemory)
{
    auto const many = lyrics.getChildFile("Many");
    ASSERT_TRUE(many.createDirectory());
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(many.getChildFile("verse " + juce::String(i) + ".txt").create());
    for (int i = 0; i < 8; ++i)
    {
        server->messageReceived(list(kLyrics, R"("/Many")"));
        auto const frame = nextText(client);
        // Calling rfind with position 0 tests for a prefix without searching the rest of a long
        // frame.
        ASSERT_EQ(frame.rfind(R"({"id":65964,"value":{"id":23599,)", 0), 0u) << frame.substr(0, 200);
    }
    // Eight listings of 1,000 entries hold about 4.5 MB if nothing is given back.
    EXPECT_LT(server->treeBytes(), 3u << 20);

    server->setListingLimit(5);
    LogCapture log;
    server->messageReceived(list(kLyrics, R"("/Many")"));
    auto const frame = nextText(client);
    size_t entries = 0;
    // Each entry has the key "relative_path" once, so counting the key counts the entries.
    for (auto at = frame.find("relative_path"); at != std::string::npos; at = frame.find("relative_path", at + 1))
        ++entries;
    EXPECT_EQ(entries, 5u);
    ASSERT_EQ(log.records().size(), 1u);
    EXPECT_EQ(log.records()[0].text, "API: Listing of /Many stopped at 5 entries");
}
} // namespace browsers_test
} // namespace
