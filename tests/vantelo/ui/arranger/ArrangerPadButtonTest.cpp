/*
 * Drives the four pad buttons of the arranger page with clicks, menu choices, drops, pad reports
 * and console ticks, and checks what they request, show and light. A click becomes a selectPad
 * request: a PadRequests object records it, and without one the page itself acts on the real pads.
 * News of a pad comes back through the controller. From another thread, an assignment report waits
 * for the message loop and a status report for the next tick, while on the message thread both
 * take effect at once. Settings and the double-click time frame outlive a test, so they are put
 * back afterwards.
 */
#include "vantelo/ui/arranger/PadButton.h"

#include "support/FakeProgressFront.h"
#include "support/LogCapture.h"
#include "support/MessageLoop.h"
#include "support/TempHome.h"
#include "support/arranger/ArrangerRig.h"
#include "support/arranger/PresetFiles.h"
#include "support/arranger/StandInPage.h"
#include "kormi/IDoubleClick.h"
#include "kormi/ui/uidef.h"
#include "vantelo/arranger/ArrangerGroups.h"
#include "vantelo/settings/AutoReinstate.h"
#include "vantelo/settings/Options.h"
#include "vantelo/style/Style.h"
#include "vantelo/ui/arranger/ArrangerControllerComponent.h"
#include "vantelo/ui/arranger/ArrangerLower.h"
#include "vantelo/ui/arranger/ArrangerMixer.h"
#include "vantelo/ui/browsers/AudioTreeComponent.h"
#include "vantelo/ui/browsers/PadTreeComponent.h"
#include "support/Snapshot.h"
#include "support/audio/AllocationHook.h"
#include "support/XServer.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
namespace arranger_pad_button_test
{
using vantelo::ArrangerPad;
using vantelo::ui::ArrangerComponent;
using vantelo::ui::PadButton;
using Controller = ArrangerComponent::Controller;
namespace Id = vantelo::Settings::Id;

/** The page's pad requests, as "n" or "n syncro". */
struct PadRequests : vantelo::MidiController::Functional::ISelection
{
    void selectView(int) override {}
    void encoderNavigation(int, int) override {}
    void selectFile(int) override {}
    void selectPage(int) override {}
    void selectMelodyTrack(int) override {}
    void selectStylePreset(int) override {}
    // The index counts from zero, so "1 syncro" comes from the button that reads "2".
    void selectPad(int index, bool syncro) override { m_calls.add(juce::String(index) + (syncro ? " syncro" : "")); }
    void scrollLyrics(bool) override {}
    juce::StringArray m_calls;
};

/*  The page (stand-in mixers) over the real arranger offline with its real pads; pad
    files go into the pads folder. The page is the navigation target unless a test puts
    PadRequests in front.
*/
struct PadRig
{
    // Fills m_standIn's page and arranger; m_rig and m_page below refer to those very pointers, so
    // they must not be used before this.
    PadRig() { m_standIn.make(); }
    ~PadRig()
    {
        // The page goes before the arranger it shows, and the settings manager goes after both.
        // The defaults come back last, so that the next test does not start with changed settings.
        m_standIn.m_page.reset();
        m_standIn.m_rig.reset();
        m_manager.reset();
        vantelo::Settings::resetToDefaults();
    }

    vantelo::ArrangerPads& pads() { return *m_rig->preset().m_pPads; }
    Controller& controller() { return m_page->lower().controller(); }
    // Pads count from 0 to 3. The cast is to a reference, so a button of another type throws
    // instead of yielding a null pointer.
    PadButton& button(int n) { return dynamic_cast<PadButton&>(controller().button(Controller::PAD_FIRST + n)); }
    // Writes a one-part pad style into the pads folder and assigns it. The pad object stays in its
    // slot when its content changes, so the returned reference remains usable after later
    // assignments.
    ArrangerPad& midiPad(int n, juce::String const& name = "Strings.mid")
    {
        auto const file = m_folders.m_pads.getChildFile(name);
        testing_support::writePadStyle(file, { { "Loop", 100 } }, 1);
        pads().assign(n, ArrangerPad::MIDI, file, nullptr);
        return *pads().pad(n);
    }
    // The same for a sound file. The button already shows the new name when this returns, which
    // the tests rely on.
    ArrangerPad& audioPad(int n, juce::String const& name = "Rain.wav")
    {
        auto const file = m_folders.m_pads.getChildFile(name);
        testing_support::writeWav(file, 48000);
        pads().assign(n, ArrangerPad::AUDIO, file, nullptr);
        return *pads().pad(n);
    }
    juce::DragAndDropTarget::SourceDetails drag(juce::var const& id, juce::File const& file)
    {
        // Needs no delete: the var built from it shares ownership by reference count.
        auto* d = new juce::DynamicObject();
        // A void id leaves the property out altogether, which makes a drag that carries no kind.
        if (!id.isVoid())
            d->setProperty("id", id);
        d->setProperty("value", file.getFullPathName());
        return { juce::var(d), nullptr, {} };
    }
    /** The menu's items as "text" or "text (greyed)". */
    static juce::StringArray items(juce::PopupMenu const& menu)
    {
        // Only the top level is walked, since the iterator does not enter submenus by default.
        juce::StringArray texts;
        juce::PopupMenu::MenuItemIterator it(menu);
        while (it.next())
            texts.add(it.getItem().text + (it.getItem().isEnabled ? "" : " (greyed)"));
        return texts;
    }
    // Runs the item's action directly without opening the menu. A text that is not in the menu
    // does nothing, so a test has to check the effect it expects.
    static void choose(juce::PopupMenu const& menu, juce::String const& text)
    {
        juce::PopupMenu::MenuItemIterator it(menu);
        while (it.next())
            if (it.getItem().text == text && it.getItem().action)
                it.getItem().action();
    }

    // Declared first, so the temporary home exists before the settings manager and the preset
    // folders are made, and is removed after them.
    testing_support::TempHome m_home;
    std::unique_ptr<vantelo::Settings::Manager> m_manager = vantelo::Settings::Manager::create();
    testing_support::PresetFolders m_folders;
    testing_support::StandInPage m_standIn;
    std::unique_ptr<testing_support::ArrangerRig>& m_rig = m_standIn.m_rig;
    std::unique_ptr<ArrangerComponent>& m_page = m_standIn.m_page;
};

auto const LEFT = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier);
auto const COMMAND_LEFT =
    juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::commandModifier);

// What the four buttons carry, and how clicks become pad requests.
TEST(ArrangerPadButtonTest, ClicksAskForThePad)
{
    PadRig rig;
    for (int n = 0; n < 4; ++n)
    {
        EXPECT_EQ(rig.button(n).getText(), juce::String(n + 1));
        // Two function numbers for each button, with the second 5 above the first: button 2
        // carries 116 and 121.
        EXPECT_EQ(rig.button(n).funcs(), (std::vector<int> { 114 + n, 119 + n }));
        EXPECT_EQ(rig.button(n).m_fillColour, kormi::ui::Constants::Color::BACKGROUND_TAB);
    }
    // The setting goes back by itself at the end of the scope. TIME_FRAME is a separate static
    // value that this object does not cover, so it is saved here and restored on the last line.
    vantelo::Settings::AutoReinstate frame(Id::double_click_time_frame, 20);
    auto const savedFrame = kormi::IDoubleClick::TIME_FRAME.load();
    kormi::IDoubleClick::TIME_FRAME = 20;
    PadRequests requests;

    // The setting off: every plain click at once, Command arms; other buttons nothing.
    rig.button(1).clicked(LEFT);
    rig.button(2).clicked(COMMAND_LEFT);
    rig.button(2).clicked(juce::ModifierKeys(juce::ModifierKeys::middleButtonModifier));
    EXPECT_EQ(requests.m_calls.joinIntoString(","), "1,2 syncro");

    // On, the arranger stopped: a lone press is decided when the time frame has passed.
    requests.m_calls.clear();
    vantelo::Settings::AutoReinstate doubleClick(Id::pads_double_click, true);
    rig.button(3).clicked(LEFT);
    // No message has been pumped since the click, so a decision taken later cannot have arrived
    // yet.
    EXPECT_TRUE(requests.m_calls.isEmpty()) << "not before the time frame";
    ASSERT_TRUE(testing_support::pumpUntil([&] { return requests.m_calls.size() == 1; }, 1000));
    EXPECT_EQ(requests.m_calls[0], "3");
    // Two presses: armed at the second; a later lone press is one request more.
    rig.button(3).clicked(LEFT);
    // The second press settles the pair at once. The first press adds no request of its own, so
    // the list grows from "3" to "3,3 syncro" and not by two.
    rig.button(3).clicked(LEFT);
    EXPECT_EQ(requests.m_calls.joinIntoString(","), "3,3 syncro");
    rig.button(3).clicked(LEFT);
    // Waiting for the third entry also gives a leftover decision from the pair the chance to show
    // up as one request too many.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return requests.m_calls.size() == 3; }, 1000));
    EXPECT_EQ(requests.m_calls.joinIntoString(","), "3,3 syncro,3");
    rig.button(0).clicked(COMMAND_LEFT);
    // Read straight after the click, with no pumping. An index past the end of a StringArray gives
    // an empty string, so a missing request fails the comparison without a crash.
    EXPECT_EQ(requests.m_calls[3], "0 syncro") << "Command never waits";

    // The arranger playing: at once again.
    requests.m_calls.clear();
    rig.m_rig->arranger().play();
    // Makes sure the next click really meets a playing arranger; otherwise it would be waiting for
    // the time frame.
    ASSERT_TRUE(rig.m_rig->arranger().isPlaying(false));
    rig.button(2).clicked(LEFT);
    EXPECT_EQ(requests.m_calls.joinIntoString(","), "2");
    rig.m_rig->arranger().stop();
    kormi::IDoubleClick::TIME_FRAME = savedFrame;
}

// The page's selectPad by the pad's state, reached through real clicks; a pending pad flashes.
// (A style pad is marked playing by its flag: its engine is not rendered here.)
TEST(ArrangerPadButtonTest, SelectPadByState)
{
    PadRig rig;
    // The same pad object serves the cases for pad 1, so each case starts from the state the
    // previous one left.
    auto& midi = rig.midiPad(1);
    auto& flash = rig.controller().tempoFlash();
    // Builds the preparation step for a case. arrangerPlays is captured by value because it is
    // gone when the step runs; the pad and the rig outlive it and are taken by reference.
    auto const playing = [&](bool arrangerPlays) {
        return [&midi, &rig, arrangerPlays] {
            // With one argument setFlags only adds flags. The two-argument form used further down
            // clears those in the second.
            midi.setFlags(ArrangerPad::PAD_PLAYING | ArrangerPad::PAD_SYNCRO);
            if (arrangerPlays)
                rig.m_rig->arranger().play();
        };
    };
    // before prepares the state, the click follows, and expected is polled until it holds.
    struct Case
    {
        char const* name;
        int pad;
        std::function<void()> before;
        juce::ModifierKeys modifiers;
        std::function<bool()> expected;
    };
    // The order carries the test: Command arms and starts the pad, Command again finds it armed
    // and disarms it, and a plain click then starts it unarmed. The last two cases set the playing
    // flag themselves.
    std::vector<Case> const cases {
        { "empty: nothing", 0, [] {}, COMMAND_LEFT,
          [&] { return rig.pads().pad(0)->m_flags.load() == ArrangerPad::PAD_SYNC_CURSOR; } },
        { "stopped, not armed: armed and started (pending, flashing)", 1, [] {}, COMMAND_LEFT,
          [&] {
              // Arming alone is not enough here: the pad must also be waiting, and its own button
              // must be among those that flash.
              return midi.hasFlag(ArrangerPad::PAD_SYNCRO) && midi.hasFlag(ArrangerPad::PAD_WAITING)
                     && flash.contains(&rig.button(1));
          } },
        { "stopped and armed: only disarmed", 1, [] {}, COMMAND_LEFT,
          [&] {
              // The second click has to withdraw the pending start completely, including the
              // flashing.
              return !midi.hasFlag(ArrangerPad::PAD_SYNCRO) && !midi.hasFlag(ArrangerPad::PAD_WAITING)
                     && !flash.contains(&rig.button(1)) && !midi.isStarting();
          } },
        { "stopped, plain: started unarmed", 1, [] {}, LEFT,
          [&] { return !midi.hasFlag(ArrangerPad::PAD_SYNCRO) && midi.isStarting(); } },
        { "playing, arranger stopped: a syncro stop waits", 1, playing(false), LEFT,
          [&] { return !midi.hasFlag(ArrangerPad::PAD_PLAYING) && midi.hasFlag(ArrangerPad::PAD_WAITING); } },
        { "playing, arranger playing: syncro dropped, stopped", 1, playing(true), LEFT,
          [&] {
              // Here no waiting flag may remain, in contrast to the case before, where the stop is
              // still pending.
              return !midi.hasFlag(ArrangerPad::PAD_PLAYING) && !midi.hasFlag(ArrangerPad::PAD_SYNCRO)
                     && !midi.hasFlag(ArrangerPad::PAD_WAITING);
          } },
    };
    for (auto const& c : cases)
    {
        // Runs directly before the click, so that neither an earlier case nor its pumping can
        // disturb the prepared flags.
        c.before();
        rig.button(c.pad).clicked(c.modifiers);
        EXPECT_TRUE(testing_support::pumpUntil(c.expected, 1000)) << c.name;
    }
    rig.m_rig->arranger().stop();
    // Taken after the arranger has stopped, as the state to compare with once the two invalid
    // requests are made.
    auto const flags = midi.m_flags.load();
    // Valid pads are 0 to 3, so 9 and -1 test both sides of the range.
    rig.m_page->selectPad(9, true); // no such pad: nothing
    rig.m_page->selectPad(-1, true);
    EXPECT_EQ(midi.m_flags.load(), flags);
}

// The menu by the pad's state; its actions read the pad when chosen.
TEST(ArrangerPadButtonTest, Menu)
{
    PadRig rig;
    auto& midi = rig.midiPad(1);
    rig.audioPad(2);
    // The expected items are written as one comma-joined string in menu order, with greyed ones
    // marked.
    struct Case
    {
        char const* name;
        int pad;
        std::function<void()> before;
        char const* items;
    };
    std::vector<Case> const cases {
        { "empty", 0, [] {}, "Clear (greyed)" },
        { "MIDI, stopped", 1, [] {}, "Edit,Clear" },
        { "MIDI, armed", 1, [&] { rig.pads().syncro(1, true); }, "Edit (greyed),Clear" },
        { "audio", 2, [] {}, "Clear" },
    };
    for (auto const& c : cases)
    {
        c.before();
        EXPECT_EQ(PadRig::items(rig.button(c.pad).menu()).joinIntoString(","), c.items) << c.name;
    }
    // Undoes the arming of the third case, so that "Edit" is available in the menu built next.
    rig.pads().syncro(1, false);
    // Kept on purpose: the same menu is used again at the end, when the pad no longer has a style.
    auto const menu = rig.button(1).menu();
    // A shared pointer of the test's own, so the style's flags can still be read after the pad has
    // let go of it.
    auto const edited = midi.m_spPreset->m_pStyle;
    ASSERT_NE(edited, nullptr);
    // The flag is cleared first, so finding it set afterwards proves that "Edit" set it.
    edited->m_flags &= ~vantelo::Style::FLAG_PAD;
    PadRig::choose(menu, "Edit");
    EXPECT_NE(edited->m_flags & vantelo::Style::FLAG_PAD, 0u)
        << "the pad's style, marked as a pad for the style editor";

    // "Clear" empties the pad and the button shows its number again.
    EXPECT_EQ(rig.button(2).getText(), "Rain");
    PadRig::choose(rig.button(2).menu(), "Clear");
    EXPECT_EQ(rig.pads().pad(2)->m_type.load(), ArrangerPad::EMPTY);
    EXPECT_EQ(rig.button(2).getText(), "3");
    EXPECT_EQ(rig.button(2).m_fillColour, kormi::ui::Constants::Color::BACKGROUND_TAB);
    // An "Edit" chosen after the pad lost its style does nothing.
    edited->m_flags &= ~vantelo::Style::FLAG_PAD;
    // The old menu still offers "Edit". The flag staying clear shows that its action looks at the
    // pad when it is chosen and not at the style the pad had when the menu was built.
    rig.pads().pad(1)->deassign();
    PadRig::choose(menu, "Edit");
    EXPECT_EQ(edited->m_flags & vantelo::Style::FLAG_PAD, 0u);
}

// Only pads are taken; the extension, in any case, decides the kind.
TEST(ArrangerPadButtonTest, Drops)
{
    PadRig rig;
    // The extension is in capitals so that the later drop also covers the case-blind choice of the
    // kind.
    auto const file = rig.m_folders.m_pads.getChildFile("X.MID");
    struct Interest
    {
        juce::var id;
        bool wanted;
    };
    // The id has to match exactly: "Pad" and "PAD" are refused like a foreign kind, and so is a
    // drag without an id. The file has not been written at this point, so the answer rests on the
    // id.
    for (auto const& c : std::vector<Interest> { { "pad", true },
                                                 { "Pad", false },
                                                 { "PAD", false },
                                                 { "style", false },
                                                 { "audio", false },
                                                 { juce::var(), false } })
        EXPECT_EQ(rig.button(0).isInterestedInDragSource(rig.drag(c.id, file)), c.wanted) << c.id.toString();

    // Collects the progress displays in place of a real window, so the drop can be followed by
    // reading the list.
    testing_support::FakeProgressFront front;
    vantelo::ui::PadTreeComponent padsBrowser;
    vantelo::ui::AudioTreeComponent audioBrowser;
    // If the two browsers shared a colour, the fill checks below could not tell a MIDI pad from an
    // audio pad.
    ASSERT_NE(padsBrowser.fileFilter().m_colour, audioBrowser.fileFilter().m_colour);
    testing_support::writePadStyle(file, { { "Loop", 100 } }, 1);
    rig.button(0).itemDropped(rig.drag("pad", file));
    // Fatal, because the following lines read the first entry.
    ASSERT_EQ(front.m_shown.size(), 1u);
    EXPECT_EQ(front.m_shown[0].title, "Loading pad X.MID");
    EXPECT_TRUE(front.m_shown[0].canCancel);
    EXPECT_EQ(rig.pads().pad(0)->m_type.load(), ArrangerPad::MIDI);
    EXPECT_EQ(rig.button(0).getText(), "X");
    EXPECT_EQ(rig.button(0).m_fillColour, padsBrowser.fileFilter().m_colour)
        << "a MIDI pad in the pads browser's colour";

    auto const wav = rig.m_folders.m_pads.getChildFile("Loop.wav");
    testing_support::writeWav(wav, 4800);
    rig.button(3).itemDropped(rig.drag("pad", wav));
    // Still the one entry from the MIDI drop.
    EXPECT_EQ(front.m_shown.size(), 1u) << "no progress for audio";
    EXPECT_EQ(rig.pads().pad(3)->m_type.load(), ArrangerPad::AUDIO);
    EXPECT_EQ(rig.button(3).getText(), "Loop");
    EXPECT_EQ(rig.button(3).m_fillColour, audioBrowser.fileFilter().m_colour) << "an audio pad in the audio browser's";
    // Being assigned does not light a button; only playing does.
    EXPECT_FALSE(rig.button(3).getToggleState());
}

// Reports from another thread change the buttons only on the message thread; a pad
// that is not the running preset's is ignored with one line.
TEST(ArrangerPadButtonTest, ReportsFromAnyThread)
{
    PadRig rig;
    auto& audio = rig.audioPad(1);
    EXPECT_EQ(rig.button(1).getText(), "Rain");
    // Changed without a report, so the button still reads "Rain". If the reporting thread touched
    // the button, the text would already be different at the check below.
    audio.m_file = rig.m_folders.m_pads.getChildFile("Thunder.wav");
    // Joined at once: both reports have been made before the test goes on, but the message loop
    // has not run in between.
    std::thread([&] {
        rig.controller().onPadAssigned(&audio);
        rig.controller().onPadDeassigned(&audio);
    }).join();
    EXPECT_EQ(rig.button(1).getText(), "Rain") << "not on the reporting thread";
    // The reports are handled in the order they were made, so the deassignment comes last and
    // leaves the number "2".
    ASSERT_TRUE(testing_support::pumpUntil([&] { return rig.button(1).getText() == "2"; }, 1000));

    // A second set of pads that no preset uses. Its pads have valid indexes, so only their
    // identity can mark them as foreign.
    vantelo::ArrangerPads other;
    testing_support::LogCapture log;
    rig.controller().onPadAssigned(other.pad(1));
    EXPECT_EQ(rig.button(1).getText(), "2");
    testing_support::expectNoLineOrOnly(log, "Pad report for a pad not in the running pads", spdlog::level::warn);

    // A status report from another thread (the clock's) only marks the pad; the console's
    // next tick shows it, and says so for a pad that is not the running preset's.
    log.clear();
    auto& flash = rig.controller().tempoFlash();
    audio.setFlags(ArrangerPad::PAD_WAITING);
    // Both start at 1, so the zeros checked below can only come from the thread having run.
    size_t allocations = 1, frees = 1;
    std::thread([&] {
        // Counts on this thread for as long as it is in scope, so the two reports lie between its
        // construction and the reading of the counts.
        testing_support::ScopedAllocationCheck check;
        rig.controller().onPadStatusChanged(&audio);
        // The foreign pad is reported here too, and its log line must be held back until the tick,
        // as logging could allocate.
        rig.controller().onPadStatusChanged(other.pad(2));
        allocations = check.count();
        frees = check.frees();
    }).join();
    EXPECT_EQ(allocations, 0u) << "the reporting thread may be the audio thread";
    EXPECT_EQ(frees, 0u);
    EXPECT_FALSE(flash.contains(&rig.button(1)));
    EXPECT_TRUE(log.texts().empty()) << "nothing logged on the reporting thread";
    testing_support::pumpMessages(20);
    // Pumping alone must change nothing: together with the check before it, this rules out both a
    // direct change and a posted message.
    EXPECT_FALSE(flash.contains(&rig.button(1))) << "nothing posted either";
    // The tick picks up the mark, starts the flashing for pad 1 and logs the line for the foreign
    // pad.
    rig.m_page->timerCallback(); // the page's tick: the console counter's listeners
    EXPECT_TRUE(flash.contains(&rig.button(1)));
    testing_support::expectNoLineOrOnly(log, "Pad report for a pad not in the running pads", spdlog::level::warn);
    // Clears the waiting flag. The report that follows comes from the message thread and takes
    // effect without another tick.
    audio.setFlags(0, ArrangerPad::PAD_WAITING);
    rig.controller().onPadStatusChanged(&audio);
    EXPECT_FALSE(flash.contains(&rig.button(1))) << "on the message thread at once";
}

// While the arranger plays the console's ticks light a pad by its state (by the beat while
// it waits for the bar); stopped, they leave it.
TEST(ArrangerPadButtonTest, LitWhileTheArrangerPlays)
{
    PadRig rig;
    auto& midi = rig.midiPad(0);
    auto& b = rig.button(0);
    auto& arranger = rig.m_rig->arranger();
    ASSERT_NE(arranger.m_pEngine, nullptr);
    // The beat position is set by hand through this cursor, since nothing is rendered here that
    // would move it on.
    auto& cursor = arranger.m_pEngine->m_cursor;
    struct Case
    {
        char const* name;
        bool play;
        uint32_t flags;
        double beatFraction;
        bool lit;
    };
    // The arranger is started by the second case and keeps playing for the rest, so the stopped
    // case has to come first.
    std::vector<Case> const cases {
        { "stopped: left as it is (lit)", false, 0, 0.0, true },
        { "playing pad", true, ArrangerPad::PAD_PLAYING, 0.0, true },
        { "stopped pad", true, 0, 0.0, false },
        { "waiting for the bar, first half of the beat", true, ArrangerPad::PAD_WAIT_BAR, 0.25, true },
        { "waiting for the bar, second half", true, ArrangerPad::PAD_WAIT_BAR, 0.75, false },
    };
    // Lit before the loop, so the first case can show that a tick leaves the button alone while
    // the arranger is stopped.
    b.setToggleState(true, false);
    for (auto const& c : cases)
    {
        // Starts it once only; later cases find it playing already.
        if (c.play && !arranger.isPlaying(false))
            arranger.play();
        // The whole flag word is replaced, so nothing carries over from one case to the next.
        midi.m_flags = ArrangerPad::PAD_SYNC_CURSOR | c.flags;
        cursor.m_ticksPerBeat = 768;
        // With 768 ticks to a beat, 0.25 puts the cursor at 192, in the lit first half, and 0.75
        // puts it at 576, in the dark second half.
        cursor.m_posInBeat = c.beatFraction * 768;
        // Calls the button's own tick directly, so exactly one refresh follows each change.
        b.consoleCounterTimerCallback();
        EXPECT_EQ(b.getToggleState(), c.lit) << c.name;
    }
    midi.m_flags = ArrangerPad::PAD_SYNC_CURSOR;
    arranger.stop();
}
// The "PADS" row as the performer sees it: numbers on empty pads, names on assigned ones, the playing one lit.
TEST(ArrangerPadButtonTest, Snapshot)
{
    PadRig rig;
    vantelo::ui::PadTreeComponent padsBrowser;
    rig.midiPad(0, "Strings.mid");
    rig.audioPad(2, "Rain.wav");
    rig.pads().pad(0)->setFlags(ArrangerPad::PAD_PLAYING);
    // Setting the flag does not touch the button; the report does, and on the message thread at
    // once.
    rig.controller().onPadStatusChanged(rig.pads().pad(0));
    auto& row = rig.controller().panel(Controller::PADS_PANEL);
    row.setSize(420, 70);
    auto const image =
        testing_support::snapshotOn(row, juce::Colour(ArrangerComponent::BACKGROUND), "arranger/pads_row.png");
    EXPECT_TRUE(rig.button(0).getToggleState());
    auto const lamp = rig.button(0).m_lampColour;
    // Counts the pixels in one button's area that isInk does not tell apart from the lamp colour
    // at a tolerance of 40.
    auto const lit = [&](int n) {
        // The image shows the whole row, so the button's bounds have to be turned into row
        // coordinates first.
        auto const area = row.getLocalArea(&rig.button(n), rig.button(n).getLocalBounds());
        return testing_support::countWhere(image, area,
                                           [lamp](juce::Colour c) { return !testing_support::isInk(c, lamp, 40); });
    };
    EXPECT_GT(lit(0), 10) << "the playing pad's lamp";
    // Covers two empty pads and the assigned audio pad 2, so being assigned alone must not light
    // the lamp.
    for (int n = 1; n < 4; ++n)
        EXPECT_EQ(lit(n), 0) << n;
    rig.pads().pad(0)->setFlags(0, ArrangerPad::PAD_PLAYING);
}
// Real mouse clicks through the window's peer: left, Command-left and right on a pad button.
TEST(ArrangerPadButtonTest, MouseClicksThroughTheWindow)
{
    testing_support::withDesktopWindows([] {
        PadRig rig;
        auto& page = *rig.m_page;
        page.setSize(1280, 700);
        // The component gets a peer only by going on the desktop, and the mouse events below are
        // sent to that peer.
        page.addToDesktop(juce::ComponentPeer::windowIsTemporary);
        page.setVisible(true);
        // Lets the window's own messages run before its peer and visibility are used.
        testing_support::pumpMessages(50);
        PadRequests requests;
        auto* peer = page.getPeer();
        ASSERT_NE(peer, nullptr);
        double time = juce::Time::getMillisecondCounterHiRes();
        // Each event is stamped 300 ms after the one before. A click is three events, so two
        // presses lie 900 ms apart and are not joined into a double click.
        auto const mouse = [&](juce::Point<float> at, juce::ModifierKeys mods) {
            peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                   juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                   (juce::int64)(time += 300));
        };
        auto const click = [&](int n, juce::ModifierKeys buttons) {
            auto& b = rig.button(n);
            auto const at = page.getLocalPoint(&b, b.getLocalBounds().getCentre()).toFloat();
            // Command is a keyboard modifier, so it is placed in the global state without the
            // mouse buttons, and cleared again after the click so that it does not affect the next
            // one.
            juce::ModifierKeys::currentModifiers = buttons.withoutMouseButtons();
            // The move comes first, so the button has the mouse over it before the press; the last
            // event, without buttons, is the release.
            mouse(at, buttons.withoutMouseButtons());
            mouse(at, buttons);
            mouse(at, buttons.withoutMouseButtons());
            juce::ModifierKeys::currentModifiers = {};
        };
        // Checked before clicking, because a hidden button would receive none of these events.
        ASSERT_TRUE(rig.button(1).isShowing());
        click(1, juce::ModifierKeys::leftButtonModifier);
        click(2, juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::commandModifier);
        EXPECT_TRUE(testing_support::pumpUntil([&] { return requests.m_calls.size() == 2; }, 1000));
        EXPECT_EQ(requests.m_calls.joinIntoString(","), "1,2 syncro");
        click(3, juce::ModifierKeys::rightButtonModifier);
        // dismissAllActiveMenus() returns true only when there was a menu to close, so polling it
        // both proves that the menu opened and takes it away again.
        EXPECT_TRUE(testing_support::pumpUntil([] { return juce::PopupMenu::dismissAllActiveMenus(); }, 1000))
            << "the pad menu";
        // The right click opened the menu and asked for no pad.
        EXPECT_EQ(requests.m_calls.size(), 2);
        // Done while the page still exists; the rig destroys it at the end of this block.
        page.removeFromDesktop();
    });
}
} // namespace arranger_pad_button_test
} // namespace
