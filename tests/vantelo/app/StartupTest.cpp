/*
 * Checks the start-up helpers one by one: recall of the arranger state or a preset, the decision
 * to scan plugins, the buffering of early log records, and the placement and saved geometry of the
 * main window. The update check is tested with a pumped message loop: a fetch function produces a
 * list, which is delivered on the message thread, while stop waits a limited time for the fetch to
 * end. The final test runs the application's own check against a local HTTP server.
 */
#include "kormi/XmlHelpers.h"
#include "../settings/SettingsFixture.h"
#include "support/FakeProgressFront.h"
#include "support/LogCapture.h"
#include "support/MessageLoop.h"
#include "support/XServer.h"
#include "support/net/HttpServer.h"
#include "vantelo/settings/FreeKeys.h"
#include "vantelo/app/Application.h"
#include "vantelo/app/Startup.h"
#include "vantelo/resources/Resource.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

using namespace vantelo;
using namespace vantelo::startup;
using Level = spdlog::level::level_enum;

namespace
{
/** A start-up option applied with recording readers, under a fake progress front end. */
class StartupOption : public vantelo::testing::SettingsFixture
{
protected:
    // Both readers only record what they are given, so a case is judged by which list grew. The
    // progress pointer has to be set in either call.
    void apply(juce::String const& option)
    {
        Recall recall;
        recall.state = [this](juce::var const& state, IProgress* progress) {
            m_states.push_back(state);
            EXPECT_NE(progress, nullptr);
        };
        recall.preset = [this](juce::File const& file, IProgress* progress) {
            m_presets.push_back(file);
            EXPECT_NE(progress, nullptr);
        };
        applyStartupOption(option, m_appSupport, recall);
    }

    juce::File const m_appSupport = m_home.folder().getChildFile("support");
    testing_support::FakeProgressFront m_front;
    testing_support::LogCapture m_log;
    std::vector<juce::var> m_states;
    std::vector<juce::File> m_presets;
};

TEST_F(StartupOption, RecallsTheStateOrAPresetOrNothing)
{
    auto const state = m_appSupport.getChildFile(ARRANGER_STATE_FILE);
    struct Case
    {
        char const* name;
        juce::String option;
        std::function<void()> prepare;
        size_t states, presets, shown;
        bool critical;
    };
    // An empty option and "0" recall nothing, "1" reads the state file, and a path is taken as a
    // preset. The rows build on each other: the folder made in the fourth is removed by the fifth,
    // whose broken text the sixth replaces. The last row leaves the valid state file in place, so
    // it also shows that a preset path does not recall the state.
    Case const cases[] = {
        { "empty", "", [] {}, 0, 0, 0, false },
        { "zero", "0", [] {}, 0, 0, 0, false },
        { "state missing", "1", [] {}, 0, 0, 0, false },
        { "state is a folder", "1", [&] { state.createDirectory(); }, 0, 0, 0, false },
        { "state not JSON", "1",
          [&] {
              state.deleteRecursively();
              state.replaceWithText("{ broken");
          },
          0, 0, 0, true },
        { "state valid", "1", [&] { state.replaceWithText(R"({"tempo": 98})"); }, 1, 0, 1, false },
        { "preset path", "/Pop/Ballad.json", [] {}, 0, 1, 1, false },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(m_appSupport.createDirectory());
        c.prepare();
        // Cleared before each case and not after it, because the checks below the loop read what
        // the last case left in m_presets.
        m_states.clear();
        m_presets.clear();
        m_front.m_shown.clear();
        m_log.clear();

        apply(c.option);
        EXPECT_EQ(m_states.size(), c.states);
        EXPECT_EQ(m_presets.size(), c.presets);
        ASSERT_EQ(m_front.m_shown.size(), c.shown);
        for (auto const& shown : m_front.m_shown)
        {
            EXPECT_EQ(shown.title, "Reinstating Arranger State...");
            EXPECT_FALSE(shown.canCancel);
        }
        auto const records = m_log.records();
        if (c.critical)
        {
            ASSERT_EQ(records.size(), 1u);
            EXPECT_EQ(records[0].level, Level::critical);
            EXPECT_EQ(records[0].text.rfind("Failed to recall arranger state: ", 0), 0u) << records[0].text;
            EXPECT_GT(records[0].text.size(), std::string("Failed to recall arranger state: ").size());
        }
        else
        {
            EXPECT_TRUE(records.empty());
        }
    }
    EXPECT_EQ(m_presets.size(), 1u);
    EXPECT_EQ(m_presets.front(), Resource::relativeToAbsolute(Resource::Type::Preset, "/Pop/Ballad.json"));
}

TEST(StartupScan, ScansWhenSetOrOnAFirstRunWithoutAPluginList)
{
    testing_support::TempHome home;
    auto const support = home.folder();
    auto const list = support.getChildFile(PLUGINS_FILE);
    struct Case
    {
        bool everyStart, firstRun;
        int list; // 0 none, 1 a file, 2 a folder
        bool scan;
    };
    // The setting forces a scan whatever else holds. Without it, a scan needs both a first run and
    // nothing at the list's path: in the fifth row a mere folder of that name is enough to prevent
    // it.
    Case const cases[] = {
        { true, false, 1, true },  { true, true, 1, true },   { false, true, 0, true },
        { false, true, 1, false }, { false, true, 2, false }, { false, false, 0, false },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.everyStart << c.firstRun << c.list);
        list.deleteRecursively();
        if (c.list == 1)
        {
            ASSERT_TRUE(list.replaceWithText("<PROPERTIES/>"));
        }
        if (c.list == 2)
        {
            ASSERT_TRUE(list.createDirectory());
        }
        EXPECT_EQ(shouldScanPlugins(c.everyStart, c.firstRun, support), c.scan);
    }
}

TEST(StartupLogs, EarlyRecordsComeFirstOldestFirstAtTheirOwnLevels)
{
    testing_support::LogCapture log;
    PendingLogs pending;
    pending.push(spdlog::level::critical,
                 "Failed to initialize curl (code = 2). Communication with the server may be problematic");
    // The braces have to arrive untouched: a flush that used the text as a format string would try
    // to replace {0}.
    pending.push(spdlog::level::warn, "kept {0} as it is");
    pending.push(spdlog::level::info, "third");
    // The flush sends the records in the order pushed and empties the buffer, so the direct info
    // call below lands fourth and the second flush adds nothing.
    pending.flush(*spdlog::default_logger());
    spdlog::info("after");
    EXPECT_TRUE(pending.empty());

    auto const records = log.records();
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].level, Level::critical);
    EXPECT_EQ(records[1].level, Level::warn);
    EXPECT_EQ(records[1].text, "kept {0} as it is");
    EXPECT_EQ(records[2].text, "third");
    EXPECT_EQ(records[3].text, "after");

    pending.flush(*spdlog::default_logger());
    EXPECT_EQ(log.records().size(), 4u);
}

TEST(StartupWindow, PlacementFollowsThePrimaryDisplay)
{
    Geometry const saved { 1400, 900, false };
    Geometry const savedFull { 1400, 900, true };
    struct Case
    {
        char const* name;
        std::optional<juce::Rectangle<int>> area;
        Geometry saved;
        Placement expected;
    };
    // The saved size is kept only when the display is larger: a width of 1400 is not larger than
    // 1400, and a height of 800 cannot hold 900, so both rows expect full screen with the saved
    // numbers unchanged. With no display the saved geometry is kept, full-screen flag included,
    // and the placement's last flag is set.
    Case const cases[] = {
        { "no display", std::nullopt, saved, { true, saved, true } },
        { "no display, full screen", std::nullopt, savedFull, { true, savedFull, true } },
        { "larger area", juce::Rectangle<int>(0, 0, 1920, 1080), saved, { true, saved, false } },
        { "larger area, full screen", juce::Rectangle<int>(0, 0, 1920, 1080), savedFull, { true, savedFull, false } },
        { "equal width", juce::Rectangle<int>(0, 0, 1400, 1080), saved, { false, savedFull, false } },
        { "smaller height", juce::Rectangle<int>(0, 0, 1920, 800), saved, { false, savedFull, false } },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(place(c.area, c.saved) == c.expected);
    }
}

TEST(StartupWindow, GeometryRecordRoundTrip)
{
    auto const windowed = geometryRecord({ 1300, 820, false });
    EXPECT_EQ(windowed->getTagName(), "ui::main_window");
    EXPECT_EQ(windowed->getIntAttribute("width"), 1300);
    EXPECT_EQ(windowed->getIntAttribute("height"), 820);
    EXPECT_FALSE(windowed->getBoolAttribute("full_screen", true));

    auto const full = geometryRecord({ 1300, 820, true });
    // Full screen stores the flag alone. Reading the record back therefore takes the size from the
    // fitted geometry, 1280 by 750 below.
    EXPECT_EQ(full->getNumAttributes(), 1);
    EXPECT_TRUE(full->getBoolAttribute("full_screen"));

    Geometry const fitted { 1280, 750, false };
    auto const widthOnly = kormi::parseXml(R"(<ui::main_window width="1500"/>)");
    EXPECT_TRUE(savedGeometry(fitted, windowed.get(), true) == (Geometry { 1300, 820, false }));
    EXPECT_TRUE(savedGeometry(fitted, full.get(), true) == (Geometry { 1280, 750, true }));
    // Each attribute falls back separately: 1500 comes from the record, 750 from the fitted size.
    EXPECT_TRUE(savedGeometry(fitted, widthOnly.get(), true) == (Geometry { 1500, 750, false }));
    EXPECT_TRUE(savedGeometry(fitted, windowed.get(), false) == fitted);
    EXPECT_TRUE(savedGeometry(fitted, nullptr, true) == fitted);
    // Numbers no int holds (JUCE's reader wraps 4294968296 to 1000) keep the fitted size;
    // a full-screen flag of any size is still set.
    auto const wrapped =
        kormi::parseXml(R"(<ui::main_window width="4294968296" height="-2147483649" full_screen="4294967296"/>)");
    // 4294967296 is 2 to the power 32, whose low 32 bits are all zero, so a flag narrowed to an
    // int would read as unset.
    EXPECT_TRUE(savedGeometry(fitted, wrapped.get(), true) == (Geometry { 1280, 750, true }));
}

//==============================================================================
using Descriptions = vantelo::ui::DownloadManager::Descriptions;

TEST(UpdateCheck, DeliversItsListOnTheMessageThread)
{
    bool delivered = false;
    // Construction alone starts the fetch; the delivery then needs a running message loop, hence
    // the pumping below. The delivered flag needs no lock, as it is set and read on the message
    // thread.
    vanteloApplication::UpdateCheck check(
        [] {
            Descriptions list;
            list.add(new vantelo::ui::DownloadManager::Descr(vantelo::ui::DownloadManager::Descr::Application));
            return list;
        },
        [&](Descriptions& list) {
            EXPECT_TRUE(juce::MessageManager::getInstance()->isThisTheMessageThread());
            EXPECT_EQ(list.size(), 1);
            delivered = true;
        });
    EXPECT_TRUE(testing_support::pumpUntil([&] { return delivered; }, 2000));
    EXPECT_TRUE(check.stop(1000));
}

TEST(UpdateCheck, ShutdownWaitsBoundedAndDropsALateList)
{
    // Declared ahead of the check so that they outlive the fetch, which waits on them.
    std::mutex lock;
    std::condition_variable released;
    bool release = false;
    bool delivered = false;
    {
        vanteloApplication::UpdateCheck check(
            [&] {
                std::unique_lock<std::mutex> hold(lock);
                released.wait(hold, [&] { return release; });
                return Descriptions();
            },
            [&](Descriptions&) { delivered = true; });
        EXPECT_FALSE(check.stop(50)); // the request is still running: libcurl must stay
        {
            // The flag changes under the lock and the wait tests it first, so the release is not
            // missed even if the fetch has not begun waiting yet.
            std::lock_guard<std::mutex> hold(lock);
            release = true;
        }
        released.notify_all();
        EXPECT_TRUE(check.stop(1000));
    }
    // Runs the loop after the check is gone, so that a delivery still queued would show up in the
    // flag.
    testing_support::pumpMessages(50);
    EXPECT_FALSE(delivered);
}

// The application's own check against a catalogue on this machine: an offered version
// newer than the running one opens the update pop-up (one row, no title bar, "Dismiss");
// a catalogue with nothing newer opens nothing.
class UpdateCheckCatalogue : public vantelo::testing::SettingsFixture
{
protected:
    // Has to come before the UpdateCheck is made, since it sets the endpoint that the check asks.
    // Each call replaces the server, so the request count starts from zero again and the second
    // half can wait for a count of 1.
    void serve(std::string body)
    {
        m_server = std::make_unique<testing_support::HttpServer>([body](testing_support::HttpServer::Request const&) {
            return testing_support::HttpServer::Reply { 200, body };
        });
        manager().getProperties().setValue(Settings::FreeKey::download_endpoint, m_server->url());
    }

    std::unique_ptr<testing_support::HttpServer> m_server;
};

TEST_F(UpdateCheckCatalogue, ANewerVersionOpensThePopUpLeadingToTheDownloadManager)
{
    testing_support::withDesktopWindows([this] {
        using vantelo::ui::DownloadManager;
        serve(R"([{"type":0,"title":"Vantelo","version":"9.0.0","info":"A new version",
                   "url_download":"https://127.0.0.1/vantelo.deb"}])");
        {
            // Made without functions, the check uses the application's own fetch and delivery. It
            // is destroyed before the pop-up is examined, so the window has to outlive the check
            // that opened it.
            vanteloApplication::UpdateCheck check;
            ASSERT_TRUE(testing_support::pumpUntil([] { return DownloadManager::instance() != nullptr; }, 5000));
            EXPECT_TRUE(check.stop(1000));
        }
        auto* popup = DownloadManager::instance();
        EXPECT_EQ(popup->getNumRows(), 1);
        ASSERT_NE(popup->getContentComponent(), nullptr);
        EXPECT_EQ(popup->getContentComponent()->getWidth(), DownloadManager::kSingleWidth);
        EXPECT_EQ(popup->getContentComponent()->getHeight(), DownloadManager::kSingleHeight);
        EXPECT_EQ(popup->m_descriptions[0]->m_remoteVersion.toString(), "9.0.0");
        EXPECT_FALSE(popup->m_descriptions[0]->isUpToDate());
        // Closing has to clear the instance, as the second half takes a null instance to mean that
        // nothing opened.
        popup->closeButtonPressed();
        EXPECT_EQ(DownloadManager::instance(), nullptr);

        serve(R"([{"type":0,"title":"Vantelo","version":"5.1.7","url_download":"https://127.0.0.1/vantelo.deb"}])");
        {
            vanteloApplication::UpdateCheck check;
            // No event marks a pop-up that does not open, so the test waits for the request and
            // then pumps 200 ms more for a late delivery.
            testing_support::pumpUntil([this] { return m_server->requests().size() == 1; }, 5000);
            testing_support::pumpMessages(200);
            EXPECT_TRUE(check.stop(1000));
        }
        EXPECT_EQ(DownloadManager::instance(), nullptr);
    });
}
} // namespace
