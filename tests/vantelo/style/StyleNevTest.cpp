/*
 * Checks that purify drops notes that overlap or never end from the tracks of a style and returns
 * how many events it removed. It also checks that the pointers which sections and tracks hold into
 * the event arrays are set anew, since removing events moves the remaining ones.
 */
#include "vantelo/style/StyleNev.h"

#include "kormi/midi/MessageSequence.h"
#include "vantelo/style/Style.h"
#include "vantelo/style/Track.h"

#include "support/midi/Stamped.h"

#include <gtest/gtest.h>

using kormi::midi::MessageSequence;
using vantelo::StyleNev;

namespace
{
using testing_support::at;

// Named apart from the note tests' helper: both files may meet in one batch.
void addTrackNote(MessageSequence& s, int note, double start, double end)
{
    s.addEvent(at(juce::MidiMessage::noteOn(1, note, (juce::uint8) 100), start));
    s.addEvent(at(juce::MidiMessage::noteOff(1, note, (juce::uint8) 0), end));
}
} // namespace

TEST(StyleNev, PurifyCleansEveryTrackOfAStyle)
{
    vantelo::Style style;
    auto* first = new vantelo::Track();
    auto* second = new vantelo::Track();
    style.addTrack(first, true);
    style.addTrack(second, true);
    addTrackNote(first->m_events, 60, 0, 100);
    addTrackNote(first->m_events, 60, 50, 150); // overlaps: removed with its off
    addTrackNote(second->m_events, 64, 0, 100);
    second->m_events.addEvent(at(juce::MidiMessage::noteOn(1, 70, (juce::uint8) 1), 10)); // no off

    // Two events go with the overlapping note and one with the note that has no off, which makes
    // 3. A null style counts as nothing to do.
    EXPECT_EQ(StyleNev::purify(&style), 3u);
    EXPECT_EQ(first->m_events.size(), 2u);
    EXPECT_EQ(second->m_events.size(), 2u);
    EXPECT_EQ(StyleNev::purify(nullptr), 0u);
}

TEST(StyleNev, PurifyOfAStylePointsSectionsAndIteratorsIntoTheNewArrays)
{
    vantelo::Style style;
    auto* track = new vantelo::Track();
    style.addTrack(track, true);
    auto* first = style.addSection("Main A", 1, 1, { 4, 4 });
    auto* second = style.addSection("Main B", 2, 1, { 4, 4 });
    ASSERT_NE(second, nullptr);
    style.ensureLastSectionEcho();
    addTrackNote(track->m_events, 60, 0, 100);
    addTrackNote(track->m_events, 60, 50, 150); // overlaps: removed
    addTrackNote(track->m_events, 62, 3072, 3200);
    addTrackNote(track->m_events, 64, 6144, 6200); // in the echo
    // Sets up the playing positions before the removal, so that there are pointers which it makes
    // stale.
    style.m_pCurrentSection = second;
    style.updateSectionIterators(nullptr);
    style.updateSectionIterators(second);

    ASSERT_EQ(StyleNev::purify(&style), 2u);
    auto const* data = track->m_events.data();
    auto const size = track->m_events.size();
    ASSERT_EQ(size, 6u);
    // Four events lie before 3072 at first and two after the overlap is gone, so Main B's pointer
    // has to move from index 4 to 2, and the echo's to 4. A pointer equal to data + size is
    // allowed, for a section with no event at or after its start.
    for (auto* section : { first, second, second->m_pEcho.get() })
    {
        auto const* firstEvent = section->m_firstEvents.at(track);
        ASSERT_GE(firstEvent, data);
        ASSERT_LE(firstEvent, data + size);
        EXPECT_EQ(firstEvent, data + track->m_events.firstIndexAtOrAfter(section->m_start));
    }
    // The track plays the current section from its start.
    EXPECT_EQ(track->m_ppMain, second->m_firstEvents.at(track));
    EXPECT_EQ(track->m_ppEcho, second->m_pEcho->m_firstEvents.at(track));
    EXPECT_EQ((*track->m_ppMain)->tick(), 3072.0);
    EXPECT_EQ((*track->m_ppEcho)->tick(), 6144.0);
}
