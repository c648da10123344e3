/*
 * Tests a set of event ids from 0 to 154, in which 0 to 127 are the notes: setting and clearing
 * ids, copying, and the XML form. The XML tests go through roundTrip, which writes a filter to
 * text, parses it and reads it into a filter that already holds another id, so equality also
 * proves that old content is replaced.
 */
#include "kormi/midi/EventsFilter.h"

#include <gtest/gtest.h>

using kormi::midi::EventsFilter;

namespace
{
// Writes the filter as an XML document and reads it back through the parser, as the
// settings file does.
EventsFilter roundTrip(EventsFilter const& filter, juce::String const& tag)
{
    auto const text = filter.toXmlElement(tag)->toString();
    auto const parsed = juce::XmlDocument::parse(text);
    // Only a non-fatal check works here, as gtest's ASSERT macros need a function returning void.
    // After a failed parse, fromXmlElement gets null and returns false, which is reported as well.
    EXPECT_NE(parsed, nullptr) << text;
    EventsFilter read;
    read.set(131); // must be replaced, not merged
    EXPECT_TRUE(read.fromXmlElement(parsed.get(), tag));
    return read;
}
} // namespace

TEST(EventsFilter, NewFilterPassesNothingAndAllPassesEverything)
{
    EventsFilter const none;
    auto const all = EventsFilter::all();
    for (unsigned id = 0; id < 155; ++id)
    {
        EXPECT_FALSE(none.is(id));
        EXPECT_TRUE(all.is(id));
        EXPECT_TRUE(all.allows((int) id));
    }
    EXPECT_FALSE(all.is(155));
    // Takes a signed id, so negative numbers have to be refused too, even by the full filter.
    EXPECT_FALSE(all.allows(-1));
    EXPECT_FALSE(all.allows(191));
}

TEST(EventsFilter, SetClearAndNotesTogether)
{
    EventsFilter filter;
    filter.set(0);
    filter.set(127);
    filter.set(154);
    filter.set(999); // ignored
    EXPECT_TRUE(filter.is(0) && filter.is(127) && filter.is(154));
    EXPECT_FALSE(filter.is(1));
    filter.clear(127);
    EXPECT_FALSE(filter.is(127));
    filter.setNotes(true);
    // The switch covers exactly the ids 0 to 127: 128 stays off here, and 154 survives when the
    // notes are cleared below.
    for (unsigned id = 0; id < 128; ++id)
        EXPECT_TRUE(filter.is(id));
    EXPECT_FALSE(filter.is(128));
    filter.setNotes(false);
    EXPECT_FALSE(filter.is(64));
    EXPECT_TRUE(filter.is(154));

    EventsFilter copy = filter;
    copy.clear(154);
    EXPECT_TRUE(filter.is(154));
}

TEST(EventsFilter, XmlRoundTripThroughTheParser)
{
    EventsFilter partialNotes;
    // The ends of the note range and the two ids at its middle, where a mask split into halves or
    // written in the wrong order would show.
    partialNotes.set(0);
    partialNotes.set(63);
    partialNotes.set(64);
    partialNotes.set(127);
    partialNotes.set(137); // "Bank Select(MSB)"
    partialNotes.set(154);

    EventsFilter controllersOnly;
    for (unsigned id = 128; id <= 142; ++id)
        controllersOnly.set(id);

    auto allButVolume = EventsFilter::all();
    allButVolume.clear(132);

    for (auto const& filter : { EventsFilter(), EventsFilter::all(), partialNotes, controllersOnly, allButVolume })
        for (auto const* tag : { "lib::style_events_filter", "filter" })
            EXPECT_TRUE(roundTrip(filter, tag) == filter) << filter.toXmlElement(tag)->toString();

    // With all notes on, a single Notes attribute replaces the mask. Attribute names leave out the
    // spaces and brackets of names such as "Bank Select(MSB)", which XML doesn't allow there.
    auto const written = EventsFilter::all().toXmlElement("f");
    EXPECT_EQ(written->getStringAttribute("Notes"), "1");
    EXPECT_EQ(written->getStringAttribute("BankSelectMSB"), "1");
    EXPECT_EQ(written->getStringAttribute("ProgramChange"), "1");
    EXPECT_FALSE(written->hasAttribute("NoteMask"));
    EXPECT_FALSE(EventsFilter().toXmlElement("f")->hasAttribute("Notes"));
}

TEST(EventsFilter, ReadingIgnoresOtherTagsAndBadMasks)
{
    // Starts full, so a refused read that still changed something would be noticed.
    auto filter = EventsFilter::all();
    auto const element = EventsFilter().toXmlElement("other");
    EXPECT_FALSE(filter.fromXmlElement(element.get(), "filter"));
    EXPECT_FALSE(filter.fromXmlElement(nullptr, "filter"));
    EXPECT_TRUE(filter == EventsFilter::all());

    EXPECT_TRUE(filter.fromXmlElement(element.get(), "OTHER")); // tag compared ignoring case
    // The element has no attributes, and an absent attribute means off, so a successful read
    // empties the full filter.
    EXPECT_TRUE(filter == EventsFilter());

    // An unreadable mask yields no notes and an unknown attribute is skipped, but neither stops
    // the rest from being read: Volume still sets id 132.
    auto const bad = juce::XmlDocument::parse("<f NoteMask=\"xyz\" Volume=\"1\" Unknown=\"1\"/>");
    ASSERT_TRUE(filter.fromXmlElement(bad.get(), "f"));
    EXPECT_FALSE(filter.is(0));
    EXPECT_TRUE(filter.is(132));
}
