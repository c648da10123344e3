#include "kormi/midi/MessageSequence.h"
#include "vantelo/music/Nev.h"

#include "support/midi/Stamped.h"

#include <gtest/gtest.h>

using kormi::midi::EventHolder;
using kormi::midi::MessageSequence;
using vantelo::Nev;

namespace
{
using testing_support::at;

void addNote(MessageSequence& s, int note, double start, double end, int channel = 1)
{
    s.addEvent(at(juce::MidiMessage::noteOn(channel, note, (juce::uint8) 100), start));
    s.addEvent(at(juce::MidiMessage::noteOff(channel, note, (juce::uint8) 0), end));
}
} // namespace

TEST(Nev, OverlapTable)
{
    MessageSequence s;
    addNote(s, 60, 100, 200);
    s.addEvent(at(juce::MidiMessage::controllerEvent(1, 64, 127), 300));
    s.addEvent(at(juce::MidiMessage::controllerEvent(1, 64, 0), 400));
    s.addEvent(at(juce::MidiMessage::controllerEvent(1, 7, 90), 500)); // a point event (id 132)
    s.addEvent(at(juce::MidiMessage::noteOn(1, 62, (juce::uint8) 100), 600)); // never ends
    s.updateMatchedPairs();
    auto* note = s[0];
    auto* pedal = s[2];
    auto* volume = s[4];
    auto* open = s[5];

    struct Case
    {
        int id;
        unsigned int start, end;
        EventHolder* expected;
    };
    for (auto const& c : std::vector<Case> {
             { 60, 50, 100, nullptr }, // ends where the note starts
             { 60, 50, 101, note },
             { 60, 150, 160, note }, // inside
             { 60, 199, 300, note },
             { 60, 200, 300, nullptr }, // starts where the note ends
             { 61, 100, 200, nullptr }, // another key
             { 128, 350, 360, pedal }, // pedals by id
             { 128, 400, 500, nullptr },
             { 132, 500, 501, volume }, // a point event: same start tick only
             { 132, 499, 600, nullptr },
             { 62, 10000, 10001, open }, // an on event without off lasts for ever
             { 62, 100, 600, nullptr },
         })
        EXPECT_EQ(Nev::overlaps(s.data(), s.size(), c.id, c.start, c.end), c.expected)
            << c.id << " " << c.start << ".." << c.end;

    // Off events are never reported, and events that `exists` reports are skipped.
    kormi::midi::SingleEventHolderExists skipNote(note);
    EXPECT_EQ(Nev::overlaps(s.data(), s.size(), 60, 150, 160, &skipNote), nullptr);
    kormi::midi::SingleEventHolderExists skipOther(volume);
    EXPECT_EQ(Nev::overlaps(s.data(), s.size(), 60, 150, 160, &skipOther), note);
    EXPECT_EQ(Nev::overlaps(s.data(), 0, 60, 150, 160), nullptr);
    EXPECT_EQ(Nev::overlaps(nullptr, 3, 60, 150, 160), nullptr);
}

TEST(Nev, PurifyRemovesUnmatchedAndOverlappingNotes)
{
    MessageSequence s;
    addNote(s, 60, 0, 100);
    addNote(s, 60, 50, 150); // overlaps the first: removed with its off
    addNote(s, 60, 100, 200); // starts as the first ends: kept
    addNote(s, 60, 50, 80, 2); // other channel: kept
    addNote(s, 61, 50, 80); // other key: kept
    s.addEvent(at(juce::MidiMessage::noteOn(1, 70, (juce::uint8) 1), 10)); // no off
    s.addEvent(at(juce::MidiMessage::noteOff(1, 71, (juce::uint8) 0), 20)); // no on
    s.addEvent(at(juce::MidiMessage::controllerEvent(1, 64, 127), 30)); // pedal without release: left alone
    s.addEvent(at(juce::MidiMessage::programChange(1, 5), 0));

    EXPECT_EQ(Nev::purify(s), 4u);
    ASSERT_EQ(s.size(), 10u);
    int notesOn = 0;
    for (auto* e : s)
    {
        if (e->m_message.isNoteOn())
        {
            ++notesOn;
            ASSERT_NE(e->m_pMatched, nullptr);
            EXPECT_EQ(e->m_pMatched->m_pMatched, e);
            EXPECT_NE(e->m_message.getNoteNumber(), 70);
        }
        EXPECT_FALSE(e->m_message.isNoteOn() && e->tick() == 50 && e->m_message.getNoteNumber() == 60
                     && e->m_message.getChannel() == 1);
    }
    EXPECT_EQ(notesOn, 4);
    EXPECT_EQ(Nev::purify(s), 0u); // a clean track stays as it is
}
