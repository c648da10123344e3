/*
 * Checks what the arranger page does when the user switches to or from its tab. TabRig stands in
 * for the tab container: it calls onTabChanging, which may refuse, and then onTabSelected, which
 * completes the switch. The tests follow the state that crosses this boundary: the kept tempo,
 * transposition and key note, the MIDI listener, the mixer strips and the browsers' view flags.
 * They also cover the conditions under which leaving is refused with a message box.
 */
#include "vantelo/ui/arranger/ArrangerComponent.h"

#include "kormi/ui/MsgBox.h"
#include "support/MessageLoop.h"
#include "support/XServer.h"
#include "support/TempHome.h"
#include "support/arranger/ArrangerRig.h"
#include "support/midi/ManualMidiTime.h"
#include "vantelo/arranger/ArrangerGroups.h"
#include "vantelo/midi/LoopbackMidiPorts.h"
#include "vantelo/arranger/control/MidiControllers.h"
#include "vantelo/midi/MidiInputDevices.h"
#include "vantelo/arranger/MidiRecorder.h"
#include "vantelo/settings/Options.h"
#include "vantelo/ui/arranger/ArrangerLower.h"
#include "support/ui/PageBrowser.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
namespace arranger_tab_test
{
using vantelo::ui::ArrangerComponent;

using PageBrowser = testing_support::PageBrowser;

/*  The page over the real arranger offline, with the MIDI controllers listening to the
    input devices and one browser in the page's list; another tab stands for the rest.
*/
struct TabRig
{
    // The style is complete before the arranger rig is made from it, and the rig exists before the
    // page that shows it.
    TabRig()
    {
        m_builder.section("Main A", 100, 1);
        m_builder.note(m_builder.track("Bass"), 0, 100, 40);
        m_rig = std::make_unique<testing_support::ArrangerRig>(m_builder);
        m_controllers = std::make_unique<vantelo::MidiControllers>();
        m_devices.addListener(m_controllers.get());
        m_browser.initialise();
        m_page = std::make_unique<ArrangerComponent>();
        // Stops the page's timer so that its periodic work cannot change state while a test waits
        // on the message loop.
        m_page->stopTimer();
        // Replaces the page's own list, so the view mode changes on arrival and departure can be
        // read from this one browser.
        m_page->m_fileTrees = { &m_browser };
    }
    // Boxes still open are closed first, while the page exists. The controllers are taken off the
    // device list before they are deleted, because m_devices lives on until the members are
    // destroyed and would otherwise keep a dangling pointer.
    ~TabRig()
    {
        while (auto* box = openBox())
        {
            box->exitModalState(0);
            testing_support::pumpUntil([box] { return openBox() != box; }, 1000);
        }
        m_page.reset();
        m_devices.removeListener(m_controllers.get());
        m_controllers.reset();
        m_rig.reset();
        m_manager.reset();
        vantelo::Settings::resetToDefaults();
    }

    static kormi::ui::MsgBox* openBox()
    {
        return dynamic_cast<kormi::ui::MsgBox*>(juce::Component::getCurrentlyModalComponent());
    }
    /** The title of the box the refusal opened, then the box closed. */
    std::optional<juce::String> refusal()
    {
        // If no box appears in time the result is empty, which compares unequal to any title, so a
        // missing refusal fails the test.
        if (!testing_support::pumpUntil([] { return openBox() != nullptr; }, 2000))
            return {};
        auto* box = openBox();
        // Title and width are copied while the box is open. After exitModalState the pointer is
        // only compared, never followed, since the box may be gone by then.
        juce::String title = box->m_child->m_title.getText();
        m_lastBoxSize = box->getBounds().getWidth();
        box->exitModalState(0);
        testing_support::pumpUntil([box] { return openBox() != box; }, 1000);
        return title;
    }
    bool listening() const
    {
        auto const list = m_devices.listeners();
        return std::find(list.begin(), list.end(), m_controllers.get()) != list.end();
    }
    // A refusal ends the expression at &&, so onTabSelected is not called and the result is false.
    // Otherwise the comma operator runs the switch and gives true.
    bool leave() { return m_page->onTabChanging(m_page.get(), &m_other) && (m_page->onTabSelected(&m_other), true); }
    // The answer of onTabChanging is ignored, as switches that do not leave the page are not
    // refused.
    void enter()
    {
        m_page->onTabChanging(&m_other, m_page.get());
        m_page->onTabSelected(m_page.get());
    }
    vantelo::Arranger& arranger() { return m_rig->arranger(); }
    vantelo::IArranger::Preset& preset() { return m_rig->preset(); }

    testing_support::TempHome m_home;
    std::unique_ptr<vantelo::Settings::Manager> m_manager = vantelo::Settings::Manager::create();
    testing_support::StyleBuilder m_builder;
    std::unique_ptr<testing_support::ArrangerRig> m_rig;
    // The clock, the ports and the devices are each built from the one before, so this order of
    // declaration has to stay.
    testing_support::ManualMidiTime m_time { 1000.0 };
    vantelo::LoopbackMidiPorts m_ports { m_time };
    vantelo::MidiInputDevices m_devices { m_ports };
    std::unique_ptr<vantelo::MidiControllers> m_controllers;
    PageBrowser m_browser;
    juce::Component m_other;
    std::unique_ptr<ArrangerComponent> m_page;
    int m_lastBoxSize = 0;
};

// Leaving is refused while the arranger plays, records or holds melody notes.
TEST(ArrangerTabTest, LeavingIsRefusedWhileThePerformanceGoesOn)
{
    // The refusals open message boxes: desktop windows of their own.
    testing_support::withDesktopWindows([] {
        TabRig rig;
        rig.enter();
        // One reason for a refusal: start brings it about, end takes it away, and title and width
        // describe the box expected in between.
        struct Case
        {
            char const* title;
            int width;
            std::function<void()> start;
            std::function<void()> end;
        };
        // Lives outside the table because one lambda creates the recorder and another destroys it,
        // with the refusal checked in between.
        std::unique_ptr<vantelo::MidiRecorder> recorder;
        std::vector<Case> const cases {
            { "Arranger is playing", 372, [&] { ASSERT_TRUE(rig.arranger().play()); }, [&] { rig.arranger().stop(); } },
            { "Arranger is recording", 372,
              [&] {
                  recorder = std::make_unique<vantelo::MidiRecorder>();
                  ASSERT_TRUE(recorder->enable(true));
              },
              [&] { recorder.reset(); } },
            { "Melody Notes", 550,
              [&] {
                  // The melody record is changed under its lock, which is released when the lambda
                  // returns and so is not held while the page is asked to leave.
                  std::lock_guard<kormi::PIRecursiveMutex> lock(rig.m_controllers->melodyLock());
                  rig.m_controllers->melodyRecord(1).set(juce::MidiMessage::noteOn(1, 64, 1.0f), 0, nullptr);
              },
              [&] {
                  std::lock_guard<kormi::PIRecursiveMutex> lock(rig.m_controllers->melodyLock());
                  rig.m_controllers->melodyRecord(1).set(juce::MidiMessage::noteOff(1, 64), 0, nullptr);
              } },
        };
        // A marker value: a refused switch must leave it at 3, while the permitted one at the end
        // sets it to 0.
        rig.arranger().setTransposition(3);
        for (auto const& c : cases)
        {
            c.start();
            EXPECT_FALSE(rig.m_page->onTabChanging(rig.m_page.get(), &rig.m_other)) << c.title;
            EXPECT_EQ(rig.refusal(), juce::String(c.title));
            EXPECT_EQ(rig.m_lastBoxSize, c.width) << c.title;
            EXPECT_EQ(rig.preset().m_transposition, 3) << "nothing kept: " << c.title;
            EXPECT_FALSE(rig.m_page->m_savedState.isObject()) << c.title;
            // Ends this reason before the next begins, so each box is caused by its own case
            // alone.
            c.end();
        }
        EXPECT_TRUE(rig.m_page->onTabChanging(rig.m_page.get(), &rig.m_other));
        EXPECT_EQ(rig.preset().m_transposition, 0);
        // Switches that do not leave the page are never refused.
        EXPECT_TRUE(rig.m_page->onTabChanging(&rig.m_other, nullptr));
    });
}

// Leaving keeps tempo, transposition and key note; coming back stopped puts them back
// on the running preset, which keeps its file and flags; coming back playing does not.
TEST(ArrangerTabTest, KeptValuesComeBackWithTheArrangerStopped)
{
    TabRig rig;
    rig.enter();
    auto& p = rig.preset();
    rig.arranger().setTempo(97, false);
    rig.arranger().setTransposition(3);
    rig.arranger().setKeyNote({ vantelo::Note(26), vantelo::CTA::KeyNote::Near });
    // File and flags are not among the kept values. They are set to recognisable values to show
    // that the return does not wipe them from the preset.
    p.m_pFile = std::make_unique<juce::File>(rig.m_home.folder().getChildFile("Live.prs"));
    p.m_flags = 0x1234;
    auto* running = &p;

    ASSERT_TRUE(rig.leave());
    EXPECT_FALSE(rig.m_page->isActive());
    EXPECT_EQ(p.m_transposition, 0);
    EXPECT_FALSE(rig.listening()) << "MIDI input no longer reaches the controllers";
    EXPECT_EQ(rig.m_browser.m_viewFlags, 1u);
    EXPECT_TRUE(rig.m_page->lower().mixer().stripCount() == 0) << "mixers emptied";

    // Both values are changed while the page is away, so finding the old ones later shows they
    // were put back and not merely left alone. The notes differ in pitch class, 26 mod 12 = 2
    // against 30 mod 12 = 6, which is what the check compares.
    rig.arranger().setTempo(150, false);
    rig.arranger().setKeyNote({ vantelo::Note(30), vantelo::CTA::KeyNote::Near });
    rig.enter();
    EXPECT_TRUE(rig.m_page->isActive());
    EXPECT_TRUE(rig.listening());
    // The same object as before: the values are written into the running preset, and the preset is
    // not replaced.
    EXPECT_EQ(rig.arranger().preset(), running);
    EXPECT_EQ(p.m_tempo, 97);
    EXPECT_EQ(p.m_transposition, 3);
    EXPECT_EQ(p.m_keyNote.pitchClass(), vantelo::Note(26).pitchClass());
    ASSERT_NE(p.m_pFile, nullptr);
    EXPECT_EQ(p.m_pFile->getFileName(), "Live.prs");
    EXPECT_EQ(p.m_flags, 0x1234u);
    EXPECT_GT(rig.m_page->lower().mixer().stripCount(), 0) << "mixers rebuilt";

    // Playing on arrival: nothing handed over, the same state waits for a later arrival.
    ASSERT_TRUE(rig.leave());
    // Playback starts after the page has been left, since leaving while it plays would be refused.
    ASSERT_TRUE(rig.arranger().play());
    rig.arranger().setTransposition(-2);
    rig.enter();
    EXPECT_EQ(p.m_transposition, -2);
    rig.arranger().stop();
    // Switches away without onTabChanging, so the -2 is not kept in place of the 3 still waiting.
    // The next arrival, with the arranger stopped, then brings back 3.
    rig.m_page->onTabSelected(&rig.m_other);
    rig.enter();
    EXPECT_EQ(p.m_transposition, 3);
}

// The page's view mode on arrival, the tree view of the other tabs on departure.
TEST(ArrangerTabTest, BrowsersTakeThePagesViewModeWhileItIsInFront)
{
    TabRig rig;
    // Set while the page is not in front, so the browser takes it on arrival. Mode 6 comes with
    // vertical order, while 2 and the departure value 1 come without it.
    rig.m_manager->setValue(vantelo::Settings::Id::files_view_mode_5, 6);
    rig.enter();
    EXPECT_EQ(rig.m_browser.m_viewFlags, 6u);
    ASSERT_NE(rig.m_browser.m_pSoleView, nullptr);
    EXPECT_TRUE(rig.m_browser.m_pSoleView->m_verticalOrder);
    ASSERT_TRUE(rig.leave());
    EXPECT_EQ(rig.m_browser.m_viewFlags, 1u);
    EXPECT_FALSE(rig.m_browser.m_pSoleView->m_verticalOrder);
    // In front, the option applies at once.
    rig.enter();
    // No tab call follows, so the page itself must react to the changed setting and pass it on.
    rig.m_manager->setValue(vantelo::Settings::Id::files_view_mode_5, 2);
    EXPECT_EQ(rig.m_browser.m_viewFlags, 2u);
    EXPECT_FALSE(rig.m_browser.m_pSoleView->m_verticalOrder);
}

// Arriving on the events-base section switches to the first ordinary section.
TEST(ArrangerTabTest, ArrivalLeavesTheEventsBaseSection)
{
    testing_support::TempHome home;
    auto manager = vantelo::Settings::Manager::create();
    testing_support::StyleBuilder builder;
    // Both sections are kept by reference because the test sets and compares the preset's section
    // by address.
    auto& base = builder.section("Events", 99999, 1);
    auto& main = builder.section("Main A", 100, 1);
    builder.note(builder.track("Bass"), 0, 100, 40);
    {
        testing_support::ArrangerRig rig(builder);
        ArrangerComponent page;
        page.stopTimer();
        // Puts the preset on the events section directly, so the change seen afterwards comes from
        // onTabSelected alone.
        rig.preset().m_pSection = &base;
        page.onTabSelected(&page);
        EXPECT_EQ(rig.preset().m_pSection, &main);
    }
    manager.reset();
    vantelo::Settings::resetToDefaults();
}
} // namespace arranger_tab_test
} // namespace
