#include "kormi/ui/uiAudio.h"
#include "kormi/ui/uidef.h"

#include "support/MessageLoop.h"
#include "support/Snapshot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <limits>
#include <memory>

namespace
{
namespace ui_audio_test
{
using kormi::ui::Leds;
using Host = kormi::midi::EventsState::Host<kormi::midi::EventsState::EventBaseDefault>;
using ChannelState = kormi::midi::EventsState::Channel<kormi::midi::EventsState::EventBaseDefault>;

/** A host that hands out one record, as a plug-in wrapper hands out its channel's. */
struct NotesHost : Host
{
    void getChannelEventsState(ChannelState& out) const override { out = state; }
    void hold(int key)
    {
        state.m_counts[(size_t) key] = 1;
        state.m_lowest = std::min(state.m_lowest, key);
        state.m_highest = std::max(state.m_highest, key);
    }
    ChannelState state;
};

class Strip : public Leds
{
public:
    bool bypassPainting() override { return bypass; }
    kormi::audio::LevelMeter* levelMeter() override { return meter; }
    Host* eventsStateHost() override { return host; }

    bool bypass = false;
    kormi::audio::LevelMeter* meter = nullptr;
    Host* host = nullptr;
};

/** A meter showing these linear levels. */
std::unique_ptr<kormi::audio::LevelMeter> meterAt(std::initializer_list<float> levels)
{
    auto meter = std::make_unique<kormi::audio::LevelMeter>();
    meter->setNumChannels((int) levels.size());
    int i = 0;
    for (auto const v : levels)
        meter->m_levels[(size_t) i++].store(v);
    meter->m_reset.store(false);
    return meter;
}

float fromDb(float dB)
{
    return std::pow(10.0f, dB / 20.0f);
}

juce::Image render(juce::Component& component)
{
    return component.createComponentSnapshot(component.getLocalBounds(), true, 1.0f);
}

/** The colour of a level column at y: 'r', 'o', 'g' (light green), '.' (black) or '?'. */
char colourAt(juce::Image const& image, int x, int y)
{
    auto const c = image.getPixelAt(x, y);
    if (c == juce::Colours::red)
        return 'r';
    if (c == juce::Colours::orange)
        return 'o';
    if (c == juce::Colours::lightgreen)
        return 'g';
    if (c == juce::Colours::black)
        return '.';
    return '?';
}

/** Colours down a column at depths (in the 180.8125 scale) between the marks. */
std::string column(juce::Image const& image, int x)
{
    std::string text;
    double const s = image.getHeight() / Leds::SCALE_UNITS;
    for (double depth : { 2.0, 30.0, 50.0, 56.0, 64.0, 80.0, 100.0, 178.0 })
        text += colourAt(image, x, (int) std::lround(depth * s));
    return text;
}

// Level mode on a 10 × 181 strip: the bar of channel 0 at x 0..3, channel 1 at x 6..9;
// red above the −1 dB mark (52), orange to −6 dB (72), light green below.
TEST(LedStrips, LevelBarsFollowTheDecibelScale)
{
    struct Case
    {
        char const* name;
        float level;
        char const* column; // at depths 2, 30, 50, 56, 64, 80, 100, 178
    };
    Case const cases[] = {
        { "+20 dB", fromDb(20.0f),
          "rrroogg"
          "g" },
        { "+6 dB", fromDb(6.0f),
          ".rroogg"
          "g" },
        { "0 dB", 1.0f,
          "..roogg"
          "g" },
        { "-3 dB", fromDb(-3.0f),
          "...oogg"
          "g" },
        { "-12 dB", fromDb(-12.0f),
          "......g"
          "g" },
        { "-60 dB", fromDb(-60.0f),
          "......."
          "g" },
        { "0", 0.0f, "........" },
        { "negative", -0.5f, "........" },
        { "NaN", std::numeric_limits<float>::quiet_NaN(), "........" },
        { "-150 dB", fromDb(-150.0f), "........" },
    };
    Strip strip;
    strip.setSize(10, 181);
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto const meter = meterAt({ c.level, c.level });
        strip.meter = meter.get();
        strip.refresh();
        auto const image = render(strip);
        EXPECT_EQ(column(image, 1), c.column);
        EXPECT_EQ(column(image, 8), c.column);
        for (int x : { 4, 5 })
            EXPECT_EQ(column(image, x), "........");
    }

    // Bar widths from the drawn pixels: channel 0 at x 0 width 4, channel 1 at x 6 width 4.
    auto const meter = meterAt({ 1.0f, 1.0f });
    strip.meter = meter.get();
    strip.refresh();
    auto const image = render(strip);
    auto const lit = [](juce::Colour c) { return c != juce::Colours::black; };
    EXPECT_EQ(testing_support::boundsWhere(image, { 0, 100, 5, 1 }, lit), juce::Rectangle<int>(0, 100, 4, 1));
    EXPECT_EQ(testing_support::boundsWhere(image, { 5, 100, 5, 1 }, lit), juce::Rectangle<int>(6, 100, 4, 1));
    // 0 dB: the bar's top at 48 · h / 180.8125.
    EXPECT_EQ(testing_support::boundsWhere(image, image.getBounds(), lit).getY(),
              (int) std::floor(48 * 181 / Leds::SCALE_UNITS));

    // Bypassed: only black.
    strip.bypass = true;
    EXPECT_EQ(testing_support::countWhere(render(strip), strip.getLocalBounds(), lit), 0);
}

TEST(LedStrips, ForceMutedShowsTheTextInsteadOfBars)
{
    Strip strip;
    strip.setSize(16, 181);
    auto const meter = meterAt({ 1.0f, 1.0f });
    meter->m_over.store(true);
    strip.meter = meter.get();
    strip.refresh();
    EXPECT_TRUE(strip.m_forceMuted);
    auto const image = render(strip);
    EXPECT_GT(testing_support::countWhere(image, strip.getLocalBounds(),
                                          [](juce::Colour c) { return c.getRed() > 120 && c.getGreen() < 60; }),
              30);
    EXPECT_EQ(testing_support::countWhere(
                  image, strip.getLocalBounds(),
                  [](juce::Colour c) { return c == juce::Colours::lightgreen || c == juce::Colours::orange; }),
              0);
    // The text runs upwards: it is taller than wide.
    auto const text = testing_support::boundsWhere(image, strip.getLocalBounds(),
                                                   [](juce::Colour c) { return c != juce::Colours::black; });
    EXPECT_GT(text.getHeight(), 3 * text.getWidth());
}

TEST(LedStrips, NotesAsGridAndPitchClassBars)
{
    NotesHost host;
    Strip strip;
    strip.host = &host;
    auto const lit = [](juce::Colour c) { return c != juce::Colours::black; };

    // A new strip has an empty range and draws no notes.
    strip.m_mode = Leds::NOTE_GRID;
    strip.setSize(43, 160);
    EXPECT_EQ(testing_support::countWhere(render(strip), strip.getLocalBounds(), lit), 0);

    host.hold(60);
    host.hold(61);
    strip.refresh();
    auto grid = render(strip);
    EXPECT_EQ(
        testing_support::boundsWhere(grid, grid.getBounds(), [](juce::Colour c) { return c == juce::Colours::red; }),
        juce::Rectangle<int>(1, 71, 6, 6));
    EXPECT_EQ(
        testing_support::boundsWhere(grid, grid.getBounds(), [](juce::Colour c) { return c == juce::Colours::yellow; }),
        juce::Rectangle<int>(8, 71, 6, 6));

    // Pitch classes on a 20 × 122 strip: row 10; C at (3, 112, 14, 6), B at (3, 2, 14, 6);
    // every octave lights the same bar.
    host.hold(71);
    host.hold(36);
    strip.m_mode = Leds::PITCH_CLASS_BARS;
    strip.setSize(20, 122);
    strip.refresh();
    auto bars = render(strip);
    EXPECT_EQ(
        testing_support::boundsWhere(bars, bars.getBounds(), [](juce::Colour c) { return c == juce::Colours::red; }),
        juce::Rectangle<int>(3, 112, 14, 6));
    EXPECT_EQ(testing_support::boundsWhere(bars, bars.getBounds(),
                                           [](juce::Colour c) { return c == juce::Colours::slategrey; }),
              juce::Rectangle<int>(3, 2, 14, 6));
    EXPECT_EQ(
        testing_support::boundsWhere(bars, bars.getBounds(), [](juce::Colour c) { return c == juce::Colours::coral; }),
        juce::Rectangle<int>(3, 102, 14, 6));
    EXPECT_EQ(testing_support::boundsWhere(bars, bars.getBounds(), lit), juce::Rectangle<int>(3, 2, 14, 116));
}

struct NoLock : Leds::Repainter::ILocker
{
    double enter() override { return -1.0; }
    void exit(double const&) override {}
};

// One timer refreshes and repaints every registered strip; a strip made without a
// Repainter works all the same.
TEST(LedStrips, RepainterRefreshesEveryLiveStrip)
{
    {
        Strip orphan; // no Repainter: nothing registers it, it still refreshes and paints
        orphan.setSize(10, 181);
        auto const meter = meterAt({ 1.0f });
        orphan.meter = meter.get();
        orphan.refresh();
        EXPECT_EQ(orphan.m_levels, std::vector<float> { 1.0f });
        EXPECT_EQ(column(render(orphan), 1), "..roogg"
                                             "g");
    }

    NoLock locker;
    auto repainter = std::make_unique<Leds::Repainter>(&locker);
    EXPECT_EQ(Leds::Repainter::instance(), repainter.get());
    EXPECT_EQ(repainter->m_pLocker, &locker);
    EXPECT_FALSE(repainter->isTimerRunning());

    auto first = std::make_unique<Strip>();
    auto second = std::make_unique<Strip>();
    Strip noMeter;
    EXPECT_EQ(repainter->m_leds, (std::vector<Leds*> { first.get(), second.get(), &noMeter }));

    auto const stereo = meterAt({ 0.5f, 0.25f });
    kormi::audio::LevelMeter empty;
    first->meter = stereo.get();
    second->meter = &empty;
    noMeter.m_levels = { 0.1f };
    stereo->m_over.store(true);

    repainter->startTimer(Leds::Repainter::INTERVAL_MS);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !first->m_levels.empty(); }, 2000));
    repainter->stopTimer();
    EXPECT_EQ(first->m_levels, (std::vector<float> { 0.5f, 0.25f }));
    EXPECT_TRUE(first->m_forceMuted);
    EXPECT_TRUE(stereo->m_reset.load()); // the next block starts a new peak
    EXPECT_TRUE(second->m_levels.empty());
    EXPECT_EQ(noMeter.m_levels, std::vector<float> { 0.1f }); // a null meter keeps the data

    second.reset();
    EXPECT_EQ(repainter->m_leds, (std::vector<Leds*> { first.get(), &noMeter }));
    repainter.reset();
    EXPECT_EQ(Leds::Repainter::instance(), nullptr);
    first.reset(); // outlives the Repainter without touching it
}

// Strips that show the same thing tick after tick let the Repainter rest at RESTING_MS;
// the first tick that finds a strip changed brings its own period back, and a view that
// starts it again at its own period ends a rest too. Ticks are called directly: no wait.
TEST(LedStrips, RepainterRestsWhileNoStripChangesAndWakesOnTheFirstChange)
{
    NoLock locker;
    Leds::Repainter repainter(&locker);
    auto const meter = meterAt({ 0.0f, 0.0f });
    Strip strip;
    strip.setSize(10, 181);
    strip.meter = meter.get();

    repainter.startTimer(48);
    repainter.timerCallback(); // the first look at the meter is a change: its size
    for (int i = 0; i < Leds::Repainter::QUIET_TICKS - 1; ++i)
    {
        repainter.timerCallback();
        ASSERT_FALSE(repainter.resting()) << "quiet tick " << i + 1;
    }
    repainter.timerCallback();
    EXPECT_TRUE(repainter.resting());
    EXPECT_EQ(repainter.getTimerInterval(), Leds::Repainter::RESTING_MS);

    meter->m_levels[0].store(0.5f);
    repainter.timerCallback();
    EXPECT_FALSE(repainter.resting());
    EXPECT_EQ(repainter.getTimerInterval(), 48);
    EXPECT_EQ(strip.m_levels, (std::vector<float> { 0.5f, 0.0f }));

    // Resting again (the level holds), then a view restarts it at its own period.
    for (int i = 0; i < Leds::Repainter::QUIET_TICKS; ++i)
        repainter.timerCallback();
    ASSERT_TRUE(repainter.resting());
    repainter.startTimer(50);
    repainter.timerCallback();
    EXPECT_FALSE(repainter.resting());
    EXPECT_EQ(repainter.getTimerInterval(), 50);
    for (int i = 0; i < Leds::Repainter::QUIET_TICKS; ++i)
        repainter.timerCallback();
    EXPECT_TRUE(repainter.resting()) << "a new quiet stretch counts from the restart";
    repainter.stopTimer();
}

// A tick never takes the locker (the audio engine's block lock): with the lock held by
// another thread, as the audio thread holds it for a whole block, the strips still copy
// their meters and repaint, and the holder is never waited for.
TEST(LedStrips, RepainterTicksWhileTheBlockLockIsHeld)
{
    struct HeldElsewhere : Leds::Repainter::ILocker
    {
        double enter() override
        {
            ++entered;
            lock.lock(); // would wait for the holder below
            return -1.0;
        }
        void exit(double const&) override { lock.unlock(); }
        std::mutex lock;
        std::atomic<int> entered { 0 };
    };
    HeldElsewhere locker;
    std::promise<void> held;
    std::promise<void> ticked;
    auto tickedFuture = ticked.get_future();
    std::atomic<bool> releasedByTimeout { false };
    std::thread holder([&] {
        std::lock_guard<std::mutex> hold(locker.lock);
        held.set_value();
        // Let go after 2 s at the latest, so a tick that waits fails instead of hanging.
        releasedByTimeout = tickedFuture.wait_for(std::chrono::seconds(2)) != std::future_status::ready;
    });
    held.get_future().wait();

    Leds::Repainter repainter(&locker);
    auto const meter = meterAt({ 0.5f, 0.25f });
    Strip strip;
    strip.setSize(10, 181);
    strip.meter = meter.get();
    repainter.timerCallback();
    ticked.set_value();
    holder.join();

    EXPECT_FALSE(releasedByTimeout.load()) << "the tick waited for the block lock";
    EXPECT_EQ(locker.entered.load(), 0);
    EXPECT_EQ(strip.m_levels, (std::vector<float> { 0.5f, 0.25f }));
    EXPECT_TRUE(meter->m_reset.load());
}

// A tick repaints only the strips whose picture changed: a silent page paints nothing.
TEST(LedStrips, RepainterRepaintsOnlyWhatChanged)
{
    Leds::Repainter repainter(nullptr);
    auto const quiet = meterAt({ 0.0f, 0.0f });
    auto const loud = meterAt({ 0.0f, 0.0f });
    NotesHost notes;
    Strip a, b, keys;
    a.meter = quiet.get();
    b.meter = loud.get();
    keys.m_mode = Leds::NOTE_GRID;
    keys.host = &notes;

    repainter.timerCallback();
    EXPECT_EQ(repainter.m_changed, (std::vector<Leds*> { &a, &b, &keys })) << "the first tick paints every strip";
    repainter.timerCallback();
    EXPECT_TRUE(repainter.m_changed.empty()) << "nothing changed";

    struct Step
    {
        char const* what;
        std::function<void()> change;
        std::vector<Leds*> repainted;
    };
    Step const steps[] = {
        { "a level rises", [&] { loud->m_levels[1].store(0.5f); }, { &b } },
        { "it holds (the meter reset, the block peaks again)", [&] { loud->m_levels[1].store(0.5f); }, {} },
        { "it falls to silence", [&] { loud->m_levels[1].store(0.0f); }, { &b } },
        { "an overload", [&] { quiet->m_over.store(true); }, { &a } },
        { "still over", [] {}, {} },
        { "a key held", [&] { notes.hold(60); }, { &keys } },
        { "still held", [] {}, {} },
        { "a strip bypassed", [&] { a.bypass = true; }, { &a } },
        { "a meter of one channel more",
          [&] {
              b.meter = meterAt({ 0.0f, 0.0f, 0.0f }).release();
          },
          { &b } },
    };
    for (auto const& step : steps)
    {
        step.change();
        repainter.timerCallback();
        EXPECT_EQ(repainter.m_changed, step.repainted) << step.what;
    }
    delete b.meter;
    b.meter = nullptr;
}

// A refresh marks as dirty the pixels whose picture changed and no others: every pixel
// that differs between the strip drawn before and after lies in dirtyArea(), and the area
// reaches no further than those pixels' rows (and a pixel more each way for the edges)
// within the bars' columns. Levels that change no pixel mark nothing.
TEST(LedStrips, RefreshMarksOnlyThePixelsThatChange)
{
    struct Case
    {
        char const* name;
        float before[2], after[2];
        bool marks;
    };
    float const tiny = fromDb(-30.0f) * (1.0f - 1.0e-6f); // moves the top by far less than a pixel
    Case const cases[] = {
        { "the same levels", { 0.5f, 0.25f }, { 0.5f, 0.25f }, false },
        { "a sub-pixel fall", { fromDb(-30.0f), 0.0f }, { tiny, 0.0f }, false },
        { "within what orange covers", { fromDb(-3.0f), 0.0f }, { fromDb(-4.0f), 0.0f }, false },
        { "a rise in the green", { fromDb(-30.0f), 0.0f }, { fromDb(-20.0f), 0.0f }, true },
        { "silence to 0 dB on the right", { 0.0f, 0.0f }, { 0.0f, 1.0f }, true },
        { "across -6 dB", { fromDb(-12.0f), fromDb(-12.0f) }, { fromDb(-3.0f), fromDb(-12.0f) }, true },
        { "above 0 dB, falling", { fromDb(9.0f), fromDb(2.0f) }, { fromDb(6.0f), fromDb(1.0f) }, true },
        { "back to silence", { fromDb(2.0f), fromDb(-50.0f) }, { 0.0f, 0.0f }, true },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        Strip strip;
        strip.setSize(10, 181);
        auto const meter = meterAt({ c.before[0], c.before[1] });
        strip.meter = meter.get();
        ASSERT_TRUE(strip.refresh()); // the first look: everything
        EXPECT_EQ(strip.dirtyArea().getBounds(), strip.getLocalBounds());
        auto const before = render(strip);
        for (int i = 0; i < 2; ++i)
            meter->m_levels[(size_t) i].store(c.after[i]);
        strip.refresh();
        auto const after = render(strip);
        juce::Rectangle<int> differing;
        for (int y = 0; y < after.getHeight(); ++y)
            for (int x = 0; x < after.getWidth(); ++x)
                if (before.getPixelAt(x, y) != after.getPixelAt(x, y))
                {
                    differing = differing.getUnion({ x, y, 1, 1 });
                    EXPECT_TRUE(strip.dirtyArea().containsPoint({ x, y }))
                        << "pixel " << x << ", " << y << " not marked";
                }
        EXPECT_EQ(!strip.dirtyArea().isEmpty(), c.marks) << strip.dirtyArea().getBounds().toString();
        if (!c.marks)
            continue;
        auto const reach = juce::Rectangle<int>(0, differing.getY() - 2, strip.getWidth(), differing.getHeight() + 4);
        EXPECT_TRUE(reach.contains(strip.dirtyArea().getBounds()))
            << strip.dirtyArea().getBounds().toString() << " beyond " << reach.toString();
        for (auto const& area : strip.dirtyArea())
            EXPECT_FALSE(area.intersects(juce::Rectangle<int>(4, 0, 2, 181))) << "the gap between the bars";
    }
}

// Notes: the cell of a key that lit or went out; a second key of a lit pitch class marks
// nothing; the first refresh of a mode, or a new size, marks the whole strip.
TEST(LedStrips, RefreshMarksTheNotesThatChange)
{
    NotesHost host;
    Strip strip;
    strip.host = &host;
    strip.m_mode = Leds::NOTE_GRID;
    strip.setSize(43, 160);
    strip.refresh();
    EXPECT_EQ(strip.dirtyArea().getBounds(), strip.getLocalBounds());
    host.hold(60);
    ASSERT_TRUE(strip.refresh());
    EXPECT_EQ(strip.dirtyArea().getBounds(),
              juce::Rectangle<int>(1, 71, 6, 6)); // as drawn (NotesAsGridAndPitchClassBars)
    host.hold(61);
    host.state.m_counts[60] = 0;
    ASSERT_TRUE(strip.refresh());
    EXPECT_EQ(strip.dirtyArea().getNumRectangles(), 2);
    EXPECT_EQ(strip.dirtyArea().getBounds(), juce::Rectangle<int>(1, 71, 13, 6));

    strip.m_mode = Leds::PITCH_CLASS_BARS;
    strip.setSize(20, 122);
    strip.refresh();
    EXPECT_EQ(strip.dirtyArea().getBounds(), strip.getLocalBounds());
    host.hold(73); // C#, as 61
    EXPECT_TRUE(strip.refresh());
    EXPECT_TRUE(strip.dirtyArea().isEmpty()) << strip.dirtyArea().getBounds().toString();
    host.hold(36); // C: its bar at (3, 112, 14, 6)
    ASSERT_TRUE(strip.refresh());
    EXPECT_EQ(strip.dirtyArea().getBounds(), juce::Rectangle<int>(3, 112, 14, 6));
    EXPECT_FALSE(strip.refresh()) << "nothing changed";
    EXPECT_TRUE(strip.dirtyArea().isEmpty());
}

// What a performer sees on the mixer: strips at −20, −3, 0 and +6 dB and a muted one.
TEST(LedStrips, MeterSnapshot)
{
    juce::Component panel;
    panel.setSize(5 * 30 + 10, 201);
    std::vector<std::unique_ptr<kormi::audio::LevelMeter>> meters;
    std::vector<std::unique_ptr<Strip>> strips;
    float const levels[] = { fromDb(-20.0f), fromDb(-3.0f), 1.0f, fromDb(6.0f), 1.0f };
    for (int i = 0; i < 5; ++i)
    {
        meters.push_back(meterAt({ levels[i], levels[i] * 0.8f }));
        meters.back()->m_over.store(i == 4);
        strips.push_back(std::make_unique<Strip>());
        strips.back()->meter = meters.back().get();
        strips.back()->setBounds(10 + 30 * i, 10, 20, 181);
        strips.back()->refresh();
        panel.addAndMakeVisible(*strips.back());
    }
    auto const image =
        testing_support::snapshotOn(panel, kormi::ui::Constants::Color::BACKGROUND_MIXER, "kormi/ui/leds.png");
    // −20 dB: green only, starting at depth 124; +6 dB: red reaches up to depth 24.
    double const s = 181 / Leds::SCALE_UNITS;
    EXPECT_EQ(colourAt(image, 12, 10 + (int) std::lround(126 * s)), 'g');
    EXPECT_EQ(colourAt(image, 12, 10 + (int) std::lround(121 * s)), '.');
    EXPECT_EQ(colourAt(image, 102, 10 + (int) std::lround(26 * s)), 'r');
    EXPECT_EQ(colourAt(image, 102, 10 + (int) std::lround(22 * s)), '.');
    EXPECT_EQ(testing_support::countWhere(image, { 130, 10, 20, 181 },
                                          [](juce::Colour c) { return c == juce::Colours::lightgreen; }),
              0);
    for (auto& strip : strips)
        panel.removeChildComponent(strip.get());
}
} // namespace ui_audio_test
} // namespace
