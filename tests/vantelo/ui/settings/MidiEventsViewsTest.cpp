#include "vantelo/ui/settings/MidiEventsFilterComponent.h"
#include "vantelo/ui/settings/MidiSignalComponent.h"

#include "kormi/ui/CellComponents.h"
#include "support/ui/RecordingServices.h"
#include "support/MessageLoop.h"
#include "support/midi/ManualMidiTime.h"
#include "vantelo/midi/LoopbackMidiPorts.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
namespace midi_events_views_test
{
using vantelo::ui::MidiEventsFilterComponent;
using vantelo::ui::MidiSignalComponent;

kormi::ui::CellToggleComponent* cellAt(MidiEventsFilterComponent& table, int row, int column)
{
    return dynamic_cast<kormi::ui::CellToggleComponent*>(table.getCellComponent(column, row));
}

// The shape of the table for each group set: columns, rows and the captions of the cells.
TEST(MidiEventsFilterComponentTest, GroupsGiveColumnsRowsAndCaptions)
{
    struct Case
    {
        unsigned kinds;
        int columns, rows;
        std::vector<std::pair<std::pair<int, int>, juce::String>> cells; // (row, column) -> caption; "" = no cell
    };
    std::vector<Case> const cases = {
        { 1, 1, 4, { { { 0, 1 }, "Note" }, { { 1, 1 }, "Sustain" }, { { 2, 1 }, "Sostenuto" }, { { 3, 1 }, "Soft" } } },
        { 3, 2, 12, { { { 0, 2 }, "Program Change" }, { { 11, 2 }, "Delay" }, { { 4, 1 }, "" }, { { 11, 1 }, "" } } },
        { 7, 3, 12, { { { 0, 3 }, "Tempo" }, { { 11, 3 }, "Device Name" }, { { 1, 2 }, "Volume" }, { { 4, 1 }, "" } } },
        { 4, 1, 12, { { { 0, 1 }, "Tempo" }, { { 1, 1 }, "Time Signature" } } },
    };
    for (auto const& c : cases)
    {
        kormi::midi::EventsFilter filter;
        MidiEventsFilterComponent table(&filter, c.kinds);
        table.setSize(500, 400);
        EXPECT_EQ(table.getHeader().getNumColumns(true), c.columns) << c.kinds;
        EXPECT_EQ(table.getNumRows(), c.rows) << c.kinds;
        EXPECT_FALSE(table.getHeader().isVisible());
        for (auto const& [at, caption] : c.cells)
        {
            auto* cell = cellAt(table, at.first, at.second);
            if (caption.isEmpty())
                EXPECT_EQ(cell, nullptr) << c.kinds << " row " << at.first << " column " << at.second;
            else
            {
                EXPECT_NE(cell, nullptr) << c.kinds << " " << caption;
                if (cell != nullptr)
                {
                    EXPECT_EQ(cell->m_toggle.getButtonText(), caption);
                }
            }
        }
    }
}

// Clicks edit the filter in place; the Note box switches all 128 notes together; a cell
// handed back for another row is rewired for that row's event.
TEST(MidiEventsFilterComponentTest, ClicksEditTheFilterInPlace)
{
    kormi::midi::EventsFilter filter;
    filter.set(130);
    MidiEventsFilterComponent table(&filter, MidiEventsFilterComponent::ALL);
    table.setSize(500, 400);

    auto* note = cellAt(table, 0, 1);
    ASSERT_NE(note, nullptr);
    note->m_toggle.triggerClick();
    testing_support::pumpUntil([&] { return filter.is(0); }, 1000);
    for (unsigned n : { 0u, 60u, 127u })
        EXPECT_TRUE(filter.is(n)) << n;
    note->m_toggle.triggerClick();
    testing_support::pumpUntil([&] { return !filter.is(127); }, 1000);
    EXPECT_FALSE(filter.is(0));
    EXPECT_FALSE(filter.is(127));

    // A cell of our own, first for "Soft", then handed back for row 3 of the controllers.
    auto* soft = dynamic_cast<kormi::ui::CellToggleComponent*>(table.refreshComponentForCell(3, 1, false, nullptr));
    ASSERT_NE(soft, nullptr);
    EXPECT_EQ(soft->m_toggle.getButtonText(), "Soft");
    EXPECT_TRUE(soft->m_toggle.getToggleState());
    auto* reused = table.refreshComponentForCell(3, 2, false, soft);
    ASSERT_EQ(reused, soft);
    EXPECT_EQ(soft->m_toggle.getButtonText(), "Pan");
    EXPECT_FALSE(soft->m_toggle.getToggleState());
    soft->m_toggle.onClick();
    EXPECT_TRUE(filter.is(134));
    EXPECT_TRUE(filter.is(130)) << "the soft pedal stays as it was";
    EXPECT_EQ(table.refreshComponentForCell(20, 1, false, reused), nullptr) << "outside the table: no cell";
}

struct LightFixture : ::testing::Test
{
    LightFixture()
    {
        m_keys = m_ports.addInput("Keys");
        m_other = m_ports.addInput("Pads");
        m_keysPort = m_inputs.open(m_keys, "Keys");
        m_otherPort = m_inputs.open(m_other, "Pads");
        m_services.onNow = [this] { return m_nowMs.load(); };
        m_services.hold(m_light);
        m_light.setSize(186, 24);
        m_light.setInput(m_keysPort.get());
    }
    ~LightFixture() override { m_inputs.closeAll(); }

    /** Feeds from a thread of its own, as the driver does, and waits for the light to take it. */
    void feedFromThread(juce::String const& id, juce::MidiMessage const& message)
    {
        std::thread driver([&] { m_ports.feed(id, message); });
        driver.join();
        m_light.poll();
    }

    /** Green pixels along the bar's middle row. */
    int greenWidth()
    {
        auto image = m_light.createComponentSnapshot(m_light.getLocalBounds());
        int n = 0;
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, image.getHeight() - 5) == juce::Colours::green)
                ++n;
        return n;
    }

    testing_support::ManualMidiTime m_time { 1000.0 };
    vantelo::LoopbackMidiPorts m_ports { m_time };
    vantelo::MidiInputDevices m_inputs { m_ports };
    juce::String m_keys, m_other;
    std::shared_ptr<vantelo::MidiInputPort> m_keysPort, m_otherPort;
    std::atomic<double> m_nowMs { 10000.0 };
    testing_support::RecordingServices m_services; // the light's clock
    MidiSignalComponent m_light;
};

// Messages come from another thread: one from another input changes nothing; a note-on
// fills the bar, a controller 64 fills 64 %, a note-off leaves it empty but described.
TEST_F(LightFixture, BarFollowsTheLastMessageOfItsInput)
{
    feedFromThread(m_other, juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100));
    EXPECT_FALSE(m_light.isLit());
    EXPECT_EQ(greenWidth(), 0);

    int const inner = m_light.getWidth() - 6;
    struct Case
    {
        juce::MidiMessage message;
        int width;
    };
    for (auto const& c : { Case { juce::MidiMessage::noteOn(1, 60, (juce::uint8) 1), inner },
                           Case { juce::MidiMessage::controllerEvent(1, 64, 64), 64 * inner / 100 },
                           Case { juce::MidiMessage::noteOff(1, 60), 0 } })
    {
        feedFromThread(m_keys, c.message);
        ASSERT_TRUE(m_light.isLit()) << c.message.getDescription();
        EXPECT_EQ(m_light.lastMessage().getDescription(), c.message.getDescription());
        EXPECT_EQ(greenWidth(), c.width) << c.message.getDescription();
    }
    // The light passes messages on to the other listeners.
    EXPECT_EQ(m_ports.feed(m_keys, juce::MidiMessage::noteOn(1, 61, (juce::uint8) 9)), 1);
}

// The light stays on 2 s after the last message: two messages 1.5 s apart keep it on
// until 2 s after the second.
TEST_F(LightFixture, HeldTwoSecondsAfterTheLastMessage)
{
    feedFromThread(m_keys, juce::MidiMessage::noteOn(1, 60, (juce::uint8) 90));
    m_nowMs = 11500.0;
    feedFromThread(m_keys, juce::MidiMessage::controllerEvent(1, 1, 30));
    m_nowMs = 13000.0; // 3 s after the first, 1.5 s after the second
    m_light.poll();
    EXPECT_TRUE(m_light.isLit());
    m_nowMs = 13499.0;
    m_light.poll();
    EXPECT_TRUE(m_light.isLit());
    m_nowMs = 13500.0;
    m_light.poll();
    EXPECT_FALSE(m_light.isLit());
    EXPECT_EQ(greenWidth(), 0);
    // Its own timer takes messages on the message thread.
    std::thread driver([&] { m_ports.feed(m_keys, juce::MidiMessage::noteOn(1, 62, (juce::uint8) 90)); });
    driver.join();
    EXPECT_TRUE(testing_support::pumpUntil([&] { return m_light.isLit(); }, 1000));
}
} // namespace midi_events_views_test
} // namespace
