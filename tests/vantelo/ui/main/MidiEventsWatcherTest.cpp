/*
 * Feeds a MidiEventsWatcher by hand and reads the result from its public members. Messages go in
 * through sourceMidiEvent and stay pending until a refresh, which puts notes into the keyboard
 * state and other messages into the log. The order is therefore watch, send, refresh, check, and a
 * check made before the refresh sees the old state. Most tests use a watcher of their own with a
 * ToneSource as the track. The menu test instead drives the main component's watcher through the
 * instrument menu's command, and another test sends from a second thread while watching is
 * switched on and off.
 */
#include "vantelo/ui/main/MidiEventsWatcher.h"

#include "support/MessageLoop.h"
#include "support/Snapshot.h"
#include "support/XServer.h"
#include "support/plugins/CountingFormat.h"
#include "support/engine/EngineGraph.h"
#include "vantelo/audio/VInstrument.h"
#include "vantelo/ui/main/AuxiliaryWindow.h"
#include "vantelo/ui/main/MainAtHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
namespace events_watcher_test
{
using vantelo::AudioSource;
using vantelo::ui::AuxiliaryWindow;
using vantelo::ui::MidiEventsWatcher;
using vantelo::ui::SelectInstrumentComponent;

/** What the timer would do: one refresh now. */
void refresh(MidiEventsWatcher& watcher)
{
    // The direct call makes delivery synchronous: the next check does not depend on when the
    // running timer gets its turn on the message loop.
    watcher.timerCallback();
}

// Splits the log into its entries. Each entry ends in a line break, so "a\nb\n" splits into "a",
// "b" and an empty last string; removing empty strings leaves the two entries that the tests
// count.
juce::StringArray logLines(MidiEventsWatcher& watcher)
{
    juce::StringArray lines;
    lines.addLines(watcher.m_log.getText());
    lines.removeEmptyStrings();
    return lines;
}

TEST(MidiEventsWatcher, IdleShowsTheHint)
{
    MidiEventsWatcher watcher;
    // The text is spelled out here. The other tests compare with HINT_TEXT and would follow a
    // changed constant without failing.
    EXPECT_EQ(watcher.m_log.getText(), "Add a track to watch its midi events...");
    EXPECT_TRUE(watcher.m_log.isMultiLine());
    EXPECT_TRUE(watcher.m_log.isReadOnly());
    EXPECT_FALSE(watcher.m_log.isCaretVisible());
    EXPECT_EQ(watcher.watchedSource(), nullptr);
    EXPECT_FALSE(watcher.isTimerRunning());
    // The watcher registers itself under its interface while it is constructed, so instance()
    // finds it without being handed a reference.
    EXPECT_EQ(Highlander<vantelo::ui::IMidiEventsWatcher>::instance(), &watcher);
}

TEST(MidiEventsWatcher, NotesReachOnlyTheKeyboardOtherMessagesOnlyTheLog)
{
    // Declared before the watcher and so destroyed after it: the watched track outlives its
    // watcher here.
    engine_graph::ToneSource track(1, AudioSource::procSources);
    MidiEventsWatcher watcher;
    watcher.watch(&track);
    EXPECT_EQ(watcher.watchedSource(), &track);
    EXPECT_TRUE(watcher.m_log.isEmpty()) << "the hint goes";
    EXPECT_TRUE(watcher.isTimerRunning());

    watcher.sourceMidiEvent(&track, juce::MidiMessage::noteOn(3, 60, (juce::uint8) 100));
    watcher.sourceMidiEvent(&track, juce::MidiMessage::noteOn(3, 64, (juce::uint8) 90));
    refresh(watcher);
    EXPECT_TRUE(watcher.m_keyboardState.isNoteOn(3, 60));
    EXPECT_TRUE(watcher.m_keyboardState.isNoteOn(3, 64));
    // Keys are held per channel: note 60 on channel 3 leaves note 60 on channel 1 up.
    EXPECT_FALSE(watcher.m_keyboardState.isNoteOn(1, 60));
    EXPECT_TRUE(watcher.m_log.isEmpty());

    // A note-on of velocity 0 releases, as a note-off does; a controller is one line.
    auto const controller = juce::MidiMessage::controllerEvent(3, 7, 100);
    watcher.sourceMidiEvent(&track, juce::MidiMessage::noteOn(3, 60, (juce::uint8) 0));
    watcher.sourceMidiEvent(&track, juce::MidiMessage::noteOff(3, 64));
    watcher.sourceMidiEvent(&track, controller);
    refresh(watcher);
    EXPECT_FALSE(watcher.m_keyboardState.isNoteOn(3, 60));
    EXPECT_FALSE(watcher.m_keyboardState.isNoteOn(3, 64));
    EXPECT_EQ(logLines(watcher), juce::StringArray(controller.getDescription()));
    // logLines drops empty strings and would hide a doubled line break, so the raw text is
    // compared as well.
    EXPECT_EQ(watcher.m_log.getText(), controller.getDescription() + "\n");

    // Another source: empty log and keys.
    engine_graph::ToneSource other(2, AudioSource::procSources);
    // A held key and a logged line on the old track give the switch something to clear.
    watcher.sourceMidiEvent(&track, juce::MidiMessage::noteOn(1, 40, (juce::uint8) 100));
    watcher.sourceMidiEvent(&track, juce::MidiMessage::programChange(1, 5));
    refresh(watcher);
    watcher.sourceMidiEvent(&track, juce::MidiMessage::programChange(1, 6)); // pending when switching
    watcher.watch(&other);
    EXPECT_TRUE(watcher.m_log.isEmpty());
    EXPECT_FALSE(watcher.m_keyboardState.isNoteOn(1, 40));
    // Without this refresh a leftover would go unnoticed: program change 6 was still pending when
    // the switch came, and only a refresh could bring it into the log.
    refresh(watcher);
    EXPECT_TRUE(watcher.m_log.isEmpty()) << "what the old track sent stays behind";
    // The second source is declared after the watcher and is destroyed before it, so watching ends
    // here first.
    watcher.reset();
    EXPECT_EQ(watcher.m_log.getText(), MidiEventsWatcher::HINT_TEXT);
}

// A system-exclusive message is one line while it fits a pending slot; a longer one is
// dropped on the sender's side, as a message is when the queue is full, never cut short.
TEST(MidiEventsWatcher, ASysExUpToTheSlotSizeIsOneLineALongerOneIsDropped)
{
    engine_graph::ToneSource track(1, AudioSource::procSources);
    MidiEventsWatcher watcher;
    watcher.watch(&track);
    // A system-exclusive message gets a start and an end byte around its body, so a body of
    // MAX_MESSAGE_BYTES - 2 makes a message of exactly the slot size. The byte pushed later makes
    // it one too long.
    std::vector<juce::uint8> body(MidiEventsWatcher::MAX_MESSAGE_BYTES - 2, 0x11);
    auto const fits = juce::MidiMessage::createSysExMessage(body.data(), (int) body.size());
    ASSERT_EQ(fits.getRawDataSize(), MidiEventsWatcher::MAX_MESSAGE_BYTES);
    body.push_back(0x22);
    auto const longer = juce::MidiMessage::createSysExMessage(body.data(), (int) body.size());
    // The longer message goes first, so the single line in the log also shows that a dropped
    // message does not hold up the next one.
    watcher.sourceMidiEvent(&track, longer);
    watcher.sourceMidiEvent(&track, fits);
    refresh(watcher);
    EXPECT_EQ(logLines(watcher), juce::StringArray(fits.getDescription()));
}

TEST(MidiEventsWatcher, LongLogLosesOneTopLinePerMessage)
{
    engine_graph::ToneSource track(1, AudioSource::procSources);
    MidiEventsWatcher watcher;
    watcher.setSize(600, 400);
    watcher.watch(&track);
    int value = 0;
    auto send = [&] {
        // The remainder keeps the controller value within 0 to 127 however many messages the loop
        // needs, and makes neighbouring lines differ, so a line can be told from the one before
        // it.
        watcher.sourceMidiEvent(&track, juce::MidiMessage::controllerEvent(1, 10, value % 128));
        ++value;
        refresh(watcher);
    };
    // Fills the log until its text first passes the limit; from there on each new message has to
    // push a line out.
    while (watcher.m_log.getTotalNumChars() <= MidiEventsWatcher::MAX_LOG_CHARACTERS)
        send();
    for (int n = 0; n < 5; ++n)
    {
        auto const before = logLines(watcher);
        send();
        auto const after = logLines(watcher);
        ASSERT_EQ(after.size(), before.size()) << "one line in, one line out";
        // The old second line is now the first, so the line that went was the top one.
        EXPECT_EQ(after[0], before[1]);
        // send() has already counted up, hence value - 1: after sending 130 % 128 = 2, value is
        // 131 and (131 - 1) % 128 is 2 again.
        EXPECT_EQ(after[after.size() - 1],
                  juce::MidiMessage::controllerEvent(1, 10, (value - 1) % 128).getDescription());
    }
}

TEST(MidiEventsWatcher, DestroyedSourceReturnsToTheHint)
{
    MidiEventsWatcher watcher;
    {
        // Here the track dies first, while it is still watched and its key is down. Nobody calls
        // reset(), so its destruction alone has to bring back the hint, stop the timer and release
        // the key.
        engine_graph::ToneSource track(1, AudioSource::procSources);
        watcher.watch(&track);
        watcher.sourceMidiEvent(&track, juce::MidiMessage::noteOn(1, 50, (juce::uint8) 100));
        refresh(watcher);
    }
    EXPECT_EQ(watcher.watchedSource(), nullptr);
    EXPECT_FALSE(watcher.isTimerRunning());
    EXPECT_EQ(watcher.m_log.getText(), MidiEventsWatcher::HINT_TEXT);
    EXPECT_FALSE(watcher.m_keyboardState.isNoteOn(1, 50));
}

TEST(MidiEventsWatcher, Layout)
{
    MidiEventsWatcher watcher;
    // The expected bounds follow from a 7-pixel margin and gap and a keyboard 64 high at the
    // bottom. For 600x400 the width is 600 - 14 = 586, the keyboard starts at 400 - 7 - 64 = 329,
    // and the log ends a gap above it, 329 - 7 - 7 = 315 high. At height 85 the keyboard and gap
    // use up all 71 pixels inside the margins, so the log gets 0. At 10x10 the margins exceed the
    // size, and both sizes stop at 0 instead of going negative.
    struct Case
    {
        int w, h;
        juce::Rectangle<int> log, keyboard;
    };
    for (auto const& c :
         { Case { 600, 400, { 7, 7, 586, 315 }, { 7, 329, 586, 64 } },
           Case { 300, 85, { 7, 7, 286, 0 }, { 7, 14, 286, 64 } }, Case { 10, 10, { 7, 7, 0, 0 }, { 7, 7, 0, 0 } } })
    {
        watcher.setSize(c.w, c.h);
        EXPECT_EQ(watcher.m_log.getBounds(), c.log) << c.w << "x" << c.h;
        EXPECT_EQ(watcher.m_keyboard.getBounds(), c.keyboard) << c.w << "x" << c.h;
    }
}

// The instrument menu's watch command starts watching, and on the watched track stops.
TEST(MidiEventsWatcher, TheMenuCommandStartsAndStops)
{
    // The auxiliary window is a desktop window.
    testing_support::withDesktopWindows([&] {
        // The application's main component, whose events watcher the command drives and the window shows.
        testing_support::MainAtHome home;
        home.makeMain();
        auto* panel = dynamic_cast<MidiEventsWatcher*>(
            vantelo::ui::MainComponent::panel(vantelo::ui::MainViews::Panel::eventsWatcher));
        ASSERT_NE(panel, nullptr);
        auto& watcher = *panel;
        engine_graph::ToneSource track(1, AudioSource::procSources);
        // The selected tab is static and may carry over from an earlier test in the run; this
        // gives a known start.
        AuxiliaryWindow::m_selected = 0;
        // The menu's watch item (offered for a track with an instrument): its text says what a click will do.
        track.setInstrument(
            std::make_shared<vantelo::VInstrument>(std::make_unique<vantelo::testing::CountingProcessor>(
                vantelo::testing::describe("VST3", "Keys", 0, 11))),
            true);
        // Builds the menu anew at each call, because the item's text depends on what is being
        // watched at that moment. A menu without the item gives an empty string, which fails the
        // comparisons.
        auto const watchText = [&track] {
            auto const menu = SelectInstrumentComponent::getInstrumentsMenuStatic(
                &track, SelectInstrumentComponent::MENU_PLUGINS | SelectInstrumentComponent::MENU_WATCH);
            for (juce::PopupMenu::MenuItemIterator it(*menu, true); it.next();)
                if (it.getItem().itemID == SelectInstrumentComponent::ID_WATCH)
                    return it.getItem().text;
            return juce::String();
        };
        EXPECT_EQ(watchText(), "Watch Midi Events...");
        SelectInstrumentComponent::selectInstrument(&track, SelectInstrumentComponent::ID_WATCH, nullptr, nullptr);
        EXPECT_EQ(watcher.watchedSource(), &track);
        EXPECT_TRUE(watcher.isTimerRunning());
        auto* window = Highlander<vantelo::ui::AuxiliaryWindow>::instance();
        ASSERT_NE(window, nullptr) << "the window that shows it";
        ASSERT_NE(window->m_tabs.getSelected(), nullptr);
        EXPECT_EQ(window->m_tabs.getSelected()->getButtonText(), "M.EVENTS") << "the watcher's tab in front";
        EXPECT_EQ(watchText(), "Stop Watching Midi Events");
        // The same call as before: the command toggles, and stops because this track is the one
        // being watched.
        SelectInstrumentComponent::selectInstrument(&track, SelectInstrumentComponent::ID_WATCH, nullptr, nullptr);
        EXPECT_EQ(watcher.watchedSource(), nullptr);
        EXPECT_EQ(watcher.m_log.getText(), MidiEventsWatcher::HINT_TEXT);
        EXPECT_EQ(watchText(), "Watch Midi Events...");
        // The window shows a panel of the main component, so it is deleted while home still
        // exists.
        delete Highlander<vantelo::ui::AuxiliaryWindow>::instance();
        track.setInstrument(nullptr, true);
    });
}

// A sender thread while the message thread watches and stops watching, over and over.
TEST(MidiEventsWatcher, SenderThreadWhileWatchingToggles)
{
    engine_graph::ToneSource track(1, AudioSource::procSources);
    MidiEventsWatcher watcher;
    std::atomic<bool> stop { false };
    std::atomic<int> sent { 0 };
    std::thread sender([&] {
        // The upper bound ends the thread even if the stop flag is never set.
        for (int n = 0; n < 20000 && !stop.load(); ++n)
        {
            // Odd turns send notes and even turns controllers, so both the keyboard and the log
            // path run against the toggling.
            watcher.sourceMidiEvent(&track, (n & 1) ? juce::MidiMessage::noteOn(1, 60 + n % 12, (juce::uint8) 90)
                                                    : juce::MidiMessage::controllerEvent(1, 1, n % 128));
            sent.store(n + 1);
            std::this_thread::yield(); // leaves the lock to the message thread
        }
    });
    // Waits until the sender is really running; otherwise all 50 rounds could pass before its
    // first message.
    while (sent.load() < 10)
        std::this_thread::yield();
    for (int n = 0; n < 50; ++n)
    {
        watcher.watch(&track);
        refresh(watcher);
        watcher.reset();
    }
    stop.store(true);
    // The join must come before the watcher is read and destroyed, as the thread holds a reference
    // to it.
    sender.join();
    // The last round ended in reset(), and messages sent after that must not replace the hint.
    EXPECT_EQ(watcher.m_log.getText(), MidiEventsWatcher::HINT_TEXT);
}

// The watcher as the performer sees it in the auxiliary window.
TEST(MidiEventsWatcher, Snapshot)
{
    engine_graph::ToneSource track(1, AudioSource::procSources);
    MidiEventsWatcher watcher;
    watcher.setSize(640, 300);
    watcher.watch(&track);
    // Four messages for the log and a held chord of three keys, so both halves of the picture have
    // something to show.
    for (auto const& m :
         { juce::MidiMessage::programChange(1, 24), juce::MidiMessage::controllerEvent(1, 7, 100),
           juce::MidiMessage::controllerEvent(1, 10, 64), juce::MidiMessage::pitchWheel(1, 9000),
           juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), juce::MidiMessage::noteOn(1, 64, (juce::uint8) 100),
           juce::MidiMessage::noteOn(1, 67, (juce::uint8) 100) })
        watcher.sourceMidiEvent(&track, m);
    refresh(watcher);
    testing_support::pumpMessages(50);
    auto const image = testing_support::snapshotOn(watcher, juce::Colour(0xFF1E2B3C), "vantelo/ui/events_watcher.png");
    EXPECT_EQ(image.getHeight(), 300);
}
} // namespace events_watcher_test
} // namespace
