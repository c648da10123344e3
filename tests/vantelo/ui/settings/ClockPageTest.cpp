/*
 * Drives the MIDI clock page against in-memory ports and a time source set by hand, so no real
 * device is needed. The page edits the clock object directly as its controls change, apply writes
 * the clock to its option as XML, and fromXml reads that option back. The tests follow both
 * directions and check which rows the device list shows for open, chosen and absent devices. The
 * page is created on first use, so a test can prepare the clock beforehand.
 */
#include "vantelo/ui/settings/SettingsClock.h"

#include "kormi/ui/CellComponents.h"
#include "kormi/ui/uidef.h"
#include "support/MessageLoop.h"
#include "support/Snapshot.h"
#include "support/midi/ManualMidiTime.h"
#include "vantelo/midi/LoopbackMidiPorts.h"
#include "vantelo/midi/MidiClock.h"
#include "vantelo/settings/SettingsFixture.h"

#include <gtest/gtest.h>

namespace
{
namespace clock_page_test
{
using vantelo::MidiClock;
using ClockPage = vantelo::ui::SettingsComponent::Modules::Clock;

// The order of the members matters: ports, device lists and clock are built from the ones declared
// before them, and the page, which uses the clock and both device lists, is destroyed ahead of
// them.
struct ClockPageFixture : vantelo::testing::SettingsFixture
{
    void SetUp() override
    {
        SettingsFixture::SetUp();
        // The identifier returned here is what opens the port and what the clock stores for a
        // chosen device.
        m_in1 = m_ports.addInput("Sync In");
        m_in2 = m_ports.addInput("Drum In");
        m_out1 = m_ports.addOutput("Out 1");
        m_out2 = m_ports.addOutput("Out 2");
        m_inputs.open(m_in1, "Sync In");
        m_inputs.open(m_in2, "Drum In");
        m_engine.openDevice(m_out1);
        m_engine.openDevice(m_out2);
    }
    void TearDown() override
    {
        m_inputs.closeAll();
        SettingsFixture::TearDown();
    }

    // Applies the page and returns the text stored by it. It uses the page pointer directly, so
    // page() must have been called before.
    juce::String storedXml()
    {
        m_page->apply(false);
        return vantelo::Settings::getString(MidiClock::OPTION_ID);
    }
    // Builds the page at the first call and again after a reset. A test that resets the pointer
    // therefore gets a new page that reads the clock afresh.
    ClockPage& page()
    {
        if (m_page == nullptr)
        {
            m_page = std::make_unique<ClockPage>(m_clock, m_inputs, m_engine);
            m_page->setSize(593, 490);
        }
        return *m_page;
    }
    // Gives null when the row holds no toggle, which is how the text rows of an empty list are
    // recognised. It also needs the page to exist.
    kormi::ui::CellToggleComponent* row(int r)
    {
        return dynamic_cast<kormi::ui::CellToggleComponent*>(m_page->m_devices.getComponentForRowNumber(r));
    }
    void tick(int r)
    {
        auto* cell = row(r);
        ASSERT_NE(cell, nullptr) << r;
        // The state is changed silently and the handler then called by hand, so it runs exactly
        // once with the new state in place, as after a click.
        cell->m_toggle.setToggleState(!cell->m_toggle.getToggleState(), juce::dontSendNotification);
        cell->m_toggle.onClick();
    }

    testing_support::ManualMidiTime m_time { 1000.0 };
    vantelo::LoopbackMidiPorts m_ports { m_time };
    vantelo::MidiInputDevices m_inputs { m_ports };
    vantelo::MidiEngine m_engine { m_ports };
    MidiClock::Listener m_arranger;
    MidiClock m_clock { &m_arranger, m_time };
    std::unique_ptr<ClockPage> m_page;
    juce::String m_in1, m_in2, m_out1, m_out2;
};

// Each mode item gives its mode word and XML; the list and the SPP toggle show only for
// master and slave; SPP adds 16 and another mode clears it.
TEST_F(ClockPageFixture, ModeTableAndItsXml)
{
    EXPECT_EQ(page().m_mode.getText(), "Audio Clock");
    EXPECT_FALSE(page().m_devices.isVisible());
    EXPECT_FALSE(page().m_spp.isVisible());
    EXPECT_EQ(storedXml(), "<lib::midi_clock mode=\"1\"/>");

    struct Case
    {
        int item;
        bool spp;
        uint32_t mode;
        bool list;
        juce::String label;
    };
    // Item ids are the mode word plus one: item 3 is mode 2, and with SPP it is 2 + 16 = 18. The
    // cases share one page, so moving from 18 to item 5 also checks that the 16 is dropped and the
    // mode becomes 4, not 20.
    for (auto const& c :
         { Case { 11, false, 10, false, "" }, Case { 3, false, 2, true, "Midi Output Devices: " },
           Case { 3, true, 18, true, "Midi Output Devices: " }, Case { 5, false, 4, true, "Midi Input Devices: " },
           Case { 5, true, 20, true, "Midi Input Devices: " }, Case { 2, false, 1, false, "" } })
    {
        page().m_mode.setSelectedId(c.item, juce::sendNotificationSync);
        EXPECT_FALSE(page().m_spp.getToggleState()) << "a new mode clears SPP";
        if (c.spp)
        {
            page().m_spp.setToggleState(true, juce::dontSendNotification);
            page().buttonClicked(&page().m_spp);
        }
        EXPECT_EQ(m_clock.mode(), c.mode) << c.item;
        EXPECT_EQ(page().m_devices.isVisible(), c.list) << c.item;
        EXPECT_EQ(page().m_spp.isVisible(), c.list) << c.item;
        if (c.list)
        {
            EXPECT_EQ(page().m_devicesLabel.getText(), c.label);
        }
        EXPECT_EQ(storedXml(), "<lib::midi_clock mode=\"" + juce::String(c.mode) + "\"/>");
    }
}

// Master: open outputs first, then chosen outputs that are not open with " (Not Enabled)",
// in the chosen order; ticks append in order. Slave allows one input. Both travel in XML.
TEST_F(ClockPageFixture, DeviceRowsAndChoices)
{
    // Chosen before the page exists, and with the open device between two absent ones, to tell the
    // stored order from the order of the rows.
    m_clock.m_outputsInfo = { { "Gone B", "gone-b" }, { "Out 2", m_out2 }, { "Gone A", "gone-a" } };
    page().m_mode.setSelectedId(3, juce::sendNotificationSync);
    ASSERT_EQ(page().getNumRows(), 4);
    juce::StringArray texts;
    for (int r = 0; r < 4; ++r)
    {
        // Brings the row components up to date before one is fetched by its number.
        page().m_devices.updateContent();
        ASSERT_NE(row(r), nullptr) << r;
        texts.add(row(r)->m_toggle.getButtonText() + (row(r)->m_toggle.getToggleState() ? " [x]" : ""));
    }
    EXPECT_EQ(texts,
              juce::StringArray({ "Out 1", "Out 2 [x]", "Gone B (Not Enabled) [x]", "Gone A (Not Enabled) [x]" }));
    testing_support::snapshotOn(page(), kormi::ui::Constants::Color::BACKGROUND_WINDOW,
                                "settings/clock_page_master.png");
    // The chosen order was Gone B, Out 2, Gone A. Ticking row 0 appends Out 1, and unticking row 1
    // takes out Out 2, which leaves Gone B, Gone A, Out 1.
    tick(0);
    tick(1); // unticking keeps the order of the others
    EXPECT_EQ(
        storedXml(),
        "<lib::midi_clock mode=\"2\"><output_device id=\"gone-b\" name=\"Gone B\"/>"
        "<output_device id=\"gone-a\" name=\"Gone A\"/><output_device id=\"Out 1\" name=\"Out 1\"/></lib::midi_clock>");

    // Switching to slave makes the same list show the two open inputs. The chosen outputs are kept
    // and still follow the input in the XML below.
    page().m_mode.setSelectedId(5, juce::sendNotificationSync);
    ASSERT_EQ(page().getNumRows(), 2);
    tick(0);
    tick(1);
    EXPECT_FALSE(row(0)->m_toggle.getToggleState()) << "a second input unticks the first";
    EXPECT_TRUE(row(1)->m_toggle.getToggleState());
    auto const xml = storedXml();
    EXPECT_TRUE(
        xml.startsWith("<lib::midi_clock mode=\"4\"><input_device id=\"Drum In\" name=\"Drum In\"/><output_device"));
    // Unticking the only chosen input leaves none, so the optional is empty and not filled with a
    // blank device.
    tick(1);
    EXPECT_FALSE(m_clock.m_inputInfo.has_value());

    // A chosen input that is not open is the last row, ticked.
    m_clock.m_inputInfo = juce::MidiDeviceInfo { "Old Sync", "old-sync" };
    // The clock was changed behind the page's back, so the page has to be told to read it again.
    // Two open inputs and the absent one make three rows.
    page().update();
    ASSERT_EQ(page().getNumRows(), 3);
    ASSERT_NE(row(2), nullptr);
    EXPECT_EQ(row(2)->m_toggle.getButtonText(), "Old Sync (Not Enabled)");
    EXPECT_TRUE(row(2)->m_toggle.getToggleState());
}

// Nothing open and nothing chosen: two rows of text and no toggle.
TEST_F(ClockPageFixture, EmptyListShowsTwoLines)
{
    // The inputs are closed before the page is built, and no input has been chosen, so there is no
    // device for either part of the list.
    m_inputs.closeAll();
    page().m_mode.setSelectedId(5, juce::sendNotificationSync);
    EXPECT_EQ(page().getNumRows(), 2);
    EXPECT_EQ(row(0), nullptr);
    EXPECT_EQ(row(1), nullptr);
}

// The closing sequence re-reads option 38: with an element stored the clock returns to
// it; with none it keeps the page's edit.
TEST_F(ClockPageFixture, CancelWithAndWithoutAStoredOption)
{
    page().m_mode.setSelectedId(3, juce::sendNotificationSync);
    // Destroying the page without apply is the cancel: the option is untouched, but the clock
    // already carries the edit.
    m_page.reset();
    m_clock.fromXml();
    EXPECT_EQ(m_clock.mode(), 2u) << "option 38 never written: the edit stays";

    manager().setValue(MidiClock::OPTION_ID, "<lib::midi_clock mode=\"10\"/>");
    // Puts the clock in mode 4 while the option says 10, so that reading the option back has
    // something to undo.
    page().m_mode.setSelectedId(5, juce::sendNotificationSync);
    m_page.reset();
    m_clock.fromXml();
    EXPECT_EQ(m_clock.mode(), 10u);
    EXPECT_EQ(page().m_mode.getText(), "Midi Clock") << "a new page shows the stored mode";
}
} // namespace clock_page_test
} // namespace
