/*
 * Runs MidiInputDevices on loopback ports and compares what it opens, logs and reports with
 * literal expectations. Device records go in through option XML or straight into m_devicesInfo,
 * openAll() turns them into open inputs, and closeAll() takes these down again. The journals of a
 * test write to one vector, so the order of calls across listeners is compared along with their
 * content. Tests that open inputs close them while the ports and listeners still exist. The last
 * three tests edit the listener list: at rest, from inside a callback and from a second thread.
 */
#include "vantelo/midi/MidiInputDevices.h"

#include "support/LogCapture.h"
#include "support/midi/MidiSpies.h"
#include "vantelo/midi/LoopbackMidiPorts.h"
#include "vantelo/settings/AutoReinstate.h"
#include "vantelo/settings/Options.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <future>
#include <thread>

namespace
{
using vantelo::LoopbackMidiPorts;
using vantelo::MidiInputDevices;
using vantelo::MidiInputPort;
using Info = MidiInputDevices::InputDeviceInfo;

using MidiInputDevicesJournal = testing_support::InputJournal;

// Maps a role without an input to an empty string, so that the expectations can write "" for it.
std::string slot(MidiInputDevices const& devices, int role)
{
    auto* input = devices.roleInput(role);
    return input != nullptr ? input->getIdentifier().toStdString() : "";
}

// Keeps the order of inputs(), so comparing the result checks the opening order too.
std::vector<std::string> identifiers(MidiInputDevices const& devices)
{
    std::vector<std::string> result;
    for (auto const& input : devices.inputs())
        result.push_back(input->getIdentifier().toStdString());
    return result;
}

// Builds the option text from id, name and role. A null role leaves the attribute out, which
// infoFromXml() reads as role 0.
juce::String option20(std::vector<std::array<char const*, 3>> const& devices)
{
    juce::XmlElement root("lib::midi_input_devices");
    for (auto const& d : devices)
    {
        auto* child = root.createNewChildElement("device");
        child->setAttribute("id", d[0]);
        child->setAttribute("name", d[1]);
        if (d[2] != nullptr)
            child->setAttribute("role", d[2]);
    }
    return root.toString(juce::XmlElement::TextFormat().singleLine().withoutHeader());
}
} // namespace

TEST(MidiInputDevices, InfoFromXml)
{
    // The list starts with an entry, so an empty result proves that infoFromXml() clears it even
    // with no XML to read.
    std::vector<Info> list { { "old", "old", 2, true } };
    MidiInputDevices::infoFromXml(nullptr, list);
    EXPECT_TRUE(list.empty());

    // Filled again because the call above emptied it; a root without children must clear it just
    // as a null root does.
    list.push_back({ "old", "old", 2, true });
    auto empty = juce::parseXML("<lib::midi_input_devices/>");
    MidiInputDevices::infoFromXml(empty.get(), list);
    EXPECT_TRUE(list.empty());

    // Three children: one complete, one under another tag, one without attributes. Each gives an
    // entry in document order, and missing text reads as empty.
    auto xml = juce::parseXML(R"(<lib::midi_input_devices><device id="a" name="A" role="4"/>)"
                              R"(<other id="b" name="B"/><device/></lib::midi_input_devices>)");
    MidiInputDevices::infoFromXml(xml.get(), list);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].identifier, "a");
    EXPECT_EQ(list[0].name, "A");
    EXPECT_EQ(list[0].role, 4);
    EXPECT_EQ(list[1].identifier, "b") << "any tag counts";
    EXPECT_EQ(list[1].role, 0) << "no role attribute";
    EXPECT_EQ(list[2].identifier, "");
    EXPECT_EQ(list[2].name, "");
    // None of the children says anything about being enabled, so entries read from XML start out
    // enabled.
    for (auto const& info : list)
        EXPECT_TRUE(info.enabled);
}

// Start-up from option 20 on loopback ports: what opens, which input holds each role,
// what is logged, and in which order the listeners hear of it.
TEST(MidiInputDevices, OpenAllFromTheSettings)
{
    struct Case
    {
        char const* what;
        // Names for addInput(). A repeated name gets an identifier of its own: two inputs called
        // Keys are "Keys" and "Keys #2".
        std::vector<char const*> present;
        std::vector<std::array<char const*, 3>> configured; // id, name, role
        std::vector<std::string> opened;
        std::array<char const*, 3> slots; // roles 2, 4, 5
        std::vector<std::string> critical;
    };
    // With the later main input failing, Keys opens but role 2 stays empty: the later record takes
    // the role even though its device did not open. A missing device does not stop the records
    // after it, as Keys opens between A and B. In the last row the records are matched by
    // identifier, so Keys #2 opens first, as listed, and holds role 4.
    Case const cases[] = {
        { "nothing configured", { "Keys" }, {}, {}, { "", "", "" }, {} },
        { "roles",
          { "Keys", "Pads", "Pedal" },
          { { "Keys", "Keys", "2" }, { "Pads", "Pads", "4" }, { "Pedal", "Pedal", "5" } },
          { "Keys", "Pads", "Pedal" },
          { "Keys", "Pads", "Pedal" },
          {} },
        { "two main inputs: the later wins",
          { "Keys", "Pads" },
          { { "Keys", "Keys", "2" }, { "Pads", "Pads", "2" } },
          { "Keys", "Pads" },
          { "Pads", "", "" },
          {} },
        { "two main inputs, the later failing",
          { "Keys" },
          { { "Keys", "Keys", "2" }, { "Gone", "Gone Synth", "2" } },
          { "Keys" },
          { "", "", "" },
          { "Failed to open midi input device Gone Synth" } },
        { "one critical line per missing device",
          { "Keys" },
          { { "A", "Synth A", "3" }, { "Keys", "Keys", nullptr }, { "B", "Synth B", "4" } },
          { "Keys" },
          { "", "", "" },
          { "Failed to open midi input device Synth A", "Failed to open midi input device Synth B" } },
        { "repeated names",
          { "Keys", "Keys" },
          { { "Keys #2", "Keys", "4" }, { "Keys", "Keys", "2" } },
          { "Keys #2", "Keys" },
          { "Keys", "Keys #2", "" },
          {} },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.what);
        LoopbackMidiPorts ports;
        for (auto const* name : c.present)
            ports.addInput(name);
        // Must be in place before getXml() below reads the option.
        vantelo::Settings::AutoReinstate option(MidiInputDevices::OPTION_ID, option20(c.configured));
        testing_support::LogCapture log;
        std::vector<std::string> journal;
        MidiInputDevicesJournal first("a", journal), second("b", journal);
        MidiInputDevices devices(ports);
        devices.addListener(&first);
        devices.addListener(&second);

        // The option reaches the devices in two steps: getXml() parses it, then infoFromXml()
        // fills m_devicesInfo, from which openAll() works. No null check is needed in between,
        // since infoFromXml() accepts a null element.
        auto xml = vantelo::Settings::getXml(MidiInputDevices::OPTION_ID);
        MidiInputDevices::infoFromXml(xml.get(), devices.m_devicesInfo);
        devices.openAll();

        EXPECT_EQ(identifiers(devices), c.opened);
        EXPECT_EQ(slot(devices, 2), c.slots[0]);
        EXPECT_EQ(slot(devices, 4), c.slots[1]);
        EXPECT_EQ(slot(devices, 5), c.slots[2]);
        EXPECT_EQ(log.texts(spdlog::level::critical), c.critical);
        // For Keys and Pads the journal must read a:open Keys, b:open Keys, a:open Pads, b:open
        // Pads. Both listeners hear of one input, in the order they were added, before the next is
        // reported, and a device that failed leaves no entry.
        std::vector<std::string> notified, infos;
        for (auto const& id : c.opened)
        {
            notified.push_back("a:open " + id);
            notified.push_back("b:open " + id);
        }
        EXPECT_EQ(journal, notified);
        for (auto const& r : log.records())
            if (r.level == spdlog::level::info)
                infos.push_back(r.text);
        // The count matters because the loop below would also pass on an empty list.
        EXPECT_EQ(infos.size(), c.opened.size());
        for (auto const& text : infos)
            EXPECT_NE(text.find("has been opened successfully"), std::string::npos) << text;
        devices.closeAll();
    }
}

TEST(MidiInputDevices, OpenLogsWithTheGivenName)
{
    LoopbackMidiPorts ports;
    auto const id = ports.addInput("USB Keys");
    MidiInputDevices devices(ports);
    testing_support::LogCapture log;
    // The port is called USB Keys, but the log must use the name passed to open().
    auto input = devices.open(id, "My keyboard");
    ASSERT_NE(input, nullptr);
    EXPECT_TRUE(input->isActive());
    EXPECT_TRUE(log.contains("Midi input device My keyboard has been opened successfully", spdlog::level::info));
    EXPECT_EQ(devices.open("nope", "Other"), nullptr);
    EXPECT_TRUE(log.contains("Failed to open midi input device Other", spdlog::level::critical));
    // Let go of this handle first, so that it does not keep the input alive beyond closeAll().
    input.reset();
    devices.closeAll();
}

/** Input devices on loopback inputs "Keys", "Pads" and "Keys" (#2), heard by listener "a". */
class InputsFixture : public ::testing::Test
{
protected:
    InputsFixture()
    {
        for (auto const* name : { "Keys", "Pads", "Keys" })
            ports.addInput(name);
        devices.addListener(&listener);
    }
    // Runs before the members are destroyed, so the close calls still reach a living listener.
    // After a test that has closed its inputs this logs nothing.
    ~InputsFixture() override { devices.closeAll(); }

    // The order of these members matters: devices is built last, from ports, and destroyed first,
    // while the listener and its journal still exist.
    LoopbackMidiPorts ports;
    std::vector<std::string> journal;
    MidiInputDevicesJournal listener { "a", journal };
    MidiInputDevices devices { ports };
};

TEST_F(InputsFixture, OpenAllKeepsOpenInputsAndResetReopens)
{
    devices.m_devicesInfo = { { "Keys", "Keys", 2, true }, { "Pads", "Pads", 3, false } };
    devices.openAll();
    // The second call must leave the open input, its role and the journal as they are.
    devices.openAll();
    EXPECT_EQ(identifiers(devices), std::vector<std::string> { "Keys" }) << "opened once, disabled entry skipped";
    EXPECT_EQ(journal, std::vector<std::string> { "a:open Keys" });
    EXPECT_EQ(slot(devices, 2), "Keys");

    journal.clear();
    {
        // The destructor of reset opens the inputs again at the closing brace; there is no
        // openAll() call here. The change to m_devicesInfo therefore has to come inside the scope
        // for Pads to be opened as well.
        MidiInputDevices::Reset reset;
        devices.closeAll();
        EXPECT_TRUE(devices.inputs().empty());
        EXPECT_EQ(slot(devices, 2), "") << "the role expires with its input";
        devices.m_devicesInfo[1].enabled = true;
    }
    EXPECT_EQ(identifiers(devices), (std::vector<std::string> { "Keys", "Pads" }));
    EXPECT_EQ(journal, (std::vector<std::string> { "a:close Keys", "a:open Keys", "a:open Pads" }));
}

TEST_F(InputsFixture, CloseAllStopsNotifiesAndLogs)
{
    {
        testing_support::LogCapture log;
        devices.closeAll();
        EXPECT_TRUE(log.records().empty()) << "nothing open: nothing logged";
    }
    // These initialisers give the name first and then the identifier, unlike the id-first rows for
    // option20(). Both entries share the name Keys and differ in identifier.
    devices.m_devicesInfo = { { "Keys", "Keys", 2, true }, { "Keys", "Keys #2", 4, true } };
    devices.openAll();
    // This second owner keeps the input alive after closeAll() has taken it out of the list, which
    // separates being closed from being destroyed in the checks below.
    auto kept = devices.findInput("Keys #2");
    journal.clear();

    testing_support::LogCapture log;
    devices.closeAll();
    EXPECT_EQ(journal, (std::vector<std::string> { "a:close Keys", "a:close Keys #2" }));
    // The log speaks of the name, which the two inputs share, while the journal above tells them
    // apart by identifier.
    EXPECT_EQ(log.texts(spdlog::level::info),
              (std::vector<std::string> { "Midi input device Keys has been closed successfully",
                                          "Midi input device Keys has been closed successfully" }));
    EXPECT_TRUE(devices.inputs().empty());
    EXPECT_EQ(slot(devices, 2), "");
    EXPECT_EQ(slot(devices, 4), "Keys #2") << "a role lives as long as its input";
    journal.clear();
    // The feed still counts 1 although the input is closed, so the empty journal is the proof that
    // nothing was delivered.
    EXPECT_EQ(ports.feed("Keys #2", juce::MidiMessage::noteOn(1, 60, (juce::uint8) 90)), 1);
    EXPECT_TRUE(journal.empty()) << "a closed input delivers nothing";
    // Dropping the last owner ends the role without a further call to devices.
    kept.reset();
    EXPECT_EQ(slot(devices, 4), "");
}

TEST(MidiInputDevices, ListenerRegistration)
{
    std::vector<std::string> journal;
    MidiInputDevicesJournal a("a", journal), b("b", journal), c("c", journal);
    MidiInputDevices devices;
    // Joins the names in list order. The cast holds because this test registers nothing but
    // journals.
    auto names = [&] {
        std::string s;
        for (auto* l : devices.listeners())
            s += static_cast<MidiInputDevicesJournal*>(l)->m_name;
        return s;
    };
    devices.addListener(&a);
    devices.addListener(&b);
    // Adding a listener that is already there neither doubles nor moves it.
    devices.addListener(&a);
    EXPECT_EQ(names(), "ab");
    devices.addListenerAtFront(&c);
    EXPECT_EQ(names(), "cab");
    // From "cab", b is taken off the end and put first, giving "bca"; addListener() would have
    // left it in place.
    devices.addListenerAtFront(&b);
    EXPECT_EQ(names(), "bca") << "moved to the front";
    devices.removeListener(&c);
    // Removing a listener that is no longer in the list changes nothing.
    devices.removeListener(&c);
    EXPECT_EQ(names(), "ba");
}

// A listener that takes itself off (and puts another at the front) from inside its
// own call neither waits for itself nor breaks the walk.
TEST(MidiInputDevices, ListenersMayEditTheListFromTheirCall)
{
    LoopbackMidiPorts ports;
    auto const id = ports.addInput("Keys");
    MidiInputDevices devices(ports);
    std::vector<std::string> journal;
    MidiInputDevicesJournal front("front", journal), last("last", journal);

    class Leaver : public MidiInputDevicesJournal
    {
    public:
        using MidiInputDevicesJournal::MidiInputDevicesJournal;
        // The removal runs on the thread that is inside this very call, so waiting for the call to
        // end would never finish. Returning true does not keep the message from the listener after
        // it.
        bool onInputMidiMessage(MidiInputPort* input, juce::MidiMessage const& m) override
        {
            MidiInputDevicesJournal::onInputMidiMessage(input, m);
            m_devices->removeListener(this);
            m_devices->addListenerAtFront(m_front);
            return true;
        }
        MidiInputDevices* m_devices = nullptr;
        MidiInputDevicesJournal* m_front = nullptr;
    } leaver("leaver", journal);
    // Both pointers are set before registration because the callback uses them unchecked.
    leaver.m_devices = &devices;
    leaver.m_front = &front;

    devices.addListener(&leaver);
    devices.addListener(&last);
    // The returned handle is dropped at once; the input stays open because devices holds it too.
    ASSERT_NE(devices.open(id, "Keys"), nullptr);
    journal.clear();
    ports.feed(id, juce::MidiMessage::noteOn(1, 60, (juce::uint8) 90));
    // front joined the list during this feed but is first called in the next one, and last keeps
    // its turn although leaver has gone.
    EXPECT_EQ(journal, (std::vector<std::string> { "leaver", "last" }));
    journal.clear();
    ports.feed(id, juce::MidiMessage::noteOn(1, 60, (juce::uint8) 90));
    EXPECT_EQ(journal, (std::vector<std::string> { "front", "last" }));
    devices.closeAll();
}

// removeListener() returns only once a call to that listener on another thread has
// returned; a call to another listener does not hold it up.
TEST(MidiInputDevices, RemovalWaitsForTheListenersCallInFlight)
{
    LoopbackMidiPorts ports;
    auto const id = ports.addInput("Keys");
    MidiInputDevices devices(ports);

    class Blocking : public MidiInputDevices::Listener
    {
    public:
        bool onInputMidiMessage(MidiInputPort*, juce::MidiMessage const&) override
        {
            m_gate.hold();
            return true;
        }
        testing_support::CallGate m_gate;
    } blocking;
    std::vector<std::string> journal;
    MidiInputDevicesJournal other("other", journal);

    devices.addListener(&other);
    devices.addListener(&blocking);
    ASSERT_NE(devices.open(id, "Keys"), nullptr);
    // The feed stays inside the blocking callback until the gate opens, so it needs a thread of
    // its own.
    std::thread feeder([&] { ports.feed(id, juce::MidiMessage::controllerEvent(1, 7, 10)); });
    // Without this wait the removal could run before the message arrives and find no call to wait
    // for.
    blocking.m_gate.waitEntered();

    devices.removeListener(&other); // not in flight: returns at once
    std::atomic<bool> removed { false };
    std::thread remover([&] {
        devices.removeListener(&blocking);
        removed = true;
        EXPECT_TRUE(blocking.m_gate.returned()) << "returned while its call was in flight";
    });
    // The pause gives a removal that returns too early 20 ms to show in the flag. The exact check
    // is the one in the remover thread, made right after removeListener() returns.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(removed.load());
    // Must come before the joins: both threads depend on the held call, so joining first would
    // hang.
    blocking.m_gate.open();
    remover.join();
    feeder.join();
    EXPECT_TRUE(removed.load());
    devices.closeAll();
}
