// Downloads from a catalogue against Python's stock file server on 127.0.0.1: hostile
// names and protocols, size limits, and what stays on disk afterwards.
#include "../../settings/SettingsFixture.h"
#include "support/LogCapture.h"
#include "support/MessageLoop.h"
#include "support/ZipBytes.h"
#include "support/net/HttpServer.h"
#include "support/net/StaticFileServer.h"
#include "kormi/Strings.h"
#include "vantelo/resources/Folders.h"
#include "vantelo/settings/FreeKeys.h"
#include "vantelo/ui/progress/DownloadManager.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <optional>

namespace vantelo::testing
{
namespace
{
namespace download_safety_test
{
using testing_support::LogCapture;
using testing_support::StaticFileServer;
using ui::DownloadManager;
using Descr = DownloadManager::Descr;

// Digest of the five bytes "hello" that SetUp serves; the catalogue entries carry it so that the
// good one passes the check of its content.
constexpr char const* kHelloMd5 = "5d41402abc4b2a76b9719d911017c592";

// Keeps the result code of one download. The optional stays empty until downloadFinished is
// called, which tells a download still running from one that ended with code 0.
class DownloadSafetyRow : public DownloadManager::IRow
{
public:
    void showStatus(juce::String const&) override {}
    void downloadFinished(kormi::curl::Request::Response const& response) override { result = response.result; }
    std::optional<int> result;
};

// Searches the lines logged at error level for a plain substring; the same text logged at another
// level does not count.
bool logged(LogCapture const& log, std::string const& part)
{
    for (auto const& text : log.texts(spdlog::level::err))
        if (text.find(part) != std::string::npos)
            return true;
    return false;
}

class DownloadSafetyTest : public SettingsFixture
{
protected:
    void SetUp() override
    {
        // The base set-up runs first, because setFree below writes through the manager() that the
        // base provides.
        SettingsFixture::SetUp();
        m_served.getChildFile("downloads").createDirectory();
        m_served.getChildFile("hello").replaceWithText("hello");
        m_served.getChildFile("secret.txt").replaceWithText("secret");
        m_server = std::make_unique<StaticFileServer>(m_served);
        ASSERT_TRUE(m_server->ok()) << "python3 -m http.server did not start";
        // The endpoint is a plain http address, and that is what permits http downloads in these
        // tests: downloadProtocols grants http only under an http endpoint.
        setFree(Settings::FreeKey::download_endpoint, m_server->url());
    }

    // Writes the raw property by its key, as text. That lets a test store values a typed setting
    // would not take, such as "junk" for a byte limit.
    void setFree(char const* key, juce::String const& value) { manager().getProperties().setValue(key, value); }

    // Puts the catalogue at the path below the endpoint from which getDescriptions reads it. The
    // file server answers from disk, so this works after SetUp has started the server.
    void serveCatalogue(juce::String const& json)
    {
        m_served.getChildFile("downloads/manager_v5").replaceWithText(json);
    }

    /** Starts the download and waits for its completion; the result code. */
    static int download(Descr& d)
    {
        // The row is handed over by reference and lives on this stack frame, hence the wait for
        // its result before returning.
        DownloadSafetyRow row;
        DownloadManager::startDownload(row, d);
        EXPECT_TRUE(testing_support::pumpUntil([&] { return row.result.has_value(); }, 5000));
        // -1000 stands for "no completion within 5 s". No case expects it, so a timeout fails the
        // comparison in the caller instead of reading an empty optional.
        return row.result.value_or(-1000);
    }

    // Builds a description by hand, without the catalogue and its name check, and without a
    // digest. The path is relative to the fixture's server, so a test with a server of its own has
    // to fill in a Descr itself.
    Descr item(juce::String const& path, juce::String const& name)
    {
        Descr d(Descr::Application);
        d.m_download = juce::URL(m_server->url(path));
        d.m_downloadFile = DownloadManager::downloadsFolder().getChildFile(name);
        return d;
    }

    /** The names of the files in the downloads folder, sorted. */
    static juce::StringArray downloaded()
    {
        juce::StringArray names;
        // Recursive and including folders, so a leftover temporary file or an unexpected subfolder
        // shows up in the comparison as well.
        for (auto const& f :
             DownloadManager::downloadsFolder().findChildFiles(juce::File::findFilesAndDirectories, true, "*"))
            names.add(f.getRelativePathFrom(DownloadManager::downloadsFolder()));
        // The order in which a folder is listed is not fixed, so the names are sorted
        // (case-sensitively) before a test compares them.
        names.sort(false);
        return names;
    }

    // Initialised from m_home, which exists by then because base members are constructed first.
    // Being declared before m_server, it is also destroyed after it.
    juce::File m_served = m_home.folder().getChildFile("served");
    std::unique_ptr<StaticFileServer> m_server;
};

// Two barriers are tested in one catalogue. A bad name is refused when the catalogue is read and
// leaves the description with an empty file; a bad protocol is refused when the download starts.
// Refused entries stay in the list, so the indices below match the order of the entries.
TEST_F(DownloadSafetyTest, HostileNamesAndProtocolsOfTheCatalogueAreRefused)
{
    // An absolute path inside the test's home, so the last check can look for a file there.
    auto const absolute = m_home.folder().getChildFile("elsewhere/x").getFullPathName();
    auto const hello = m_server->url("/hello");
    // Joins the JSON without escaping, so the arguments must hold no quotes or backslashes.
    auto entry = [](juce::String const& title, juce::String const& url, juce::String const& name) {
        return "{\"type\":0,\"title\":\"" + title + "\",\"url_download\":\"" + url + "\",\"file_download_name\":\""
               + name + "\",\"md5\":\"" + kHelloMd5 + "\"}";
    };
    // Each bad entry has a single defect: the first three have a working address and the right
    // digest, so only the name can stop them, while the fourth has an ordinary name and fails by
    // its protocol alone.
    serveCatalogue("[" + entry("tilde", hello, "~x") + "," + entry("dots", hello, "../x") + ","
                   + entry("absolute", hello, absolute) + ","
                   + entry("file", "file://" + m_served.getChildFile("secret.txt").getFullPathName(), "secret.txt")
                   + "," + entry("good", hello, "hello.bin") + "]");

    // Started before the catalogue is read, so it covers messages from the reading as well as from
    // the downloads.
    LogCapture log;
    auto list = DownloadManager::getDescriptions(DownloadManager::kModeUser);
    // An assertion rather than an expectation, because the loop below dereferences list entries 0
    // to 4.
    ASSERT_EQ(list.size(), 5);

    struct Case
    {
        int index;
        char const* name;
        int result;
    };
    for (auto const& c :
         { Case { 0, "~x", kormi::curl::Request::kRefusedName }, Case { 1, "../x", kormi::curl::Request::kRefusedName },
           Case { 2, "absolute", kormi::curl::Request::kRefusedName },
           Case { 3, "file://", CURLE_UNSUPPORTED_PROTOCOL }, Case { 4, "hello.bin", 0 } })
    {
        auto& d = *list[c.index];
        EXPECT_EQ(d.m_downloadFile == juce::File(), c.result == kormi::curl::Request::kRefusedName) << c.name;
        EXPECT_EQ(download(d), c.result) << c.name;
    }
    EXPECT_TRUE(logged(log, "\"~x\" is refused")) << "the catalogue's refusals are logged";
    EXPECT_TRUE(logged(log, "\"../x\" is refused"));
    EXPECT_TRUE(logged(log, "file://"));

    EXPECT_EQ(downloaded(), juce::StringArray({ "hello.bin" })) << "nothing but the good download was written";
    // Places where the refused names could have ended up. The path to "~x" is joined as a string
    // because getChildFile takes a leading tilde for the start of an absolute path.
    for (auto const& escaped : { juce::File(juce::File::getCurrentWorkingDirectory().getFullPathName() + "/~x"),
                                 m_home.folder().getChildFile("x"), m_home.folder().getChildFile(".config/x"),
                                 m_home.folder().getChildFile("elsewhere/x") })
        EXPECT_FALSE(escaped.exists()) << escaped.getFullPathName();
    EXPECT_EQ(list[4]->m_downloadFile.loadFileAsString(), "hello");
}

TEST_F(DownloadSafetyTest, DownloadPastItsLimitStopsWithALogLineAndLeavesNoFile)
{
    // 20000 repeats of ten characters make 200000 bytes: twice the first limit and exactly the
    // second, which shows that a file as large as the limit is accepted.
    m_served.getChildFile("big.bin").replaceWithText(juce::String::repeatedString("0123456789", 20000));
    struct Case
    {
        char const* limit;
        int result;
        bool fileStays;
    };
    for (auto const& c : { Case { "100000", CURLE_FILESIZE_EXCEEDED, false }, Case { "200000", 0, true },
                           Case { "junk", 0, true } /* an unusable value gives the default */ })
    {
        setFree(Settings::FreeKey::download_max_file_bytes, c.limit);
        auto d = item("/big.bin", "big.bin");
        // A fresh capture for each limit, so the refusal logged in the first case cannot be found
        // in the later ones.
        LogCapture log;
        EXPECT_EQ(download(d), c.result) << c.limit;
        EXPECT_EQ(d.m_downloadFile.existsAsFile(), c.fileStays) << c.limit;
        // The temporary name must be gone after success and after failure alike.
        EXPECT_FALSE(d.m_downloadFile.getSiblingFile("big.bin.part").exists()) << c.limit;
        // An equality covers both directions: the line has to appear when the file is refused and
        // has to be absent when it stays.
        EXPECT_EQ(logged(log, "larger than the limit of 100000 bytes"), !c.fileStays) << c.limit;
        // Clears the target, so that the next case's existsAsFile answers for its own download.
        d.m_downloadFile.deleteFile();
    }
}

TEST_F(DownloadSafetyTest, ADownloadWithoutALengthIsStoppedWhereItPassesTheLimit)
{
    // The reply names no length: nothing refuses it up front, the bytes as they come do.
    std::string const body(200000, 'x');
    // The handler refers to body, which is declared before the server and so outlives it. Twenty
    // pieces for 200000 bytes are 10000 each on average, so a limit of 100000 is passed about
    // halfway through the reply.
    testing_support::HttpServer server([&](testing_support::HttpServer::Request const&) {
        testing_support::HttpServer::Reply reply;
        reply.body = body;
        reply.contentType = "application/octet-stream";
        reply.withLength = false;
        reply.pieces = 20;
        return reply;
    });
    // Replaces the fixture's endpoint with this server, again over http, so that its http address
    // is accepted.
    setFree(Settings::FreeKey::download_endpoint, server.url());
    struct Case
    {
        char const* limit;
        int result;
        bool fileStays;
    };
    for (auto const& c : { Case { "100000", CURLE_FILESIZE_EXCEEDED, false }, Case { "200000", 0, true } })
    {
        setFree(Settings::FreeKey::download_max_file_bytes, c.limit);
        // Filled in by hand, because item() would point the address at the fixture's file server.
        Descr d(Descr::Application);
        d.m_download = juce::URL(server.url("/stream.bin"));
        d.m_downloadFile = DownloadManager::downloadsFolder().getChildFile("stream.bin");
        LogCapture log;
        EXPECT_EQ(download(d), c.result) << c.limit;
        EXPECT_EQ(d.m_downloadFile.existsAsFile(), c.fileStays) << c.limit;
        EXPECT_FALSE(d.m_downloadFile.getSiblingFile("stream.bin.part").exists()) << c.limit;
        EXPECT_EQ(logged(log, "larger than the limit of 100000 bytes"), !c.fileStays) << c.limit;
        if (c.fileStays)
        {
            // Without a length in the reply a cut-off body could pass for a complete one, so the
            // size is compared with all 200000 bytes.
            EXPECT_EQ(d.m_downloadFile.getSize(), (juce::int64) body.size());
        }
        d.m_downloadFile.deleteFile();
    }
    // Each case deleted its own file, so whatever is listed here would be a stray.
    EXPECT_EQ(downloaded(), juce::StringArray()) << "nothing else was written";
}

// downloadProtocols gives the protocols a download may use, as a comma-separated list. The
// address's own scheme matters as well as the endpoint's: an https address stays with https even
// under an http endpoint, and "HTTPS" counts as https.
TEST_F(DownloadSafetyTest, HttpOnlyFromACatalogueReadOverHttp)
{
    struct Case
    {
        char const* endpoint;
        char const* address;
        char const* protocols;
    };
    for (auto const& c : { Case { "https://content.example", "https://content.example/a.zip", "https" },
                           Case { "https://content.example", "HTTPS://content.example/a.zip", "https" },
                           Case { "https://content.example", "http://content.example/a.zip", "" },
                           Case { "http://127.0.0.1:8000", "http://127.0.0.1:8000/a.zip", "http,https" },
                           Case { "http://127.0.0.1:8000", "https://content.example/a.zip", "https" },
                           Case { "http://127.0.0.1:8000", "file:///etc/hostname", "" },
                           Case { "http://127.0.0.1:8000", "ftp://content.example/a.zip", "" },
                           Case { "", "http://content.example/a.zip", "" } })
    {
        // Has to precede the call: downloadProtocols receives the address alone and takes the
        // endpoint from the settings.
        setFree(Settings::FreeKey::download_endpoint, c.endpoint);
        EXPECT_EQ(DownloadManager::downloadProtocols(juce::URL(c.address)), c.protocols)
            << c.endpoint << " " << c.address;
    }

    // Under an https catalogue the local server's plain http download is never made.
    setFree(Settings::FreeKey::download_endpoint, "https://content.example");
    // The file exists and the server is running, so a failure here comes from the protocol rule
    // and not from the connection.
    auto d = item("/hello", "hello.bin");
    LogCapture log;
    EXPECT_EQ(download(d), CURLE_UNSUPPORTED_PROTOCOL);
    EXPECT_FALSE(d.m_downloadFile.exists());
    EXPECT_TRUE(logged(log, "refused"));
}

TEST_F(DownloadSafetyTest, CatalogueLargerThanItsLimitGivesAnEmptyList)
{
    // Fifty objects of 13 characters each, at least 650 bytes with the commas still to add: above
    // the limit of 100 set first, below the 100000 set at the end. The objects contain no blanks,
    // so splitting at whitespace keeps them whole.
    serveCatalogue("["
                   + juce::StringArray::fromTokens(juce::String::repeatedString("{\"title\":\"t\"} ", 50), false)
                         .joinIntoString(",")
                   + "]");
    setFree(Settings::FreeKey::download_max_catalogue_bytes, "100");
    juce::StringArray shown;
    // The sink is static and refers to the local shown, so it is taken out again below, before
    // this test ends.
    DownloadManager::setMessageSink([&](juce::String const&, juce::String const& text, int, int) { shown.add(text); });
    LogCapture log;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(DownloadManager::getDescriptions(DownloadManager::kModeUser).size(), 0);
    ::testing::internal::GetCapturedStderr();
    DownloadManager::setMessageSink(nullptr);
    EXPECT_TRUE(logged(log, "larger than the limit of 100 bytes"));
    ASSERT_EQ(shown.size(), 1);
    // Compares the beginning alone; the reason that follows in parentheses is left open.
    EXPECT_TRUE(shown[0].startsWith("Failed to query kormion server.\n(")) << shown[0];

    // The same catalogue under a larger limit lists all 50 entries, so the size was the sole cause
    // of the empty list.
    setFree(Settings::FreeKey::download_max_catalogue_bytes, "100000");
    EXPECT_EQ(DownloadManager::getDescriptions(DownloadManager::kModeUser).size(), 50);
}

// The limit holds for each entry by itself: the small file is unpacked and kept, the big one is
// skipped, and the call still reports failure.
TEST_F(DownloadSafetyTest, ArchiveEntryPastItsLimitIsNotUnpacked)
{
    auto const styles = m_home.folder().getChildFile("styles");
    manager().setValue(Settings::Id::styles_directory, styles.getFullPathName());
    auto const archive = m_home.folder().getChildFile("styles.zip");
    {
        // The block ends before unpackStyles is called, so the output stream has been flushed and
        // closed by the time the archive is read.
        juce::ZipFile::Builder builder;
        auto add = [&](char const* name, std::string const& data) {
            // The stream copies the data (its last argument), since the strings are temporaries
            // and the builder reads its streams later, in writeToStream. The builder owns the
            // stream. At level 9 the 5000 equal bytes shrink far below 1000, so the limit has to
            // be applied to the unpacked size.
            builder.addEntry(new juce::MemoryInputStream(data.data(), data.size(), true), 9, name,
                             juce::Time::getCurrentTime());
        };
        add("styles/small.sty", std::string(1000, 's'));
        add("styles/big.sty", std::string(5000, 'b'));
        juce::FileOutputStream out(archive);
        ASSERT_TRUE(builder.writeToStream(out, nullptr));
    }

    std::atomic<double> progress { 0.0 };
    LogCapture log;
    // small.sty has exactly 1000 bytes and passes; big.sty has 5000 and does not.
    EXPECT_FALSE(DownloadManager::unpackStyles(archive, progress, 1000));
    EXPECT_EQ(styles.getChildFile("small.sty").getSize(), 1000);
    EXPECT_EQ(styles.findChildFiles(juce::File::findFiles, true, "*").size(), 1) << "no partial big.sty, no temporary";
    EXPECT_TRUE(logged(log, "styles/big.sty"));
    // Progress runs to the end even when an entry is refused.
    EXPECT_DOUBLE_EQ(progress.load(), 1.0);
}
TEST_F(DownloadSafetyTest, ArchiveEntryNamesThatAreNotUtf8AreRefusedAndTheRestUnpacked)
{
    auto const styles = m_home.folder().getChildFile("styles");
    manager().setValue(Settings::Id::styles_directory, styles.getFullPathName());
    // Two well-formed names, one with accents: the bytes C3 A9 are one é in UTF-8. It shows that
    // the check refuses broken bytes and not whatever lies outside ASCII.
    std::vector<testing_support::ZipEntryBytes> entries { { "styles/good.sty", "good" },
                                                          { "styles/\xC3\xA9t\xC3\xA9.sty", "summer" } };
    // Each malformed name is tried at the top of the archive, as a file under styles/, and as a
    // folder, which the trailing slash marks.
    for (auto const& bad : testing_support::malformedNameBytes())
    {
        entries.push_back({ bad, "bad" });
        entries.push_back({ "styles/" + bad, "bad" });
        entries.push_back({ "styles/" + bad + "/", "" });
    }
    auto const archive = m_home.folder().getChildFile("styles.zip");
    // Built by zipBytes from raw byte names; juce's own builder takes names as juce::String.
    auto const bytes = testing_support::zipBytes(entries);
    ASSERT_TRUE(archive.replaceWithData(bytes.getData(), bytes.getSize()));

    std::atomic<double> progress { 0.0 };
    LogCapture log;
    EXPECT_FALSE(DownloadManager::unpackStyles(archive, progress, 1000)) << "not every entry was unpacked";
    EXPECT_TRUE(logged(log, "its name is not UTF-8"));
    // The log must stay valid UTF-8 itself, so a refused name may not be copied into it byte for
    // byte.
    for (auto const& text : log.texts(spdlog::level::err))
        EXPECT_TRUE(kormi::isValidUTF8(text.data(), text.size())) << text;
    juce::StringArray names;
    // Lists folders too, so a folder made from a malformed name would be noticed.
    for (auto const& f : styles.findChildFiles(juce::File::findFilesAndDirectories, true, "*"))
        names.add(f.getRelativePathFrom(styles));
    names.sort(false);
    juce::StringArray const expected { juce::String("good.sty"), juce::String::fromUTF8("\xC3\xA9t\xC3\xA9.sty") };
    EXPECT_EQ(names, expected);
    EXPECT_DOUBLE_EQ(progress.load(), 1.0);

    // The next archive, well formed, unpacks in full.
    auto const next = testing_support::zipBytes({ { "styles/next.sty", "next" } });
    ASSERT_TRUE(archive.replaceWithData(next.getData(), next.getSize()));
    // The same call now returns true: refusals in the previous archive leave nothing behind that
    // affects the next.
    EXPECT_TRUE(DownloadManager::unpackStyles(archive, progress, 1000));
    EXPECT_EQ(styles.getChildFile("next.sty").loadFileAsString(), "next");
}
} // namespace download_safety_test
} // namespace
} // namespace vantelo::testing
