/*
 * Tests Host, which counts per channel record how often each event id is on, and keeps the range
 * of ids seen and a total over all records. set() works out the record and id from a MIDI message
 * and returns the entry, or null for messages it doesn't track. The long test walks one host
 * through a table of steps, each building on the state left by those before, so rows can't be
 * reordered or removed alone.
 */
#include "kormi/midi/EventsState.h"

#include <gtest/gtest.h>

using juce::MidiMessage;
using namespace kormi::midi::EventsState;

TEST(EventsStateHost, FreshRecordsAreEmpty)
{
    Host<> host;
    // Records 1 to 16 match the MIDI channels; record 0 is for messages without one, for which
    // JUCE gives channel 0.
    ASSERT_EQ(host.m_channels.size(), 17u);
    EXPECT_EQ(host.m_count, 0);
    for (auto const& record : host.m_channels)
    {
        // The empty range is inverted, so the first event sets both ends: with id 60, the lower of
        // 130 and 60 and the higher of 0 and 60 are both 60.
        EXPECT_EQ(record.m_lowest, 130);
        EXPECT_EQ(record.m_highest, 0);
        EXPECT_EQ(record.m_active, 0);
        EXPECT_TRUE(record.isEmptyRange());
        for (auto count : record.m_counts)
            EXPECT_EQ(count, 0);
    }
}

TEST(EventsStateHost, SetSequence)
{
    struct Step
    {
        char const* what;
        MidiMessage message;
        // A negative number, -2 as well as -1, takes the record from the message's channel. Others
        // name the record directly, as 3 does for a note on channel 16.
        int channel;
        bool entry; // an entry is returned
        // In rows that return no entry, this and the id point at state that must have stayed as it
        // was.
        int record; // record checked
        int id; // event id checked
        int count; // its count after the step
        int hostCount;
        int lowest;
        int highest;
    };
    // Counts go up and down, but the range only widens: key 60 falls back to 0 and the highest id
    // stays 60, then a pressed sustain pedal lifts it to 128 for good. An off at count 0 changes
    // neither the count nor the total. For pedals, 64 is on and 63 is off.
    Step const steps[] = {
        { "note-on", MidiMessage::noteOn(1, 60, (juce::uint8) 90), -1, true, 1, 60, 1, 1, 60, 60 },
        { "double note-on", MidiMessage::noteOn(1, 60, (juce::uint8) 90), -1, true, 1, 60, 2, 2, 60, 60 },
        { "other key widens", MidiMessage::noteOn(1, 40, (juce::uint8) 90), -2, true, 1, 40, 1, 3, 40, 60 },
        { "off", MidiMessage::noteOff(1, 60), -1, true, 1, 60, 1, 2, 40, 60 },
        { "velocity 0 is off", MidiMessage::noteOn(1, 60, (juce::uint8) 0), -1, true, 1, 60, 0, 1, 40, 60 },
        { "off below zero", MidiMessage::noteOff(1, 60), -1, true, 1, 60, 0, 1, 40, 60 },
        { "stray off keeps others held", MidiMessage::noteOff(1, 41), -1, true, 1, 41, 0, 1, 40, 60 },
        { "sustain at 64", MidiMessage::controllerEvent(1, 64, 64), -1, true, 1, 128, 1, 2, 40, 128 },
        { "sustain at 63", MidiMessage::controllerEvent(1, 64, 63), -1, true, 1, 128, 0, 1, 40, 128 },
        { "soft pedal", MidiMessage::controllerEvent(1, 67, 127), -1, true, 1, 130, 1, 2, 40, 130 },
        { "channel from message", MidiMessage::noteOn(16, 5, (juce::uint8) 1), -1, true, 16, 5, 1, 3, 5, 5 },
        { "explicit record", MidiMessage::noteOn(16, 7, (juce::uint8) 1), 3, true, 3, 7, 1, 4, 7, 7 },
        { "other controller", MidiMessage::controllerEvent(1, 7, 127), -1, false, 1, 60, 0, 4, 40, 130 },
        { "aftertouch", MidiMessage::aftertouchChange(1, 60, 100), -1, false, 1, 60, 0, 4, 40, 130 },
        { "meta to record 0", MidiMessage::tempoMetaEvent(500000), -1, false, 0, 0, 0, 4, 130, 0 },
        { "record out of range", MidiMessage::noteOn(1, 60, (juce::uint8) 1), 17, false, 1, 60, 0, 4, 40, 130 },
    };

    Host<> host;
    for (auto const& step : steps)
    {
        // A value no step expects, so an entry returned without its count being written fails the
        // check.
        int count = -99;
        auto* entry = host.set(step.message, step.channel, &count);
        EXPECT_EQ(entry != nullptr, step.entry) << step.what;
        if (entry != nullptr)
        {
            EXPECT_EQ(count, step.count) << step.what;
        }
        auto const& record = host.m_channels[(size_t) step.record];
        EXPECT_EQ(record.m_counts[(size_t) step.id], step.count) << step.what;
        EXPECT_EQ(host.m_count, step.hostCount) << step.what;
        EXPECT_EQ(record.m_lowest, step.lowest) << step.what;
        EXPECT_EQ(record.m_highest, step.highest) << step.what;
    }
    // Key 40 and the soft pedal, id 130, are both still on in record 1, yet m_active is 1. The
    // host total of 4 does include the pedal, along with the notes on records 16 and 3.
    EXPECT_EQ(host.m_channels[1].m_active, 1);
    EXPECT_EQ(host.m_channels[2].m_active, 0);

    host.reset();
    EXPECT_EQ(host.m_count, 0);
    EXPECT_TRUE(host.m_channels[1].isEmptyRange());
    EXPECT_EQ(host.m_channels[16].m_counts[5], 0);
}

TEST(EventsStateHost, EntriesKeepTheUsersPayload)
{
    struct Pressed
    {
        int velocity = 0;
    };
    Host<Pressed> host(1);
    ASSERT_EQ(host.m_channels.size(), 1u);
    // The payload is stored in the entry itself, and the note-off below must return that same
    // entry with the velocity intact and the count back at 0.
    host.eventOn(0, 60)->velocity = 87;
    int count = 0;
    // Record 0 is named explicitly, since channel 1 of the message lies outside a host with one
    // record.
    auto* entry = host.set(MidiMessage::noteOff(1, 60), 0, &count);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->velocity, 87);
    EXPECT_EQ(count, 0);
    // An id or record out of range gives null, so callers have to check before using the entry.
    EXPECT_EQ(host.eventOn(0, 155), nullptr);
    EXPECT_EQ(host.eventOn(1, 60), nullptr);
    EXPECT_EQ(host.getEventOnSourceMessage(0, 60), nullptr);
}
