/*
 * Runs the download window against a deliberately slow local server: opening, "Download All", a
 * refused close and a final close, then what show() does when there is little or nothing to offer.
 * The lists are built by hand and passed to show(), which moves the entries out of them. Clicks
 * and window changes need the message loop, so the tests pump it between an action and its checks.
 * Message titles are collected through a sink.
 */
#include "../../settings/SettingsFixture.h"
#include "support/MessageLoop.h"
#include "support/Snapshot.h"
#include "support/XServer.h"
#include "support/net/HttpServer.h"
#include "vantelo/settings/FreeKeys.h"
#include "vantelo/ui/progress/DownloadManager.h"

#include <gtest/gtest.h>

#include <optional>

namespace vantelo::testing
{
namespace
{
using testing_support::HttpServer;
using ui::DownloadManager;
using Descr = DownloadManager::Descr;
using Child = DownloadManager::Item::Child;

/*  Three installer items behind a "Download All" header, served slowly by a local server,
    in a window too short to show every row.
*/
class DownloadWindowTest : public SettingsFixture
{
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        // Each file is 4000 bytes in 8 pieces with 40 ms pauses, about 0.3 seconds in all. That is
        // long enough to inspect the rows and try to close the window while the downloads still
        // run.
        m_server = std::make_unique<HttpServer>([](HttpServer::Request const&) {
            HttpServer::Reply reply;
            reply.contentType = "application/octet-stream";
            reply.body = std::string(4000, 'x');
            reply.pieces = 8;
            reply.pauseMs = 40;
            return reply;
        });
        manager().getProperties().setValue(Settings::FreeKey::download_endpoint, m_server->url());
        DownloadManager::setMessageSink(
            [this](juce::String const& title, juce::String const&, int, int) { m_messages.add(title); });
    }

    // The sink goes first because it captures the fixture, then the server, and the settings last.
    void TearDown() override
    {
        DownloadManager::setMessageSink(nullptr);
        m_server.reset();
        SettingsFixture::TearDown();
    }

    // The header carries the marker in place of a real address, which is how its button comes to
    // start the other rows. Each item has its own address and target file, so the three downloads
    // don't overwrite one another. Version 99 is above the installed one, so each item counts as
    // newer.
    DownloadManager::Descriptions list()
    {
        DownloadManager::Descriptions l;
        auto* header = l.add(new Descr(Descr::Header));
        header->m_title = "Missing content";
        header->m_download = DownloadManager::downloadAllMarker();
        for (auto const* name : { "a", "b", "c" })
        {
            auto* d = l.add(new Descr(Descr::Application));
            d->m_title = juce::String("Item ") + name;
            d->m_info = "Installer " + juce::String(name);
            d->m_download = juce::URL(m_server->url(juce::String("/") + name));
            d->m_downloadFile = DownloadManager::downloadsFolder().getChildFile(juce::String(name) + ".bin");
            d->m_remoteVersion = { 99, 0, 0, 0 };
            d->m_rowColour = 0xFF303030;
        }
        return l;
    }

    // triggerClick only posts the click, and the handler runs when messages are dispatched.
    // Without the pump the checks after a click would see the old state.
    static void click(juce::Button& b)
    {
        b.triggerClick();
        testing_support::pumpMessages(20);
    }

    std::unique_ptr<HttpServer> m_server;
    // Titles only, in order of arrival; the texts are dropped.
    juce::StringArray m_messages;
};

TEST_F(DownloadWindowTest, DownloadAllStartsEveryRowAndClosingWaitsForThem)
{
    testing_support::withDesktopWindows([this] {
        DownloadManager::m_height = 300; // four rows of 140: the last lies out of view
        // Empty means the callback hasn't run, which a plain int could not tell from a result of
        // 0.
        std::optional<int> closed;
        auto items = list();
        DownloadManager::show(DownloadManager::kModeMissingContent, &items,
                              juce::ModalCallbackFunction::create([&closed](int r) { closed = r; }));
        EXPECT_TRUE(items.isEmpty()); // moved into the window
        auto* window = DownloadManager::instance();
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(window->getNumRows(), 4);
        testing_support::pumpMessages(50);
        // Both rectangles are in the coordinates of the scrolled content. With rows of 140, row 3
        // begins at 3 * 140 = 420, below a window only 300 high. List boxes create components for
        // rows near the view, so this row shows whether "Download All" also reaches items out of
        // sight.
        auto const view = window->m_listBox.getViewport()->getViewArea();
        EXPECT_FALSE(view.intersects(window->m_listBox.getRowPosition(3, false))) << view.toString();

        auto& header = window->item(0)->child();
        EXPECT_EQ(header.m_download.getButtonText(), "Download All");
        for (int row = 1; row < 4; ++row)
            EXPECT_EQ(window->item(row)->child().m_download.getButtonText(), "Download") << row;

        testing_support::saveSnapshot(window->createComponentSnapshot(window->getLocalBounds()),
                                      "DownloadWindow-idle.png");
        // The click pumps for only 20 ms, far less than a download takes, so the loop below finds
        // each row still busy.
        click(header.m_download);
        EXPECT_FALSE(header.m_download.isVisible());
        for (int row = 1; row < 4; ++row)
        {
            auto& c = window->item(row)->child();
            EXPECT_TRUE(c.m_downloading) << row;
            EXPECT_EQ(c.m_download.getButtonText(), "Cancel") << row;
            EXPECT_TRUE(c.m_progressBar.isVisible()) << row;
        }
        testing_support::saveSnapshot(window->createComponentSnapshot(window->getLocalBounds()),
                                      "DownloadWindow-downloading.png");

        // While downloads run, closing is refused: a message appears, the window stays and the
        // callback isn't run.
        window->closeButtonPressed();
        EXPECT_EQ(m_messages, juce::StringArray({ "Cannot Exit" }));
        EXPECT_EQ(DownloadManager::instance(), window);
        EXPECT_FALSE(closed.has_value());

        // An assertion that stops the test, since the close further down would be refused again if
        // a download were still running.
        ASSERT_TRUE(testing_support::pumpUntil([] { return DownloadManager::downloadsInProgress() == 0; }, 3000));
        for (int row = 1; row < 4; ++row)
        {
            auto& c = window->item(row)->child();
            EXPECT_TRUE(c.m_descr->m_downloadFile.existsAsFile()) << row;
            EXPECT_EQ(c.m_status.getText(), "Download successful");
        }
        // The same call as before now closes the window. After it, window, header and the row
        // references are no longer valid.
        window->closeButtonPressed();
        testing_support::pumpMessages(20);
        EXPECT_EQ(DownloadManager::instance(), nullptr);
        EXPECT_EQ(closed, std::optional<int>(0));
        // The height is static and outlives the window; closing leaves it at the value set above.
        EXPECT_EQ(DownloadManager::m_height, 300);
    });
}

TEST_F(DownloadWindowTest, UpdateCheckFilterAndEmptyLists)
{
    testing_support::withDesktopWindows([] {
        // Nothing newer: no window, no callback.
        bool called = false;
        DownloadManager::Descriptions none;
        auto* app = none.add(new Descr(Descr::Application));
        // Equal versions don't count as newer, so the filter leaves nothing to show.
        app->m_remoteVersion = app->m_localVersion;
        DownloadManager::show(DownloadManager::kModeUpdateCheck, &none,
                              juce::ModalCallbackFunction::create([&called](int) { called = true; }));
        testing_support::pumpMessages(20);
        EXPECT_EQ(DownloadManager::instance(), nullptr);
        // In this case the callback is dropped without a call, unlike the empty list at the end,
        // which reports 0.
        EXPECT_FALSE(called);

        // Only the application newer: one row, the small popup with "Dismiss".
        DownloadManager::Descriptions items;
        items.add(new Descr(Descr::Application))->m_remoteVersion = { 99, 0, 0, 0 };
        items.add(new Descr(Descr::FactoryStyles)); // no remote version: nothing newer
        std::optional<int> closed;
        DownloadManager::show(DownloadManager::kModeUpdateCheck, &items,
                              juce::ModalCallbackFunction::create([&closed](int r) { closed = r; }));
        auto* window = DownloadManager::instance();
        ASSERT_NE(window, nullptr);
        // The styles entry is filtered out and no header is added, so the application is row 0.
        EXPECT_EQ(window->getNumRows(), 1);
        EXPECT_EQ(window->m_listBox.getWidth(), 520);
        EXPECT_EQ(window->m_listBox.getHeight(), 154);
        EXPECT_FALSE(window->isUsingNativeTitleBar());
        EXPECT_EQ(window->getTitleBarHeight(), 0);
        auto& c = window->item(0)->child();
        EXPECT_TRUE(c.m_dismiss.isVisible());
        // The button goes away with the window during the pump inside click(), which no longer
        // touches it by then; c must not be used after this line.
        click(c.m_dismiss);
        EXPECT_EQ(DownloadManager::instance(), nullptr);
        EXPECT_EQ(closed, std::optional<int>(0));

        // An empty given list calls back with 0 at once.
        DownloadManager::Descriptions empty;
        std::optional<int> result;
        // No messages are pumped before the check, so the callback must have run inside show()
        // itself.
        DownloadManager::show(DownloadManager::kModeUser, &empty,
                              juce::ModalCallbackFunction::create([&result](int r) { result = r; }));
        EXPECT_EQ(result, std::optional<int>(0));
    });
}
} // namespace
} // namespace vantelo::testing
