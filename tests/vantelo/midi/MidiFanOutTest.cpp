/*
 * Feeds raw messages into loopback input ports and records which listeners receive them, and in
 * what order. Delivery goes down the listener list until one returns false; a following MidiClock
 * sits at the front and consumes the messages it handles. Listeners and arranger write to one
 * shared journal, so a single joined string shows the whole path of a message.
 */
#include "vantelo/midi/MidiInputDevices.h"

#include "support/midi/ManualMidiTime.h"
#include "support/midi/MidiSpies.h"
#include "vantelo/midi/LoopbackMidiPorts.h"
#include "vantelo/midi/MidiClock.h"
#include "vantelo/settings/AutoReinstate.h"

#include <gtest/gtest.h>

namespace
{
using testing_support::ArrangerSpy;
using testing_support::bytes;
using vantelo::LoopbackMidiPorts;
using vantelo::MidiClock;
using vantelo::MidiInputDevices;
using vantelo::MidiInputPort;

using Named = testing_support::InputJournal;

// An empty list gives an empty string, which the tables use for "nobody received it".
std::string join(std::vector<std::string> const& v)
{
    std::string s;
    for (auto const& e : v)
        s += (s.empty() ? "" : " ") + e;
    return s;
}
} // namespace

// Who receives each message, in order: the clock follows input "A" and sits first; the
// listeners a, b, c follow it, once all passing and once with b ending the delivery.
TEST(MidiFanOut, RecipientsInOrder)
{
    struct Case
    {
        juce::MidiMessage message;
        bool spp;
        char const* source;
        char const* allPass;
        char const* bStops;
    };
    auto const note = bytes({ 0x90, 0x3C, 0x64 });
    auto const songPosition = bytes({ 0xF2, 0x10, 0x00 });
    // 0xF8 from "B" reaches nobody: the clock does not follow that port and a, b and c do not ask
    // for real-time messages. Start (0xFA) and 0xFE are not held back in this way. Song position
    // 0x10, 0x00 is 16 + 0 x 128 = 16, and the clock takes it only with the SPP bit set. When b
    // stops the delivery, b itself has still received the message.
    Case const cases[] = {
        { bytes({ 0xF8 }), false, "A", "K:tempo", "K:tempo" },
        { bytes({ 0xF8 }), false, "B", "", "" },
        { bytes({ 0xF8 }), true, "A", "K:tempo", "K:tempo" },
        { bytes({ 0xFA }), false, "A", "K:start", "K:start" },
        { bytes({ 0xFA }), false, "B", "a b c", "a b" },
        { note, false, "A", "a b c", "a b" },
        { note, true, "B", "a b c", "a b" },
        { bytes({ 0xFE }), false, "A", "a b c", "a b" },
        { bytes({ 0xFE }), false, "B", "a b c", "a b" },
        { songPosition, true, "A", "K:spp 16", "K:spp 16" },
        { songPosition, true, "B", "a b c", "a b" },
        { songPosition, false, "A", "a b c", "a b" },
    };

    for (bool bStops : { false, true })
    {
        testing_support::ManualMidiTime time;
        LoopbackMidiPorts ports(time);
        ports.addInput("A");
        ports.addInput("B");
        MidiInputDevices devices(ports);
        std::vector<std::string> journal;
        Named a("a", journal, true), b("b", journal, !bStops), c("c", journal, true);
        devices.addListener(&a);
        devices.addListener(&b);
        devices.addListener(&c);
        ASSERT_NE(devices.open("A", "A"), nullptr);
        ASSERT_NE(devices.open("B", "B"), nullptr);
        ArrangerSpy arranger(journal);
        MidiClock clock(&arranger, time);

        for (auto const& k : cases)
        {
            SCOPED_TRACE(juce::String::toHexString(k.message.getRawData(), k.message.getRawDataSize()).toStdString()
                         + (k.spp ? " +SPP" : "") + " from " + k.source + (bStops ? ", b stops" : ""));
            vantelo::Settings::AutoReinstate option(MidiClock::OPTION_ID,
                                                    juce::String("<lib::midi_clock mode=\"") + (k.spp ? "20" : "4")
                                                        + "\"><input_device id=\"A\" name=\"A\"/></lib::midi_clock>");
            clock.fromXml();
            // The clock was created after a, b and c had registered, so being first is the work of
            // fromXml().
            ASSERT_EQ(devices.listeners().front(), &clock);
            journal.clear();
            ports.feed(k.source, k.message);
            EXPECT_EQ(join(journal), bStops ? k.bStops : k.allPass);
        }
        // Closes the inputs while the clock and the listeners still exist, since these are
        // destroyed before the devices object.
        devices.closeAll();
    }
}

// Without a listener that wants real-time messages a timing clock reaches nobody.
TEST(MidiFanOut, TimingClockNeedsARealTimeListener)
{
    LoopbackMidiPorts ports;
    ports.addInput("A");
    MidiInputDevices devices(ports);
    std::vector<std::string> journal;
    Named a("a", journal, true);
    class RealTime : public Named
    {
    public:
        using Named::Named;
        bool wantsRealTimeMessages() const override { return true; }
    } rt("rt", journal, true);
    devices.addListener(&a);
    ASSERT_NE(devices.open("A", "A"), nullptr);
    // Drops anything written while the port was opened, so the check below sees the fed message
    // alone.
    journal.clear();
    ports.feed("A", bytes({ 0xF8 }));
    EXPECT_TRUE(journal.empty());
    devices.addListener(&rt);
    ports.feed("A", bytes({ 0xF8 }));
    ports.feed("A", bytes({ 0xFC }));
    // The clock byte reaches just rt, even though a is registered first. The stop byte 0xFC goes
    // to both in order of registration, which gives "a rt" after the first "rt".
    EXPECT_EQ(join(journal), "rt a rt");
    devices.closeAll();
}
