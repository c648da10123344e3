/*
 * Tests the performance table in two ways. Some tests write m_data, the sample rate and the block
 * size straight into a view and check row counts, painted pixels or a snapshot, with no engine of
 * their own. Others build an AudioEngine, let RenderingThread feed it blocks and call
 * timerCallback by hand, so that a refresh has to ask the engine and wait for the rendering
 * thread's answer. The load clock's scale, the settings and the offline-render flag are shared by
 * the whole process, so a test that changes one puts it back. An engine outlives the thread that
 * renders it, and its resources are released after that thread has ended.
 */
#include "vantelo/ui/main/PerformanceComponent.h"

#include "kormi/audio/LoadMeasurement.h"
#include "support/Snapshot.h"
#include "vantelo/arranger/AudioRenderer.h"
#include "vantelo/settings/AutoReinstate.h"
#include "vantelo/ui/arranger/ArrangerComponent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace
{
namespace performance_view_test
{
using vantelo::AudioEngine;
using vantelo::ui::PerformanceComponent;
using Performance = AudioEngine::Performance;

constexpr int BLOCK = 256;
constexpr double RATE = 48000.0;

/** Seconds per tick of the load clock, fixed for the test and put back afterwards. */
struct Scaler
{
    // The old scale is read in the initializer list, before the body overwrites it.
    explicit Scaler(double secondsPerTick) : m_old(kormi::audio::LoadMeasurement::m_scaler.load())
    {
        kormi::audio::LoadMeasurement::m_scaler.store(secondsPerTick);
    }
    // Runs on an early return from a failed ASSERT as well, so later tests do not inherit the
    // changed scale.
    ~Scaler() { kormi::audio::LoadMeasurement::m_scaler.store(m_old); }
    double m_old;
};

/** A view whose refreshes and table updates are counted. */
struct CountingView : PerformanceComponent
{
    // With m_refresh off a call is counted but does nothing else, which lets a test count
    // refreshes without an engine. Calls written as view.PerformanceComponent::timerCallback()
    // bypass this override and are not counted.
    void timerCallback() override
    {
        ++m_refreshes;
        if (m_refresh)
            PerformanceComponent::timerCallback();
    }
    // The list box asks its model for the row count when its content is updated, so a rise in
    // m_rowQueries shows that the table was updated.
    int getNumRows() override
    {
        ++m_rowQueries;
        return PerformanceComponent::getNumRows();
    }
    bool m_refresh = true;
    int m_refreshes = 0;
    int m_rowQueries = 0;
};

/** Renders blocks on a thread of its own, as the device would, until stopped. */
struct RenderingThread
{
    // The thread starts in the body, when m_stop and m_engine are already initialized; the loop
    // reads both from its first pass.
    explicit RenderingThread(AudioEngine& engine) : m_engine(engine)
    {
        m_thread = std::thread([this] {
            juce::AudioBuffer<float> out(2, BLOCK);
            juce::AudioIODeviceCallbackContext context;
            while (!m_stop.load())
            {
                m_engine.audioDeviceIOCallbackWithContext(nullptr, 0, out.getArrayOfWritePointers(), 2, BLOCK, context);
                std::this_thread::yield();
            }
        });
    }
    // Stop first, then join: a join without the flag would wait forever, and destroying a thread
    // that is still joinable ends the process. After this no callback can touch the engine.
    ~RenderingThread()
    {
        m_stop.store(true);
        m_thread.join();
    }
    // Not owned; the engine must outlive this object, which the tests ensure by giving it an inner
    // scope.
    AudioEngine& m_engine;
    std::atomic<bool> m_stop { false };
    std::thread m_thread;
};

TEST(PerformanceView, RowsAreTheLongerOfTheTwoLists)
{
    struct Case
    {
        int timers, threads, sources, rows;
    };
    // The left list has two fixed rows, engine and awakeness, above the timers and threads: 3 + 4
    // + 2 = 9. So 30 sources win, 5 sources lose to 9, and an empty view still has 2 rows.
    for (auto const& c : { Case { 3, 4, 30, 30 }, Case { 3, 4, 5, 9 }, Case { 0, 0, 0, 2 } })
    {
        PerformanceComponent view;
        view.m_data.m_timerCount = c.timers;
        view.m_data.m_threadCount = c.threads;
        view.m_data.m_sourceCount = c.sources;
        EXPECT_EQ(view.getNumRows(), c.rows) << c.timers << "/" << c.threads << "/" << c.sources;
    }
}

TEST(PerformanceView, TableAndSeparatorColumn)
{
    PerformanceComponent view;
    auto& header = view.m_table.getHeader();
    ASSERT_EQ(header.getNumColumns(true), 5);
    EXPECT_EQ(header.getColumnName(1), "Name");
    EXPECT_EQ(header.getColumnName(3), "Void");
    EXPECT_EQ(header.getColumnWidth(4), 180);
    EXPECT_EQ(header.getColumnWidth(5), 100);
    EXPECT_FALSE(header.isVisible());
    EXPECT_EQ(view.getWidth(), 100);
    struct Case
    {
        int viewWidth, separator;
    };
    // The separator takes what is left after the 7-pixel margins and the other columns, 14 + 560 =
    // 574, but at least 7: 800 gives 226, 582 gives 8, 581 gives exactly 7, and 300 would go
    // negative and stays at 7.
    for (auto const& c : { Case { 800, 226 }, Case { 300, 7 }, Case { 581, 7 }, Case { 582, 8 } })
    {
        view.setSize(c.viewWidth, 400);
        EXPECT_EQ(view.m_table.getBounds(), juce::Rectangle<int>(7, 7, c.viewWidth - 14, 386));
        EXPECT_EQ(header.getColumnWidth(3), c.separator) << c.viewWidth;
    }
}

TEST(PerformanceView, BarColoursAndPercentages)
{
    struct Case
    {
        double load;
        juce::Colour colour;
    };
    // Both limits belong to the lower colour: exactly 0.7 is still green and exactly 0.9 still
    // orange.
    for (auto const& c : { Case { 0.0, juce::Colours::lightgreen }, Case { 0.7, juce::Colours::lightgreen },
                           Case { 0.7001, juce::Colours::orange }, Case { 0.9, juce::Colours::orange },
                           Case { 0.9001, juce::Colours::red }, Case { 1.5, juce::Colours::red } })
        EXPECT_EQ(PerformanceComponent::barColour(c.load), c.colour) << c.load;
    // The text is not capped at 100%, unlike the bar, which ends at the cell's edge.
    EXPECT_EQ(PerformanceComponent::loadText(1.5), "150.00%");
    EXPECT_EQ(PerformanceComponent::loadText(0.0), "0.00%");
    EXPECT_EQ(PerformanceComponent::loadText(0.12345), "12.35%");
}

/** One cell painted on black. */
juce::Image cell(PerformanceComponent& view, int row, int column, int width = 100, int height = 24)
{
    juce::Image image(juce::Image::RGB, width, height, true);
    juce::Graphics g(image);
    view.paintCell(g, row, column, width, height, false);
    return image;
}

// Finds the first column holding a pixel brighter than 0.3, scanning from the left; -1 means that
// nothing that bright was painted.
int leftmostInk(juce::Image const& image)
{
    for (int x = 0; x < image.getWidth(); ++x)
        for (int y = 0; y < image.getHeight(); ++y)
            if (image.getPixelAt(x, y).getBrightness() > 0.3f)
                return x;
    return -1;
}

TEST(PerformanceView, PaintedCells)
{
    // One block lasts 1024 ticks: a time in ticks / 1024 is the load.
    Scaler scaler(1.0 / 1024.0);
    PerformanceComponent view;
    // 1024 samples at 1024 per second make a block of one second, which the scale above turns into
    // 1024 ticks.
    view.m_sampleRate = 1024.0;
    view.m_blockSize = 1024;
    auto& d = view.m_data;
    d.m_engine.setName("Audio Engine");
    d.m_engine.m_value = 1536; // 1.5
    d.m_awakeness.setName("Awakeness");
    d.m_awakeness.m_value = 717; // just over 0.7
    d.m_timerCount = 1;
    d.m_timers[0].setName("Style Engine");
    d.m_timers[0].m_value = 922; // just over 0.9
    d.m_threadCount = 1;
    d.m_threads[0].setName("Audio Thread 1");
    d.m_sourceCount = 2;
    // Both sources carry the same name, so any difference in where their ink starts comes from the
    // depth alone.
    d.m_sources[0].setName("Tone");
    d.m_sources[1].setName("Tone");
    d.m_sources[1].m_depth = 2;
    EXPECT_DOUBLE_EQ(view.loadOf(1536), 1.5);

    // Names: level 2 starts 20 pixels further in.
    EXPECT_EQ(leftmostInk(cell(view, 1, 4, 180)) - leftmostInk(cell(view, 0, 4, 180)), 20);
    EXPECT_EQ(leftmostInk(cell(view, 5, 4, 180)), -1) << "no source row 5";
    // The left list ends at row 3: engine, awakeness, one timer, one thread.
    EXPECT_EQ(leftmostInk(cell(view, 4, 1, 180)), -1) << "no left row 4";

    // Bars: colour at mid height, and how far they reach.
    struct Case
    {
        int row;
        juce::Colour colour;
        int reach; // the bar's last column
    };
    // Reach is the load times the 100-pixel width, less one: 717 / 1024 is 0.7002 and ends at
    // column 69, 922 / 1024 is 0.9004 and ends at 89. A load of 1.5 is cut off at the last column,
    // 99.
    for (auto const& c : { Case { 0, juce::Colours::red, 99 }, Case { 1, juce::Colours::orange, 69 },
                           Case { 2, juce::Colours::red, 89 } })
    {
        auto const image = cell(view, c.row, 2);
        // Row 5 lies between the outline (row 3) and the text.
        EXPECT_EQ(image.getPixelAt(40, 5), c.colour) << "row " << c.row;
        // One column inside the end and, below, two beyond it, which leaves room for a blended
        // edge pixel.
        EXPECT_EQ(image.getPixelAt(c.reach - 1, 5), c.colour) << "row " << c.row;
        // For a full bar, reach + 2 would be column 101, outside the image.
        if (c.reach < 98)
        {
            EXPECT_EQ(image.getPixelAt(c.reach + 2, 5), juce::Colours::black) << "row " << c.row;
        }
    }
    // The separator: a 3-pixel bar at the middle of column 3.
    auto const separator = cell(view, 0, 3, 20);
    EXPECT_EQ(separator.getPixelAt(9, 10), juce::Colour(PerformanceComponent::SEPARATOR_COLOUR));
    EXPECT_EQ(separator.getPixelAt(11, 10), juce::Colour(PerformanceComponent::SEPARATOR_COLOUR));
    EXPECT_EQ(separator.getPixelAt(12, 10), juce::Colours::black);
    EXPECT_EQ(separator.getPixelAt(8, 10), juce::Colours::black);

    // Nothing at all before the first refresh gave a block size.
    view.m_blockSize = 0;
    EXPECT_EQ(leftmostInk(cell(view, 0, 1, 180)), -1);
    EXPECT_EQ(leftmostInk(cell(view, 0, 3, 20)), -1);
}

TEST(PerformanceView, RefreshesOnTicksZeroAndEvery62nd)
{
    CountingView view;
    view.m_refresh = false;
    std::vector<int> at;
    // 130 ticks are enough for the first refresh and two full periods, so a counter that restarts
    // at the wrong value would show up at the third.
    for (int t = 0; t < 130; ++t)
    {
        auto const before = view.m_refreshes;
        view.tick();
        if (view.m_refreshes != before)
            at.push_back(t);
    }
    EXPECT_EQ(at, std::vector<int>({ 0, 62, 124 }));
}

TEST(PerformanceView, MeasuringFollowsTheView)
{
    AudioEngine engine;
    {
        PerformanceComponent view;
        EXPECT_TRUE(engine.performance().m_viewOpen.load());
    }
    EXPECT_FALSE(engine.performance().m_viewOpen.load());
}

TEST(PerformanceView, TableHiddenWithoutAnswer)
{
    // Declared before the engine and so destroyed after it: the setting holds for the engine's
    // whole life.
    vantelo::Settings::AutoReinstate threads(AudioEngine::kOptionThreadsCount, 1);
    AudioEngine engine;
    CountingView view;
    // Made visible by hand, so that the hidden state checked next is the refresh's doing.
    view.m_table.setVisible(true);

    // No device: hidden at once, nothing asked of the engine.
    view.PerformanceComponent::timerCallback();
    EXPECT_FALSE(view.m_table.isVisible());
    EXPECT_FALSE(engine.performance().m_request.load());

    // A device that renders no blocks: one wait that nobody answers, hidden.
    engine.prepareToPlay(BLOCK, RATE);
    view.m_table.setVisible(true);
    view.PerformanceComponent::timerCallback();
    EXPECT_FALSE(view.m_table.isVisible());
    EXPECT_TRUE(engine.performance().m_request.load()) << "the question stays for the next block";
    // Rate and block size are taken over even when the engine gives no answer.
    EXPECT_EQ(view.m_sampleRate, RATE);
    EXPECT_EQ(view.m_blockSize, BLOCK);

    {
        RenderingThread device(engine);
        // An offline render hides it even when the engine answers.
        vantelo::AudioRenderer::m_currentlyRendering = true;
        view.PerformanceComponent::timerCallback();
        vantelo::AudioRenderer::m_currentlyRendering = false;
        EXPECT_FALSE(view.m_table.isVisible());

        // Answered, tab not in front: shown and filled, but a further refresh leaves the
        // table alone.
        view.PerformanceComponent::timerCallback();
        EXPECT_TRUE(view.m_table.isVisible());
        EXPECT_STREQ(view.m_data.m_engine.m_name, "Audio Engine");
        // Counted only now, because the refresh that first shows the table may ask for rows
        // itself.
        auto const queries = view.m_rowQueries;
        // Emptied so that the name found afterwards can only come from a new copy.
        view.m_data = {};
        view.PerformanceComponent::timerCallback();
        EXPECT_STREQ(view.m_data.m_engine.m_name, "Audio Engine") << "copied all the same";
        EXPECT_EQ(view.m_rowQueries, queries);

        // In front: the table is updated.
        juce::Component other;
        // The first argument is the tab being left, the second the one coming to the front.
        EXPECT_TRUE(view.onTabChanging(&other, &view));
        view.PerformanceComponent::timerCallback();
        EXPECT_GT(view.m_rowQueries, queries);
        EXPECT_TRUE(view.onTabChanging(&view, &other));
        EXPECT_FALSE(view.m_tabSelected);
    }
    // The device thread was joined at the end of the block above, so no callback is running here.
    engine.releaseResources();
}

// First on the arranger page's timer, and off it when it goes before the page.
TEST(PerformanceView, FirstOnThePageTimerUntilDestroyed)
{
    auto view = std::make_unique<PerformanceComponent>();
    vantelo::ui::ArrangerComponent page;
    // Leaves the call at the end of the test as the only source of ticks.
    page.stopTimer();
    ASSERT_FALSE(page.timerListeners().empty());
    EXPECT_EQ(page.timerListeners().front(), static_cast<kormi::TimerListener*>(view.get()));
    auto const listed = page.timerListeners().size();
    view.reset();
    // Exactly one entry goes, so the view was listed once and the other listeners stay.
    EXPECT_EQ(page.timerListeners().size(), listed - 1);
    page.timerCallback(); // would reach the freed view
}

// The device renders on its own thread while the view refreshes: every copy is whole.
TEST(PerformanceView, CopiesWhileTheEngineRenders)
{
    vantelo::Settings::AutoReinstate threads(AudioEngine::kOptionThreadsCount, 2);
    AudioEngine engine;
    engine.prepareToPlay(BLOCK, RATE);
    PerformanceComponent view;
    {
        RenderingThread device(engine);
        int answered = 0;
        for (int n = 0; n < 100; ++n)
        {
            view.timerCallback();
            // A hidden table means that this refresh got no answer in time; its data is not
            // judged.
            if (!view.m_table.isVisible())
                continue;
            ++answered;
            auto const& d = view.m_data;
            // The counts are checked before the loops below use them as limits for indexing the
            // arrays.
            ASSERT_GE(d.m_timerCount, 0);
            ASSERT_LE(d.m_timerCount, Performance::kMaxTimers);
            ASSERT_GE(d.m_threadCount, 0);
            ASSERT_LE(d.m_threadCount, Performance::kMaxThreads);
            ASSERT_GE(d.m_sourceCount, 0);
            ASSERT_LE(d.m_sourceCount, Performance::kMaxSources);
            ASSERT_STREQ(d.m_engine.m_name, "Audio Engine");
            // Looks for the terminating zero within the name's own bytes, without reading past
            // them as a plain string function could.
            for (int t = 0; t < d.m_threadCount; ++t)
                ASSERT_NE(std::memchr(d.m_threads[t].m_name, 0, Performance::kNameBytes), nullptr);
            for (int s = 0; s < d.m_sourceCount; ++s)
                ASSERT_NE(std::memchr(d.m_sources[s].m_name, 0, Performance::kNameBytes), nullptr);
        }
        // Without this the test would pass even if every refresh had gone unanswered.
        EXPECT_GT(answered, 0);
    }
    engine.releaseResources();
}

// The view as the performer sees it in the auxiliary window.
TEST(PerformanceView, Snapshot)
{
    Scaler scaler(1.0 / 1024.0);
    PerformanceComponent view;
    view.m_sampleRate = 1024.0;
    view.m_blockSize = 1024;
    auto& d = view.m_data;
    d.m_engine.setName("Audio Engine");
    // The values put all three colours in the left list: 420 is 0.41 and green, 800 is 0.78 and
    // orange, 980 is 0.96 and red.
    d.m_engine.m_value = 420;
    d.m_awakeness.setName("Awakeness");
    d.m_awakeness.m_value = 40;
    d.m_timerCount = 1;
    d.m_timers[0].setName("Style Engine");
    d.m_timers[0].m_value = 800;
    d.m_threadCount = 2;
    d.m_threads[0].setName("Audio Thread 1");
    d.m_threads[0].m_value = 980;
    d.m_threads[1].setName("Audio Thread 2");
    d.m_threads[1].m_value = 200;
    // The escapes are UTF-8 bytes of a two-byte letter, so the picture also shows a name beyond
    // ASCII.
    char const* names[] = { "Styles", "Bass", "Drums", "Melody", "Right 1 \xc3\xa9t\xc3\xa9", "Master Reverb" };
    int const depths[] = { 0, 1, 1, 0, 1, 2 };
    d.m_sourceCount = 6;
    for (int s = 0; s < 6; ++s)
    {
        d.m_sources[s].setName(names[s]);
        d.m_sources[s].m_depth = depths[s];
        // Runs from 100 to 950 ticks, loads of 0.10 to 0.93, so the last two sources pass the
        // orange and the red limit.
        d.m_sources[s].m_value = 100 + 170 * s;
    }
    view.setSize(700, 260);
    // The data was written by hand and no refresh runs here, so the table has to be told to ask
    // for its rows again.
    view.m_table.updateContent();
    auto const image = testing_support::snapshotOn(view, juce::Colour(0xFF1E2B3C), "vantelo/ui/performance_view.png");
    EXPECT_EQ(image.getWidth(), 700);
}
} // namespace performance_view_test
} // namespace
