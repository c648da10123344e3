/*
 * Feeds DownloadManager canned catalogue replies from a local HTTP server and checks the parsed
 * entries, the request that was sent and the messages raised. The fixture's serve() starts a
 * server and points the endpoint setting at it, after which getDescriptions queries it and returns
 * the list. Messages go to a sink that stores them in m_shown, so no box opens. The last test
 * needs no server: it puts files on disk and asks whether content is missing.
 */
#include "../../settings/SettingsFixture.h"
#include "kormi/ui/uidef.h"
#include "support/net/HttpServer.h"
#include "vantelo/resources/Folders.h"
#include "vantelo/resources/Resource.h"
#include "vantelo/settings/FreeKeys.h"
#include "vantelo/ui/progress/DownloadManager.h"

#include <gtest/gtest.h>

#include <atomic>

namespace vantelo::testing
{
namespace
{
using testing_support::HttpServer;
using ui::DownloadManager;
using Descr = DownloadManager::Descr;

// One message as the sink received it, with the size requested for its box.
struct Shown
{
    juce::String title, text;
    int width, height;
};

class CatalogueTest : public SettingsFixture
{
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        DownloadManager::setMessageSink([this](juce::String const& title, juce::String const& text, int w, int h) {
            m_shown.push_back({ title, text, w, h });
        });
    }

    // The sink captures the fixture, so it is removed while the fixture still exists; a message
    // arriving later would otherwise write into a destroyed m_shown.
    void TearDown() override
    {
        DownloadManager::setMessageSink(nullptr);
        SettingsFixture::TearDown();
    }

    // Gives the same reply to every request. The handler copies its values, so it doesn't depend
    // on this call's arguments. A second call replaces the earlier server, and the endpoint is set
    // again because the new server has its own address.
    void serve(int status, std::string body, juce::String contentType = "application/json")
    {
        m_server = std::make_unique<HttpServer>([=](HttpServer::Request const&) {
            return HttpServer::Reply { status, body, contentType };
        });
        manager().getProperties().setValue(Settings::FreeKey::download_endpoint, m_server->url());
    }

    // Null until serve() is called; it also keeps the requests received, which the tests read
    // back.
    std::unique_ptr<HttpServer> m_server;
    std::vector<Shown> m_shown;
};

TEST_F(CatalogueTest, MissingContentListPutsTheHeaderInPlaceOfTheFirstElement)
{
    serve(200, R"j([{"type":0,"title":"dropped"},
        {"type":"2","title":"Styles \u00c4\u20ac","version":"2.0","url_download":"https://h/files%2Fstyles.zip?x=1","md5":7},
        {"type":3,"version":"2.0.1.7.9","file_download_name":"../x"},
        {"version":""},
        5])j");
    auto const list = DownloadManager::getDescriptions(DownloadManager::kModeMissingContent);

    // Five elements stay five entries: the header takes the place of the "dropped" element and
    // isn't added in front of it.
    ASSERT_EQ(list.size(), 5);
    EXPECT_EQ(list[0]->m_type, Descr::Header);
    EXPECT_EQ(list[0]->m_title, "VANTELO RESOURCES");
    EXPECT_EQ(list[0]->m_modeFlags, 2u);
    EXPECT_EQ(list[0]->m_download.toString(true), DownloadManager::downloadAllMarker().toString(true));

    auto const downloads = DownloadManager::downloadsFolder();
    // The type arrives as the string "2" and the md5 as the number 7; both are converted to what
    // the entry holds.
    EXPECT_EQ(list[1]->m_type, Descr::FactoryStyles);
    EXPECT_EQ(list[1]->m_title, juce::String(juce::CharPointer_UTF8("Styles \xC3\x84\xE2\x82\xAC")));
    EXPECT_EQ(list[1]->m_md5, "7");
    // Versions have four parts. "2.0" is filled up with zeros, while "2.0.1.7.9" below loses its
    // fifth part.
    EXPECT_EQ(list[1]->m_remoteVersion, (kormi::version { 2, 0, 0, 0 }));
    // The %2F is decoded to a slash and only what follows the last slash becomes the file name, so
    // "files%2Fstyles.zip?x=1" gives "styles.zip?x=1", query included.
    EXPECT_EQ(list[1]->m_downloadFile, downloads.getChildFile("styles.zip?x=1"));
    EXPECT_EQ(list[1]->m_rowColour, 0xFF283D57u);
    EXPECT_EQ(list[2]->m_remoteVersion, (kormi::version { 2, 0, 1, 7 }));
    EXPECT_EQ(list[2]->m_downloadFile, juce::File()) << "a name that would leave the downloads folder is refused";
    EXPECT_EQ(list[2]->m_rowColour, kormi::ui::Constants::Color::BACKGROUND_TAB.getARGB());
    EXPECT_TRUE(list[3]->m_remoteVersion.isNone());
    EXPECT_EQ(list[3]->m_type, Descr::Application);
    EXPECT_EQ(list[4]->m_type, Descr::Application) << "an element that is no object takes every default";
    EXPECT_TRUE(m_shown.empty());

    auto const requests = m_server->requests();
    // Building the whole list takes a single request.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/downloads/manager_v5?os=1");
    EXPECT_EQ(requests[0].headers["authorization"], "Basic " + juce::Base64::toBase64("mobe:trix"));
    EXPECT_EQ(requests[0].headers["user-agent"], "Vantelo/5.1.7");
}

TEST_F(CatalogueTest, ApplicationEntryUpToDateOrUpdate)
{
    // The program counts as version 5.1.7, so the first entry is equal and the second newer. The
    // equal one has its info and website texts replaced, while the newer one keeps the info from
    // the catalogue.
    serve(200,
          R"j([{"version":"5.1.7","info":"i","str_website":"w"},{"version":"5.1.8","info":"i","str_website":"w"}])j");
    auto const list = DownloadManager::getDescriptions(DownloadManager::kModeUpdateCheck);
    // This mode puts no header in the list, so index 0 is the first catalogue entry.
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0]->m_info, "You are using the most recent version of the software.");
    EXPECT_EQ(list[0]->m_websiteText, "See versions history");
    EXPECT_EQ(list[0]->m_modeFlags, 1u);
    EXPECT_EQ(list[1]->m_info, "i");
    EXPECT_FALSE(list[1]->isUpToDate());
}

TEST_F(CatalogueTest, ErrorPagesAndFailures)
{
    // A body that isn't JSON gives an empty list and no message, even on the message thread.
    serve(500, "<html>oops</html>", "text/html");
    EXPECT_TRUE(DownloadManager::getDescriptions(0).isEmpty());
    serve(404, "[{}]");
    EXPECT_EQ(DownloadManager::getDescriptions(0).size(), 1) << "the status is not judged, only the body";
    EXPECT_TRUE(m_shown.empty());

    // A refused connection and an empty endpoint fail; only the message thread shows it.
    int port;
    {
        // The server exists only to obtain a free port. Once it is destroyed nothing listens
        // there, and a connection is refused at once instead of timing out.
        HttpServer gone([](HttpServer::Request const&) { return HttpServer::Reply {}; });
        port = gone.port();
    }
    for (auto const& endpoint : { "http://127.0.0.1:" + juce::String(port), juce::String() })
    {
        // Emptied in each round, so the count of one below belongs to this endpoint alone.
        m_shown.clear();
        manager().getProperties().setValue(Settings::FreeKey::download_endpoint, endpoint);
        // A list size is never negative, so -1 means the worker hasn't finished. The worker writes
        // through a reference to this local, so the loop must not go on before the value has
        // changed.
        std::atomic<int> offThread { -1 };
        juce::Thread::launch([&] { offThread = DownloadManager::getDescriptions(0).size(); });
        while (offThread < 0)
            juce::Thread::sleep(5);
        EXPECT_EQ(offThread.load(), 0);
        EXPECT_TRUE(m_shown.empty()) << "a message box from a worker thread";

        // The same failing query, now from the message thread, raises exactly one message.
        EXPECT_TRUE(DownloadManager::getDescriptions(DownloadManager::kModeMissingContent).isEmpty());
        ASSERT_EQ(m_shown.size(), 1u) << endpoint;
        if (endpoint.isEmpty())
        {
            // Nothing went wrong on a network: the user is told plainly that no catalogue is set.
            EXPECT_EQ(m_shown[0].title, DownloadManager::NO_CATALOGUE_TITLE);
            EXPECT_TRUE(m_shown[0].text.startsWith("No content catalogue is set")) << m_shown[0].text;
            EXPECT_FALSE(m_shown[0].text.contains("kormion"));
            continue;
        }
        EXPECT_EQ(m_shown[0].title, "Query Failed");
        EXPECT_TRUE(m_shown[0].text.startsWith("Failed to query kormion server.\n(")) << m_shown[0].text;
        EXPECT_TRUE(m_shown[0].text.contains("Vantelo requires additional content"));
        EXPECT_EQ(m_shown[0].width, 550);
    }
}

TEST_F(CatalogueTest, MissingContentLooksAtLibraryStylesAndSoundFont)
{
    auto const library =
        ui::getOmbrixWorkingDirectory().getChildFile("Library/(0) Polvane Audio/(0) Factory/version.txt");
    auto const styles = Resource::workingDirectory(Resource::Style).getChildFile("factory/version.txt");
    auto const soundFont = getAppUserDirectory().getChildFile("soundfonts/FluidR3 GM.sf2");
    // The first three flags say which files exist, check is the value of the setting, and missing
    // is the expected answer.
    struct Case
    {
        bool library, styles, soundFont, check, missing;
    };
    // The build makes the sampler's library for every platform: the start waits for it.
    bool const libraryRequired = DownloadManager::isRequired(Descr::SamplerLibrary);
    EXPECT_TRUE(libraryRequired);
    EXPECT_TRUE(DownloadManager::isRequired(Descr::FactoryStyles));
    EXPECT_TRUE(DownloadManager::isRequired(Descr::SoundFont));
    // With the check on, one absent required item is enough to count as missing. In the last case
    // all three are absent, yet the answer is false because the check is off.
    for (auto const& c : { Case { true, true, true, true, false }, Case { false, true, true, true, libraryRequired },
                           Case { false, false, true, true, true }, Case { false, true, false, true, true },
                           Case { true, false, true, true, true }, Case { true, true, false, true, true },
                           Case { false, false, false, false, false } })
    {
        for (auto const& [file, present, text] :
             { std::tuple { library, c.library, "1.2" }, std::tuple { styles, c.styles, "3.0.1" },
               std::tuple { soundFont, c.soundFont, "sf" } })
        {
            // Deleting first keeps a file written for an earlier case from counting in this one.
            file.deleteFile();
            if (present)
            {
                file.getParentDirectory().createDirectory();
                file.replaceWithText(text);
            }
        }
        manager().getProperties().setValue(Settings::FreeKey::check_missing_content, c.check);
        EXPECT_EQ(DownloadManager::missingContent(true), c.missing) << c.library << c.styles << c.soundFont << c.check;
    }
    styles.getParentDirectory().createDirectory();
    styles.replaceWithText("3.0.1");
    EXPECT_EQ(Descr(Descr::FactoryStyles).m_localVersion, (kormi::version { 3, 0, 1, 0 }));
    EXPECT_EQ(Descr(Descr::Application).m_localVersion, (kormi::version { 5, 1, 7, 0 }));
}
} // namespace
} // namespace vantelo::testing
