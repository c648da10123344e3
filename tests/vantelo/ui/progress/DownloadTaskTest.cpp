/*
 * Runs whole downloads against a small HTTP server in the test program and checks what follows the
 * transfer: the digest check, the installation by type of item, the recorded versions and the
 * clean-up. A test fills in a description with item(), starts it with download() and pumps the
 * message loop until the row has its result. The server's handler reads the archives from the
 * fixture when a request comes, so a test has to build its archive before it starts the download.
 * The result code speaks for the transfer; whether an installation worked is read from the
 * versions and the files.
 */
#include "../../resources/ResourceFixture.h"
#include "support/MessageLoop.h"
#include "support/net/HttpServer.h"
#include "vantelo/resources/Folders.h"
#include "vantelo/resources/Resource.h"
#include "vantelo/settings/FreeKeys.h"
#include "vantelo/plugins/PluginsManager.h"
#include "vantelo/ui/progress/DownloadManager.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <optional>

namespace vantelo::testing
{
namespace
{
using testing_support::HttpServer;
using ui::DownloadManager;
using Descr = DownloadManager::Descr;

// Collects the status texts in order and the result code. The result stays empty until the
// completion is delivered, which is what download() waits for.
class TestRow : public DownloadManager::IRow
{
public:
    void showStatus(juce::String const& text) override { statuses.add(text); }
    void downloadFinished(kormi::curl::Request::Response const& response) override { result = response.result; }

    juce::StringArray statuses;
    std::optional<int> result;
};

// Digest of "hello" in lower case; the table below also tries it in upper case.
constexpr char const* kDownloadTaskHelloMd5 = "5d41402abc4b2a76b9719d911017c592";

class DownloadTaskTest : public SettingsFixture
{
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        // Captures this and not the archives' contents: m_zip and m_library are still empty here
        // and are read when their path is requested.
        m_server = std::make_unique<HttpServer>([this](HttpServer::Request const& r) {
            HttpServer::Reply reply;
            reply.contentType = "application/octet-stream";
            // The /slow reply comes in 20 pieces with pauses of 50 ms, about a second in all. That
            // leaves time to cancel it in mid-transfer and still ends well within the 3 s that
            // download() waits.
            if (r.path == "/hello")
                reply.body = "hello";
            else if (r.path == "/styles.zip")
                reply.body = m_zip;
            else if (r.path == "/library.zip")
                reply.body = m_library;
            else if (r.path == "/slow")
                reply.body = std::string(20000, 'x'), reply.pieces = 20, reply.pauseMs = 50;
            else
                reply.status = 404;
            return reply;
        });
        // Plain http is accepted from a catalogue read over http.
        manager().getProperties().setValue(Settings::FreeKey::download_endpoint, m_server->url());
    }

    /** Downloads and waits for the completion; the result code. */
    int download(Descr& d, TestRow& row, bool cancel = false)
    {
        DownloadManager::startDownload(row, d);
        // The flag has to be set as soon as startDownload returns, before the message loop has
        // run.
        EXPECT_TRUE(row.m_downloading);
        if (cancel)
            row.m_cancelRequested = true;
        // Completion arrives through the message loop, so the loop has to be pumped here; merely
        // sleeping would never deliver it.
        EXPECT_TRUE(testing_support::pumpUntil([&] { return row.result.has_value(); }, 3000));
        EXPECT_FALSE(row.m_downloading);
        // A timeout becomes -1000, a code no case expects.
        return row.result.value_or(-1000);
    }

    Descr item(Descr::Type type, juce::String const& path, juce::String const& name, juce::String const& md5 = {})
    {
        Descr d(type);
        d.m_download = juce::URL(m_server->url(path));
        d.m_downloadFile = DownloadManager::downloadsFolder().getChildFile(name);
        d.m_md5 = md5;
        d.m_remoteVersion = { 2, 1, 0, 0 };
        return d;
    }

    std::unique_ptr<HttpServer> m_server;
    std::string m_zip;
    std::string m_library;
};

// The file stays only when the transfer succeeds and the digest does not contradict it. The digest
// is compared case-sensitively: the right one in upper case gives the same code 51 as a wrong one.
TEST_F(DownloadTaskTest, OutcomesAndTheDownloadedFile)
{
    struct Case
    {
        char const* name;
        char const* path;
        juce::String md5;
        bool cancel;
        int result;
        bool fileStays;
    };
    for (auto const& c :
         { Case { "equal", "/hello", kDownloadTaskHelloMd5, false, 0, true },
           Case { "none", "/hello", "", false, 0, true },
           Case { "different", "/hello", "00000000000000000000000000000000", false, 51, false },
           Case { "upper case", "/hello", juce::String(kDownloadTaskHelloMd5).toUpperCase(), false, 51, false },
           Case { "cancelled", "/slow", "", true, CURLE_ABORTED_BY_CALLBACK, false },
           Case { "not found", "/nothing", "", false, CURLE_HTTP_RETURNED_ERROR, false } })
    {
        // All cases share the name setup.bin, which is why the file is deleted at the end of each
        // round.
        auto d = item(Descr::Application, c.path, "setup.bin", c.md5);
        TestRow row;
        EXPECT_EQ(download(d, row, c.cancel), c.result) << c.name;
        EXPECT_EQ(d.m_downloadFile.existsAsFile(), c.fileStays) << c.name;
        // The count of running downloads has to return to zero after failures and cancellation
        // too.
        EXPECT_EQ(DownloadManager::downloadsInProgress(), 0);
        d.m_downloadFile.deleteFile();
    }
}

TEST_F(DownloadTaskTest, UnwritableTargetGivesCode100)
{
    auto d = item(Descr::Application, "/hello", "folder");
    // A folder already stands where the file should go, so the target cannot be opened for
    // writing.
    d.m_downloadFile.createDirectory();
    TestRow row;
    EXPECT_EQ(download(d, row), kormi::curl::Request::kCannotOpenFile);
}

TEST_F(DownloadTaskTest, SoundFontReplacesTheInstalledOne)
{
    // The installed name is fixed and differs from the download's name gm.sf2, so the installation
    // has to rename as well as move. The old content shows that an existing file is replaced.
    auto const installed = getAppUserDirectory().getChildFile("soundfonts/FluidR3 GM.sf2");
    installed.getParentDirectory().createDirectory();
    installed.replaceWithText("old");
    auto d = item(Descr::SoundFont, "/hello", "gm.sf2", kDownloadTaskHelloMd5);
    TestRow row;
    EXPECT_EQ(download(d, row), 0);
    EXPECT_EQ(installed.loadFileAsString(), "hello");
    // After installation the file is gone from the downloads folder and the local version equals
    // the remote one.
    EXPECT_FALSE(d.m_downloadFile.exists());
    EXPECT_EQ(d.m_localVersion, (kormi::version { 2, 1, 0, 0 }));
}

// One archive mixes entries to unpack with entries to skip: unknown top-level names, paths that
// climb out of the target, a symbolic link, and a bundle in a download of styles. The skipped ones
// do not turn the result into a failure.
TEST_F(DownloadTaskTest, StylesArchiveUnpacksOnlyInsideItsTargets)
{
    // Two levels below the home, so "../../evil" resolves to the home folder, where the checks
    // below can look for it.
    auto const styles = m_home.folder().getChildFile("work/styles");
    manager().setValue(Settings::Id::styles_directory, styles.getFullPathName());
    manager().setValue(Settings::Id::bundles_directory, m_home.folder().getChildFile("work/bundles").getFullPathName());

    auto const scratch = m_home.folder().getChildFile("scratch");
    scratch.createDirectory();
    auto const link = scratch.getChildFile("link");
    m_home.folder().getChildFile("outside.txt").replaceWithText("outside");
    // Makes scratch/link point to outside.txt, a file outside the styles folder. The builder
    // stores a link as a link, so unpacking it would recreate one inside the styles.
    ASSERT_TRUE(m_home.folder().getChildFile("outside.txt").createSymbolicLink(link, true));
    {
        juce::ZipFile::Builder builder;
        auto add = [&](char const* name, char const* data) {
            // The stream copies the text, and strlen leaves out the closing zero. An empty entry
            // whose name ends in a slash, such as "styles/Sub/", stands for a folder.
            builder.addEntry(new juce::MemoryInputStream(data, std::strlen(data), true), 0, name,
                             juce::Time::getCurrentTime());
        };
        add("styles/Pop/x.sty", "style");
        add("readme.txt", "r");
        add("unknown/a", "a");
        add("styles/Sub/", "");
        add("styles/../../evil", "e");
        add("styles/../../evildir/", "");
        add("bundles/x", "b");
        builder.addFile(link, 0, "styles/link");
        juce::MemoryOutputStream out;
        ASSERT_TRUE(builder.writeToStream(out, nullptr));
        // The finished archive has to be in m_zip before the download starts, since the handler
        // serves the member's content at that moment.
        m_zip.assign(static_cast<char const*>(out.getData()), out.getDataSize());
    }

    auto d = item(Descr::FactoryStyles, "/styles.zip", "styles.zip");
    TestRow row;
    EXPECT_EQ(download(d, row), 0);

    EXPECT_EQ(styles.getChildFile("Pop/x.sty").loadFileAsString(), "style");
    EXPECT_TRUE(styles.getChildFile("Sub").isDirectory());
    EXPECT_FALSE(styles.getChildFile("link").exists());
    EXPECT_FALSE(m_home.folder().getChildFile("evil").exists());
    EXPECT_FALSE(m_home.folder().getChildFile("evildir").exists());
    // Also looks one level up from the styles folder, where a path would land if one of its two
    // climbing steps were dropped.
    EXPECT_FALSE(m_home.folder().getChildFile("work/evil").exists());
    EXPECT_FALSE(m_home.folder().getChildFile("work/evildir").exists());
    EXPECT_FALSE(m_home.folder().getChildFile("work/bundles/x").exists());
    // The total catches strays that the single checks do not name. The last two of the five are
    // not from the archive: the installation writes them to record the version.
    EXPECT_EQ(styles.findChildFiles(juce::File::findFilesAndDirectories, true, "*").size(), 5)
        << "Pop, Pop/x.sty, Sub, factory, factory/version.txt";
    EXPECT_EQ(d.m_versionFile.loadFileAsString(), "2.1.0");
    EXPECT_EQ(d.m_localVersion, (kormi::version { 2, 1, 0, 0 }));
    EXPECT_FALSE(d.m_downloadFile.exists());
    EXPECT_TRUE(row.statuses.contains("Extracting styles.zip..."));
    EXPECT_DOUBLE_EQ(row.m_progress.load(), 1.0);
}

TEST_F(DownloadTaskTest, VersionStaysWhenTheInstallationFails)
{
    // Not a zip: nothing can be unpacked, so neither version changes.
    auto d = item(Descr::FactoryStyles, "/hello", "styles.zip");
    // Remembered first, so the check holds whatever the local version was at the start.
    auto const before = d.m_localVersion;
    TestRow row;
    // The transfer itself succeeded, so the code is 0 although the five bytes are no archive.
    // Callers cannot learn about a failed installation from the code.
    EXPECT_EQ(download(d, row), 0);
    EXPECT_EQ(d.m_localVersion, before);
    EXPECT_FALSE(d.m_versionFile.exists());

    // No sampler to import the library with.
    auto const noResources = m_home.folder().getChildFile("no-resources");
    noResources.createDirectory();
    // Points the resources at an empty folder until the end of the test, so no sampler can be
    // found there.
    ScopedEnv resources("VANTELO_RESOURCES_DIR", noResources.getFullPathName());
    auto library = item(Descr::SamplerLibrary, "/hello", "library.bin");
    TestRow libraryRow;
    EXPECT_EQ(download(library, libraryRow), 0);
    EXPECT_TRUE(library.m_localVersion.isNone());
    EXPECT_FALSE(library.m_versionFile.exists());
    // Exactly two status texts are expected; on failure the joined list shows which ones came.
    EXPECT_EQ(libraryRow.statuses.size(), 2) << libraryRow.statuses.joinIntoString("|");
    EXPECT_EQ(library.m_sampler, nullptr);
}

TEST_F(DownloadTaskTest, SamplerLibraryIsImportedByTheSamplerInstalledWithTheApplication)
{
    // The build installs the sampler in the resources beside the test program; no
    // plug-ins manager exists yet, as before the engines are built.
    ScopedEnv resources("VANTELO_RESOURCES_DIR", "");
    // Everything below depends on the sampler being in place, so the test stops here with the path
    // in the message if it is not.
    ASSERT_TRUE(juce::File(OmbrixInstrument::getPseudoDescr().fileOrIdentifier).isDirectory())
        << OmbrixInstrument::getPseudoDescr().fileOrIdentifier;
    // Checked beforehand so that the same check after the download proves the temporary manager
    // was removed.
    ASSERT_EQ(PluginsManager::instance(), nullptr);
    {
        juce::ZipFile::Builder builder;
        char const data[] = "instrument";
        // sizeof counts the closing zero of the array, hence the minus one. The entry's path
        // becomes the path below the Library folder.
        builder.addEntry(new juce::MemoryInputStream(data, sizeof data - 1, true), 0,
                         "(0) Polvane Audio/(0) Factory/(0) Keys/(0) Piano.oinst", juce::Time::getCurrentTime());
        // Would land beside the Library folder if the import followed the "..".
        builder.addEntry(new juce::MemoryInputStream(data, sizeof data - 1, true), 0, "../escape.oinst",
                         juce::Time::getCurrentTime());
        juce::MemoryOutputStream out;
        ASSERT_TRUE(builder.writeToStream(out, nullptr));
        m_library.assign(static_cast<char const*>(out.getData()), out.getDataSize());
    }

    auto d = item(Descr::SamplerLibrary, "/library.zip", "library.zip");
    TestRow row;
    EXPECT_EQ(download(d, row), 0);
    // Stops on null, because the next line dereferences it.
    ASSERT_NE(d.m_sampler, nullptr);
    EXPECT_NE(d.m_sampler->client(), nullptr);
    // The sampler stays loaded in the description although the manager that was made to load it no
    // longer exists.
    EXPECT_EQ(PluginsManager::instance(), nullptr) << "the manager made for the download is gone";

    auto const library = ui::getOmbrixWorkingDirectory().getChildFile("Library");
    EXPECT_EQ(library.getChildFile("(0) Polvane Audio/(0) Factory/(0) Keys/(0) Piano.oinst").loadFileAsString(),
              "instrument");
    // A sibling of Library is exactly where "../escape.oinst" leads.
    EXPECT_FALSE(library.getSiblingFile("escape.oinst").exists());
    EXPECT_EQ(d.m_versionFile.loadFileAsString(), "2.1.0");
    EXPECT_EQ(d.m_localVersion, (kormi::version { 2, 1, 0, 0 }));
    EXPECT_FALSE(d.m_downloadFile.exists());
    EXPECT_TRUE(row.statuses.contains("Extracting library.zip...")) << row.statuses.joinIntoString("|");
    // Releases the sampler while the row and the scoped environment still exist.
    d.m_sampler.reset();
}
} // namespace
} // namespace vantelo::testing
