/*
 * Drives the settings page for MIDI control maps against loopback ports and a real MidiEngine, so
 * messages, outputs and stored options can be checked without hardware. A test opens inputs, lets
 * page() build the page on first use, works on a tab's own widgets and controller, and reads the
 * result back as assignment text, as stored XML or from the file an export wrote. What is stored
 * or opened before page() is there when the page is built; inputs opened or closed later are
 * followed by update(). Dropping m_page and calling page() again plays the part of the user coming
 * back to the settings.
 */
#include "KeyMapTreeKit.h"

#include "kormi/XmlHelpers.h"
#include "kormi/ui/MsgBox.h"
#include "kormi/ui/SVGButton.h"
#include "kormi/ui/uiUtils.h"
#include "kormi/ui/uidef.h"
#include "support/ui/RecordingServices.h"
#include "support/MessageLoop.h"
#include "support/Snapshot.h"
#include "support/XServer.h"
#include "support/midi/ManualMidiTime.h"
#include "vantelo/midi/LoopbackMidiPorts.h"
#include "vantelo/arranger/control/MidiControllerFunctional.h"
#include "vantelo/arranger/control/MidiControllerOutput.h"
#include "vantelo/settings/SettingsFixture.h"
#include "vantelo/ui/browsers/SelectMidiMessageComponent.h"
#include "vantelo/ui/settings/SettingsMidiControls.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
namespace midi_controls_page_test
{
using namespace vantelo::testing;
using Functional = vantelo::MidiController::Functional;
using ControlsMap = vantelo::ui::SettingsComponent::Modules::MidiControlsMap;
using Page = ControlsMap::Page;
constexpr unsigned kOption = vantelo::Settings::Id::midi_controls_map;

// JUCE counts channels from 1 to 16, while controller numbers and values run from 0 to 127.
juce::MidiMessage cc(int number, int value, int channel = 1)
{
    return juce::MidiMessage::controllerEvent(channel, number, value);
}

struct MidiControlsFixture : SettingsFixture
{
    // Both outputs are opened here but no input is, so a test can start from the page without
    // devices and open just the inputs it needs.
    void SetUp() override
    {
        SettingsFixture::SetUp();
        m_a = m_ports.addInput("A");
        m_b = m_ports.addInput("B");
        m_outA = m_ports.addOutput("A");
        m_outX = m_ports.addOutput("X");
        m_engine.openDevice(m_outA);
        m_engine.openDevice(m_outX);
    }
    // The page goes first, while the inputs and the engine it was built from still exist and are
    // open, and the base fixture goes last.
    void TearDown() override
    {
        m_page.reset();
        m_inputs.closeAll();
        SettingsFixture::TearDown();
    }
    // Builds the page on the first call and again after m_page.reset(), from the inputs and
    // options of that moment. References taken from an earlier page, tabs included, end with the
    // reset.
    ControlsMap& page()
    {
        if (m_page == nullptr)
        {
            m_page = std::make_unique<ControlsMap>(m_inputs, m_engine);
            m_page->setSize(593, 490);
        }
        return *m_page;
    }
    // The index must be that of an existing tab. EXPECT_NE is the form that compiles here, since
    // the ASSERT macros need a function returning void.
    Page& tab(int index)
    {
        auto* p = page().page(index);
        EXPECT_NE(p, nullptr) << index;
        return *p;
    }
    void store(juce::String const& xml) { manager().setValue(kOption, xml); }
    std::unique_ptr<juce::XmlElement> stored() { return vantelo::Settings::getXml(kOption); }
    // Gives a tab's assignments as one line, controllers before notes, for example "play=cc20
    // stop=note50", and "" when there are none. Channel, value and modifiers are left out, so
    // equal texts do not prove equal assignments in those respects.
    static juce::String assignmentsOf(Page& p)
    {
        juce::StringArray texts;
        for (auto const& [key, id] : p.m_controller.functional().assignments(Functional::Map::control))
            texts.add(Functional::funcToString(id) + "=cc" + juce::String(key.number));
        for (auto const& [key, id] : p.m_controller.functional().assignments(Functional::Map::note))
            texts.add(Functional::funcToString(id) + "=note" + juce::String(key.number));
        return texts.joinIntoString(" ");
    }

    // Members are built in this order and destroyed in reverse: the ports take the clock, the
    // inputs and the engine take the ports, and the page takes both. Moving one above what it is
    // built from would hand over an object that does not exist yet.
    testing_support::ManualMidiTime m_time { 1000.0 };
    vantelo::LoopbackMidiPorts m_ports { m_time };
    vantelo::MidiInputDevices m_inputs { m_ports };
    vantelo::MidiEngine m_engine { m_ports };
    std::unique_ptr<ControlsMap> m_page;
    juce::String m_a, m_b, m_outA, m_outX;
};

// One tab per open input, in the inputs' order; a closed input keeps its tab, which shows
// "Device is closed" until the input is open again. Without inputs only the hint shows.
// A tab's tree has no "Midi Editor": 18 groups and 262 rows.
TEST_F(MidiControlsFixture, TabsFollowTheOpenInputs)
{
    EXPECT_TRUE(page().m_noDevice.isVisible());
    EXPECT_FALSE(page().m_tabs->isVisible());
    EXPECT_EQ(page().m_tabs->getNumTabs(), 0);

    m_inputs.open(m_a, "A");
    m_inputs.open(m_b, "B");
    // The page was built while no input was open, so it has to be told to take in the two opened
    // since.
    page().update();
    EXPECT_FALSE(page().m_noDevice.isVisible());
    EXPECT_TRUE(page().m_note.isVisible());
    EXPECT_EQ(page().m_tabs->getTabNames(), juce::StringArray({ "A", "B" }));
    auto const counts = countOf(tab(0).m_tree.root());
    EXPECT_EQ(counts.groups, 18);
    EXPECT_EQ(counts.rows, 262);
    EXPECT_EQ(findGroup(tab(0).m_tree.root(), "Midi Editor"), nullptr);
    EXPECT_TRUE(tab(1).m_tree.isVisible());
    EXPECT_FALSE(tab(1).m_closed.isVisible());
    // The output list: "None", then the open outputs; A's paired output is selected.
    EXPECT_EQ(tab(0).m_outputList.getNumItems(), 3);
    // This test stores no map, so the choice comes from pairing: there is an output named like
    // input A, but none named like B.
    EXPECT_EQ(tab(0).m_outputList.getText(), "A");
    EXPECT_EQ(tab(1).m_outputList.getText(), "None");
    // The synchronous notification runs the list's change handler before the call returns, so the
    // controller can be checked on the next line. Id 2 picks X here, not A.
    tab(0).m_outputList.setSelectedId(2, juce::sendNotificationSync);
    ASSERT_NE(tab(0).m_controller.output(), nullptr);
    EXPECT_EQ(tab(0).m_controller.output()->m_pDevice->output->getIdentifier(), m_outX);
    m_engine.closeDevice(m_outX);
    // There is no update() in between: the controller has let go of the output by the time
    // closeDevice returns.
    EXPECT_EQ(tab(0).m_controller.output(), nullptr) << "a closed feedback output is released";

    m_page->m_tabs->setCurrentTabIndex(0);
    // The open group also serves the end of the test, which expects Player open under A and closed
    // under B.
    openGroup(tab(0).m_tree, "Player");
    testing_support::snapshotOn(page(), kormi::ui::Constants::Color::BACKGROUND_WINDOW,
                                "settings/midi_controls_page.png");

    // Builds the tab's menu afresh and tells whether its export item is enabled; a menu without
    // that item counts as disabled. On the way it checks that import is enabled, so both calls
    // below prove this, for the open tab and for the closed one.
    auto exportEnabled = [](Page const& p) {
        bool enabled = false;
        auto const menu = ControlsMap::TabbedComponent::createMenu(p);
        for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        {
            auto const& item = it.getItem();
            EXPECT_TRUE(item.itemID != ControlsMap::TabbedComponent::MENU_IMPORT || item.isEnabled);
            if (item.itemID == ControlsMap::TabbedComponent::MENU_EXPORT)
                enabled = item.isEnabled;
        }
        return enabled;
    };
    EXPECT_TRUE(exportEnabled(tab(1)));
    m_inputs.close(m_b);
    page().update();
    EXPECT_FALSE(exportEnabled(tab(1))) << "no export from a closed tab";
    EXPECT_EQ(page().m_tabs->getNumTabs(), 2);
    EXPECT_TRUE(tab(1).m_closed.isVisible());
    EXPECT_EQ(tab(1).m_closed.getText(), "Device is closed");
    EXPECT_FALSE(tab(1).m_tree.isVisible());
    EXPECT_FALSE(tab(1).m_outputList.isVisible());
    EXPECT_FALSE(tab(1).m_fallThrough.isVisible());
    m_inputs.open(m_b, "B");
    page().update();
    EXPECT_FALSE(tab(1).m_closed.isVisible());
    EXPECT_EQ(page().m_tabs->getNumTabs(), 2);

    // A tab reopens with its groups as they were left, per device.
    m_page.reset();
    // Both inputs are open when the page is rebuilt, and Player was opened only under A. Openness
    // shared between devices would show up as an open group under B.
    EXPECT_TRUE(findGroup(tab(0).m_tree.root(), "Player")->m_pView->isOpen());
    EXPECT_FALSE(findGroup(tab(1).m_tree.root(), "Player")->m_pView->isOpen());
}

// apply: the open devices' maps first (breakCC from the toggle), then stored maps of
// other devices as stored; a stored map without deviceId goes, and of two maps of one
// device the first stays.
TEST_F(MidiControlsFixture, ApplyMergesWithTheStoredMaps)
{
    // Each map covers one case: B is not open and has to pass through, the second has no deviceId,
    // the third belongs to the input opened below, and the two for C differ only in their tag,
    // which tells afterwards which one stayed.
    store(
        "<lib::midi_controls_map>"
        "<lib::midi_controls_map deviceId=\"B\" breakCC=\"1\" leds_output_id=\"None\"><stop control=\"30\" value=\"127\" channel=\"1\" modifiers=\"0\"/></lib::midi_controls_map>"
        "<lib::midi_controls_map breakCC=\"1\"><play note=\"1\" channel=\"1\" modifiers=\"0\"/></lib::midi_controls_map>"
        "<lib::midi_controls_map deviceId=\"A\" breakCC=\"0\" leds_output_id=\"None\"><play note=\"60\" channel=\"1\" modifiers=\"0\"/></lib::midi_controls_map>"
        "<lib::midi_controls_map deviceId=\"C\" tag=\"first\"/>"
        "<lib::midi_controls_map deviceId=\"C\" tag=\"second\"/>"
        "</lib::midi_controls_map>");
    m_inputs.open(m_a, "A");
    page();
    EXPECT_TRUE(tab(0).m_fallThrough.getToggleState()) << "breakCC 0: falls through";
    EXPECT_EQ(assignmentsOf(tab(0)), "play=note60");
    EXPECT_EQ(tab(0).m_outputList.getText(), "None") << "the stored map names no output";
    // The toggle is the reverse of breakCC: off means 1, so A's stored 0 has to come out as 1. As
    // no notification is sent, apply must read the toggle's state itself.
    tab(0).m_fallThrough.setToggleState(false, juce::dontSendNotification);

    page().apply(false);
    auto const xml = stored();
    ASSERT_NE(xml, nullptr);
    juce::StringArray order;
    // A missing attribute reads as empty text, so C, which has a tag but no breakCC, gives
    // "C:first", and A and B give "A:1" and "B:1". A was stored behind B but comes first because
    // its input is open.
    for (auto* child : xml->getChildIterator())
        order.add(child->getStringAttribute("deviceId") + ":" + child->getStringAttribute("breakCC")
                  + child->getStringAttribute("tag"));
    EXPECT_EQ(order, juce::StringArray({ "A:1", "B:1", "C:first" }));
    auto* a = xml->getChildElement(0);
    EXPECT_EQ(a->getStringAttribute("leds_output_id"), "None");
    ASSERT_NE(a->getChildByName("play"), nullptr);
    EXPECT_EQ(a->getChildByName("play")->getIntAttribute("note"), 60);
    EXPECT_EQ(xml->getChildElement(1)->getChildByName("stop")->getIntAttribute("control"), 30) << "B as stored";

    // No input open: only the kept maps.
    m_page.reset();
    // With its input closed, A has no tab in the new page. The map written by the first apply is
    // now a kept one like B's and C's.
    m_inputs.closeAll();
    page().apply(false);
    order.clear();
    // Held in a variable for the whole loop, since the children belong to this element and go with
    // it.
    auto const kept = stored();
    for (auto* child : kept->getChildIterator())
        order.add(child->getStringAttribute("deviceId"));
    EXPECT_EQ(order, juce::StringArray({ "A", "B", "C" }));
}

// Export writes the map without device: "leds_output_id" "None", no "deviceId", CR LF.
// Importing it on another tab replaces that tab's assignments and nothing else; a file
// that is no map shows "Import Failed" and changes nothing.
TEST_F(MidiControlsFixture, ExportAndImportMoveOnlyTheAssignments)
{
    // A failing ASSERT in here leaves only the lambda, not the test function around it.
    testing_support::withDesktopWindows([this] {
        m_inputs.open(m_a, "A");
        m_inputs.open(m_b, "B");
        auto& a = tab(0);
        auto& b = tab(1);
        auto const msg = cc(20, 127);
        a.m_controller.functional().assign(Functional::play, &msg, 0);
        // B is made to differ from A in toggle, output and assignment, so that the import shows
        // which of them it touches: only "stop=note50" may disappear.
        b.m_fallThrough.setToggleState(true, juce::dontSendNotification);
        b.m_outputList.setSelectedId(2, juce::sendNotificationSync);
        // The cast picks the overload with a velocity from 0 to 127; a plain int would be
        // ambiguous between that one and the float one.
        auto const note = juce::MidiMessage::noteOn(1, 50, (juce::uint8) 100);
        b.m_controller.functional().assign(Functional::stop, &note, 0);

        auto const file = m_home.folder().getChildFile("map.xml");
        ASSERT_TRUE(a.exportTo(file));
        auto const text = file.loadFileAsString();
        EXPECT_TRUE(text.startsWith("<?xml"));
        EXPECT_TRUE(text.contains("\r\n"));
        auto const xml = kormi::parseXml(text);
        ASSERT_NE(xml, nullptr);
        EXPECT_EQ(xml->getTagName(), "lib::midi_controls_map");
        EXPECT_EQ(xml->getStringAttribute("leds_output_id"), "None");
        EXPECT_FALSE(xml->hasAttribute("deviceId"));
        EXPECT_FALSE(xml->hasAttribute("breakCC"));

        ASSERT_TRUE(b.importFrom(file));
        EXPECT_EQ(assignmentsOf(b), "play=cc20");
        EXPECT_TRUE(b.m_fallThrough.getToggleState());
        // The file says "None" for the output, yet B still has X: an import does not apply that
        // attribute.
        ASSERT_NE(b.m_controller.output(), nullptr) << "the tab keeps its feedback output";
        EXPECT_EQ(b.m_controller.output()->m_pDevice->output->getIdentifier(), m_outX);

        // The first text is not XML at all. The second parses but has another root, and its stop
        // entry would turn up in the assignments if only the parsing were checked.
        for (auto const* bad : { "not xml at all <", "<other_map><stop control=\"1\"/></other_map>" })
        {
            SCOPED_TRACE(bad);
            auto const badFile = m_home.folder().getChildFile("bad.xml");
            ASSERT_TRUE(badFile.replaceWithText(bad));
            EXPECT_FALSE(b.importFrom(badFile));
            // importFrom has already returned false while its message box is still up, so the box
            // is found as the current modal component.
            auto* box = dynamic_cast<kormi::ui::MsgBox*>(juce::Component::getCurrentlyModalComponent());
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->m_child->m_title.getText(), "Import Failed");
            EXPECT_EQ(box->m_child->m_text.getText(), "Failed to parse xml file");
            EXPECT_EQ(box->getWidth(), 372);
            // The box is deleted later, from the message loop, and the safe pointer turns null
            // when that happens. Waiting for it keeps the first round's box from being taken for
            // the second's.
            juce::Component::SafePointer<kormi::ui::MsgBox> safe(box);
            box->exitModalState(1);
            ASSERT_TRUE(testing_support::pumpUntil([&] { return safe == nullptr; }, 1500));
            EXPECT_EQ(assignmentsOf(b), "play=cc20");
        }
    });
}

// The tab's menu exports and imports through the chooser of the tabs' services, also for a
// tab not in front: Export asks for an ".xml" file to write, Import for one to read; a
// cancelled chooser does nothing.
TEST_F(MidiControlsFixture, TheTabMenuChoosesItsFileThroughTheServices)
{
    m_inputs.open(m_a, "A");
    m_inputs.open(m_b, "B");
    testing_support::RecordingServices services;
    // From here on the page's menus and file choosers are recorded by the services, and the test
    // answers them.
    services.hold(page());
    auto& a = tab(0);
    auto& b = tab(1);
    auto const msg = cc(21, 127);
    a.m_controller.functional().assign(Functional::play, &msg, 0);
    auto const file = m_home.folder().getChildFile("menu.xml");
    using Tabs = ControlsMap::TabbedComponent;
    // Plays one visit to the menu. The chooser's answer is set first because picking an item can
    // ask for the file straight away. The tab is passed explicitly, so B can be used without being
    // brought to the front.
    auto const choose = [&](Page& p, int item, juce::File const& chosen) {
        services.m_chosen = chosen;
        auto const before = services.menus.size();
        Tabs::popupMenu(&p, *page().m_tabs);
        ASSERT_EQ(services.menus.size(), before + 1) << "the menu is asked of the tabs' services";
        services.menus.back().done(item);
    };

    // An empty File stands for a cancelled chooser: the request is counted, but nothing is
    // written.
    choose(a, Tabs::MENU_EXPORT, juce::File());
    ASSERT_EQ(services.requests.size(), 1u);
    EXPECT_EQ(services.requests[0].title, "Export");
    EXPECT_EQ(services.requests[0].patterns, "*.xml");
    EXPECT_NE(services.requests[0].flags & juce::FileBrowserComponent::saveMode, 0);
    EXPECT_FALSE(file.exists()) << "cancelled: nothing written";

    choose(a, Tabs::MENU_EXPORT, file);
    EXPECT_TRUE(file.existsAsFile());
    choose(b, Tabs::MENU_IMPORT, file);
    // The cancelled export, the export and the import make three requests, so the import is at
    // index 2.
    ASSERT_EQ(services.requests.size(), 3u);
    EXPECT_EQ(services.requests[2].title, "Import");
    EXPECT_NE(services.requests[2].flags & juce::FileBrowserComponent::openMode, 0);
    EXPECT_EQ(assignmentsOf(b), "play=cc21");
    // JUCE reports 0 for a menu closed without a choice. A file is ready all the same, so the
    // unchanged count shows that the chooser was never reached.
    choose(b, 0, file);
    EXPECT_EQ(services.requests.size(), 3u) << "a dismissed menu asks for no file";
}

// Messages of the tab's device teach the focused field of that tab, also when they come
// from another thread; another device's messages and messages with no field focused teach
// nothing, and every message goes on to the next listeners.
TEST_F(MidiControlsFixture, LearnsFromTheDeviceIntoTheFocusedField)
{
    testing_support::withPrivateDisplay([this] {
        m_inputs.open(m_a, "A");
        m_inputs.open(m_b, "B");
        struct Last : vantelo::MidiInputDevices::Listener
        {
            bool onInputMidiMessage(vantelo::MidiInputPort*, juce::MidiMessage const&) override
            {
                ++count;
                return true;
            }
            // Atomic because the callback may run on the feeding thread while the test reads the
            // count.
            std::atomic<int> count { 0 };
        } last;
        page();
        // Added after the page is built, so it stands behind the tabs' own listeners and would
        // miss a message that one of them kept.
        m_inputs.addListener(&last);
        // A component can take the keyboard focus only when it is showing in a window on the
        // desktop.
        page().addToDesktop(juce::ComponentPeer::windowHasTitleBar);
        page().setVisible(true);
        auto& a = tab(0);
        ASSERT_TRUE(openGroup(a.m_tree, "Player"));
        auto* play = fieldOf(a.m_tree.root(), Functional::play);
        ASSERT_NE(play, nullptr);
        // Joining the thread keeps the messages in order, one feed ending before the next begins.
        // What a field learns from them is still waited for by pumping messages.
        auto feed = [this](juce::String const& id, juce::MidiMessage const& m) {
            std::thread sender([&] { m_ports.feed(id, m); });
            sender.join();
        };

        // No field has the focus: nothing is learned.
        feed(m_a, cc(64, 127));
        ASSERT_TRUE(testing_support::pumpUntil([&] { return last.count == 1; }, 1000));
        // The count alone does not prove that nothing was learned, so late work on the message
        // thread gets a little more time to show itself.
        testing_support::pumpMessages(30);
        EXPECT_EQ(assignmentsOf(a), "");

        kormi::ui::grabKeyboardFocus(*play);
        ASSERT_TRUE(testing_support::pumpUntil([&] { return play->hasKeyboardFocus(false); }, 1500));
        // The message to be learned comes last. Once the field shows it, the two before it have
        // had their turn, and cc 65 from B must not appear in either tab.
        feed(m_b, cc(65, 127));
        feed(m_a, juce::MidiMessage::pitchWheel(1, 100));
        feed(m_a, cc(64, 127));
        EXPECT_TRUE(testing_support::pumpUntil([&] { return play->getText() == "cc 64 127/0"; }, 1500));
        EXPECT_EQ(assignmentsOf(a), "play=cc64");
        EXPECT_EQ(assignmentsOf(tab(1)), "") << "B's tab is not focused";
        // One message from before the focus and three after it.
        EXPECT_EQ(last.count, 4) << "every message goes on";

        // The cog opens the function's settings; when they close the focus is back in the field.
        auto* row = rowOf(a.m_tree.root(), Functional::play);
        ASSERT_NE(row->m_pSettingsButton, nullptr);
        // The focus is moved away first, so finding it in the field at the end can only come from
        // closing the dialog.
        kormi::ui::grabKeyboardFocus(a.m_tree);
        row->m_pSettingsButton->triggerClick();
        using Dialog = vantelo::ui::KeyMapTree::ViewItem::Component::SettingsComponent;
        Dialog* dialog = nullptr;
        // triggerClick works through the message loop, so the dialog appears some time later. Each
        // try looks again for a modal window whose content is the settings component, and dialog
        // stays null until there is one.
        ASSERT_TRUE(testing_support::pumpUntil(
            [&] {
                auto* host = dynamic_cast<juce::DialogWindow*>(juce::Component::getCurrentlyModalComponent());
                dialog = host != nullptr ? dynamic_cast<Dialog*>(host->getContentComponent()) : nullptr;
                return dialog != nullptr;
            },
            1500));
        EXPECT_EQ(dialog->getName(), "Settings");
        ASSERT_TRUE(dialog->m_leds[0]->m_device.has_value());
        EXPECT_EQ(dialog->m_leds[0]->m_device->identifier, m_a) << "the LED selectors know the device";
        dialog->m_cancel.triggerClick();
        EXPECT_TRUE(testing_support::pumpUntil([&] { return play->hasKeyboardFocus(false); }, 1500));

        // The listener is a local of this lambda and must be off the list before it goes. The page
        // outlives the lambda until TearDown, so its window is taken down here, while the display
        // is still there.
        m_inputs.removeListener(&last);
        page().removeFromDesktop();
    });
}
} // namespace midi_controls_page_test
} // namespace
