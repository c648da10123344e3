/*
 * Exercises the style model in memory: sections and their echoes, tracks and variations,
 * per-section rules, copies within and between styles, and the way a track filters, sustains and
 * forwards MIDI. Ticks run at 768 per quarter note, so a 4/4 bar is 3072 ticks and a 3/4 or 6/8
 * bar 2304; the expected positions follow from that. Tracks are created with new and handed to a
 * style, which deletes them on removal, so a raw pointer kept by a test is good only while the
 * style holds the track. Several tests walk a table and build a fresh object for each row, so that
 * rows cannot influence each other.
 */
#include "kormi/midi/InstructionsIterator.h"
#include "vantelo/cta/CTA.h"
#include "vantelo/midi/LoopbackMidiPorts.h"
#include "vantelo/music/Scale.h"
#include "vantelo/style/SectionNames.h"
#include "vantelo/style/Style.h"

#include "support/arranger/StyleBuilder.h"
#include "support/audio/TestInstrument.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

using vantelo::CTA;
using vantelo::LoopbackMidiPorts;
using vantelo::MidiInputDevices;
using vantelo::MidiInputPort;
using vantelo::Style;
using vantelo::Track;

namespace
{
// Prints on a single line, so a whole object, with the order of its members, can be compared with
// one string.
juce::String modelJson(juce::var const& v)
{
    return juce::JSON::toString(v, true);
}

class StyleModel : public ::testing::Test
{
protected:
    // Runs once, before the first test of the suite. The scales hang on a static pointer, so the
    // null check keeps tables that already exist in the process instead of building them again.
    static void SetUpTestSuite()
    {
        if (vantelo::Scale::m_pScales == nullptr)
            vantelo::Scale::createScales();
    }
};
} // namespace

// A section starts first - 1 bars into the style and ends count bars later; a bar has numerator *
// 768 * 4 / denominator ticks. For three bars of 6/8 from bar 5, a bar is 6 * 768 * 4 / 8 = 2304,
// the start 4 * 2304 = 9216 and the end 9216 + 3 * 2304 = 16128.
TEST_F(StyleModel, AddSectionTicksAtPpq768)
{
    struct Case
    {
        kormi::midi::TimeSignature signature;
        int first, count;
        unsigned int start, end;
    };
    Case const cases[] = {
        { { 4, 4 }, 1, 2, 0, 6144 },    { { 4, 4 }, 3, 1, 6144, 9216 }, { { 3, 4 }, 1, 4, 0, 9216 },
        { { 3, 4 }, 2, 2, 2304, 6912 }, { { 6, 8 }, 1, 1, 0, 2304 },    { { 6, 8 }, 5, 3, 9216, 16128 },
    };
    for (auto const& c : cases)
    {
        Style style;
        // Without a time stamp the event sits at tick 0, so the signature holds from the first
        // bar.
        auto ts = juce::MidiMessage::timeSignatureMetaEvent(c.signature.m_numerator, c.signature.m_denominator);
        style.m_events.addEvent(ts);
        auto* s = style.addSection("Main A", c.first, c.count, c.signature);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->m_kind, 100);
        EXPECT_EQ(s->m_start, c.start) << c.signature.toString();
        EXPECT_EQ(s->m_end, c.end) << c.signature.toString();
        EXPECT_EQ(s->m_preset, -1);
        EXPECT_EQ(s->getMeasuresCount(false), (unsigned) c.count);
    }
}

TEST_F(StyleModel, AddSectionUsesTheSignatureInForceAndRefusesNonsense)
{
    Style style;
    auto ts = juce::MidiMessage::timeSignatureMetaEvent(3, 4);
    style.m_events.addEvent(ts);
    // { 0, 0 } gives no signature, and the style's events decide: the 3/4 at tick 0 makes the bar
    // 3 * 768 = 2304 ticks. The name "SInt" is also turned into "EvBase" with kind 99999, where
    // "Main A" gets kind 100.
    auto* first = style.addSection("SInt", 1, 1, { 0, 0 });
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_name, "EvBase");
    EXPECT_EQ(first->m_kind, 99999);
    EXPECT_EQ(first->m_end, 2304u);

    Style plain;
    // With no time signature event 4/4 holds, so bar 2 begins at 3072.
    auto* s = plain.addSection("Main A", 2, 1, { 0, 0 });
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->m_start, 3072u);

    // A zero numerator beside a real denominator is refused, unlike { 0, 0 }. Bars count from 1,
    // so a first bar of 0 is refused too, as is a length of no bars. A refusal returns null and
    // adds no section.
    EXPECT_EQ(plain.addSection("Bad", 1, 1, { 0, 4 }), nullptr);
    EXPECT_EQ(plain.addSection("Bad", 0, 1, { 4, 4 }), nullptr);
    EXPECT_EQ(plain.addSection("Bad", 1, 0, { 4, 4 }), nullptr);
    EXPECT_EQ(plain.m_sections.size(), 1u);

    // One marker per section, at its start.
    int markers = 0;
    // Meta type 6 is the marker of standard MIDI files. Going through all events also shows that
    // the refused calls left no marker behind.
    for (auto const* e : plain.m_events)
        if (e->m_message.isMetaEvent() && e->m_message.getMetaEventType() == 6)
        {
            ++markers;
            EXPECT_EQ(e->m_message.getTextFromTextMetaEvent(), "Main A");
            EXPECT_EQ(e->tick(), 3072.0);
        }
    EXPECT_EQ(markers, 1);
}

TEST_F(StyleModel, FindSectionLooksInSectionsThenInEchoes)
{
    Style style;
    auto* intro = style.addSection("Intro A", 1, 1, { 4, 4 });
    auto* main = style.addSection("Main A", 2, 1, { 4, 4 });
    // The echo is a stretch right behind the last section and as long as it: Main A covers 3072 to
    // 6144, its echo 6144 to 9216. It hangs on m_pEcho and is not an entry of m_sections.
    style.ensureLastSectionEcho();
    auto* section = style.section("Main A");
    EXPECT_EQ(section, main);
    EXPECT_EQ(style.section("Main B"), nullptr);

    struct Case
    {
        unsigned int tick;
        Style::Section const* found;
        bool inEcho;
    };
    // Ranges include their start and exclude their end: 3071 is still the intro, 3072 is Main A,
    // and 9216 lies past the echo.
    Case const cases[] = {
        { 0, intro, false },
        { 3071, intro, false },
        { 3072, main, false },
        { 6144, main->m_pEcho.get(), true },
        { 9215, main->m_pEcho.get(), true },
        { 9216, nullptr, false },
    };
    for (auto const& c : cases)
    {
        // Starts as the opposite of the expected value, so the check below holds only if
        // findSection writes the flag, even when it finds nothing.
        bool inEcho = !c.inEcho;
        EXPECT_EQ(style.findSection(0, style.m_sections.size(), c.tick, inEcho), c.found) << c.tick;
        EXPECT_EQ(inEcho, c.inEcho) << c.tick;
    }
    bool inEcho = false;
    // The search starts at index 1 and so leaves out the intro, the one section that covers tick
    // 0.
    EXPECT_EQ(style.findSection(1, 2, 0, inEcho), nullptr);
    EXPECT_EQ(intro->next(), main);
    EXPECT_EQ(main->next(), nullptr);
}

TEST_F(StyleModel, AddTrackAssignsChannelsByPosition)
{
    struct Case
    {
        int kind;
        std::vector<int> channels;
    };
    // The channel is the position plus one, but kind 2 skips channel 11: position 9 gets 10 and
    // position 10 gets 12. Once 16 is reached, further tracks stay on it, so the 17th track of
    // kind 1 and the 16th of kind 2 share it with the one before.
    Case const cases[] = {
        { 1, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 16 } },
        { 2, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 14, 15, 16, 16 } },
    };
    for (auto const& c : cases)
    {
        Style style;
        style.m_kind = c.kind;
        for (size_t i = 0; i < c.channels.size(); ++i)
        {
            auto* t = new Track();
            auto note = juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100);
            t->m_events.addEvent(note);
            auto text = juce::MidiMessage::textMetaEvent(1, "x");
            t->m_events.addEvent(text);
            // -1 is the answer for a track without a parent; a variation gets the index it was
            // inserted at.
            EXPECT_EQ(style.addTrack(t, true), -1);
            EXPECT_EQ(t->m_channel, c.channels[i]) << "kind " << c.kind << " position " << i;
            EXPECT_EQ(t->m_events[0]->m_message.getChannel(), c.channels[i]);
            // Text has no channel to rewrite, so this event must come through as text.
            EXPECT_TRUE(t->m_events[1]->m_message.isTextMetaEvent());
            EXPECT_EQ(t->getName(), "Track " + juce::String(i + 1));
            EXPECT_EQ(t->getAudioParent(), &style);
        }
    }
}

TEST_F(StyleModel, VariationsFollowTheirParentAndGoWithIt)
{
    Style style;
    auto* a = new Track();
    auto* b = new Track();
    style.addTrack(a, true);
    style.addTrack(b, true);
    auto* a1 = new Track();
    a1->m_pParentTrack = a;
    // The parent is set before addTrack, which uses it to place a variation behind the parent and
    // its earlier variations: a1 lands at 1, a2 at 2, and b moves from 1 to 3.
    EXPECT_EQ(style.addTrack(a1, true), 1);
    auto* a2 = new Track();
    a2->m_pParentTrack = a;
    EXPECT_EQ(style.addTrack(a2, true), 2);
    EXPECT_EQ(style.m_tracks, (std::vector<Track*> { a, a1, a2, b }));
    EXPECT_EQ(b->m_index, 3);

    std::vector<Track*> variations;
    EXPECT_TRUE(style.findTrackVariations(a, variations));
    EXPECT_EQ(variations, (std::vector<Track*> { a1, a2 }));
    variations.clear();
    EXPECT_FALSE(style.findTrackVariations(b, variations));

    // The variations go with a and the indices close up. The pointers a, a1 and a2 must not be
    // used after this call.
    style.removeTrack(a);
    EXPECT_EQ(style.m_tracks, (std::vector<Track*> { b }));
    EXPECT_EQ(b->m_index, 0);
}

TEST_F(StyleModel, RemovingATrackTakesEveryTrackThatHangsOnItWhateverTheChain)
{
    // Chains and cycles that no file can make any more, built by hand: removal still
    // leaves no track naming a deleted parent (the sanitizer sees any use after free).
    struct Case
    {
        char const* what;
        // Entry i is the index of the track that track i hangs on: { -1, 0, 1, -1 } makes 1 a
        // variation of 0 and 2 a variation of 1, while 0 and 3 stand alone.
        std::vector<int> parents; // per track, -1 for none
        int removed;
        std::vector<int> left;
    };
    // Removal goes down the chain but not up. Taking 0 out of the first chain takes 1 and through
    // it 2, leaving 3; taking 1 out takes 2 as well but leaves its parent 0.
    Case const cases[] = {
        { "variation of a variation, top removed", { -1, 0, 1, -1 }, 0, { 3 } },
        { "variation of a variation, middle removed", { -1, 0, 1, -1 }, 1, { 0, 3 } },
        { "two tracks naming each other", { 1, 0, -1 }, 0, { 2 } },
        { "a track naming itself", { 0, -1 }, 0, { 1 } },
    };
    for (auto const& c : cases)
    {
        Style style;
        std::vector<Track*> tracks;
        for (size_t i = 0; i < c.parents.size(); ++i)
        {
            tracks.push_back(new Track());
            style.addTrack(tracks.back(), true);
        }
        // Parents are set only once all tracks are in the style. addTrack then sees plain tracks
        // and keeps their order, and a track can name one created after it, as a cycle needs.
        for (size_t i = 0; i < c.parents.size(); ++i)
            tracks[i]->m_pParentTrack = c.parents[i] >= 0 ? tracks[(size_t) c.parents[i]] : nullptr;

        style.removeTrack(tracks[(size_t) c.removed]);
        std::vector<Track*> left;
        // Some entries of tracks now point at deleted objects, so only those of the expected
        // survivors are picked out.
        for (auto i : c.left)
            left.push_back(tracks[(size_t) i]);
        EXPECT_EQ(style.m_tracks, left) << c.what;
        for (auto* t : style.m_tracks)
        {
            EXPECT_TRUE(t->m_pParentTrack == nullptr
                        || std::find(style.m_tracks.begin(), style.m_tracks.end(), t->m_pParentTrack)
                               != style.m_tracks.end())
                << c.what;
            // Sending goes to the parent's sound and so reads the parent, which would touch freed
            // memory if a deleted one were still named.
            t->send(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), 0);
        }
    }
}

TEST_F(StyleModel, CopyIsIndependentAndRemapsSectionKeys)
{
    Style original;
    original.addSection("Intro A", 1, 1, { 4, 4 });
    auto* main = original.addSection("Main A", 2, 2, { 4, 4 });
    // Successor, echo owner, rule keys and parent track are pointers between the original's own
    // objects. The copy has to translate each to its counterpart, or it would reach into the
    // original.
    original.m_sections[0]->m_pSuccessor = main;
    original.ensureLastSectionEcho();
    auto* t = new Track();
    original.addTrack(t, true);
    auto note = juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100);
    note.setTimeStamp(3072);
    t->m_events.addEvent(note);
    // release() hands the rule over to the track, which files it under the section. A section and
    // its echo are separate keys and can hold different rules.
    t->setCTA(CTA::create(CTA::TYPE_FIXED).release(), main);
    t->setCTA(CTA::create(CTA::TYPE_NULL).release(), main->m_pEcho.get());
    auto* v = new Track();
    v->m_pParentTrack = t;
    original.addTrack(v, true);
    original.m_presets[1] = juce::var(new juce::DynamicObject());
    original.m_presets[1].getDynamicObject()->setProperty("name", "A");

    Style copy;
    copy = original;
    ASSERT_EQ(copy.m_sections.size(), 2u);
    ASSERT_EQ(copy.m_tracks.size(), 2u);
    auto* ct = copy.m_tracks[0];
    EXPECT_NE(ct, t);
    EXPECT_EQ(ct->getIdentity(), t->getIdentity());
    EXPECT_EQ(ct->getName(), t->getName());
    EXPECT_EQ(ct->getAudioParent(), &copy);
    EXPECT_EQ(copy.m_tracks[1]->m_pParentTrack, ct);
    EXPECT_EQ(copy.m_sections[0]->m_pSuccessor, copy.m_sections[1]);
    EXPECT_EQ(copy.m_sections[1]->m_pEcho->m_pOwner, copy.m_sections[1]);

    // Per-section keys point at the copy's own sections.
    ASSERT_EQ(ct->m_ctas.size(), 2u);
    EXPECT_EQ(ct->getCTA(copy.m_sections[1])->type(), CTA::TYPE_FIXED);
    EXPECT_EQ(ct->getCTA(copy.m_sections[1]->m_pEcho.get())->type(), CTA::TYPE_NULL);
    for (auto const& [key, rule] : ct->m_ctas)
    {
        EXPECT_NE(key, (void*) main);
        EXPECT_NE(rule.get(), t->getCTA(key));
    }
    // A section keeps, for each track, a pointer into that track's event array. The only note lies
    // at 3072, where Main A starts, so the pointer must be the beginning of the copy's array.
    EXPECT_EQ(copy.m_sections[1]->m_firstEvents.at(ct), ct->m_events.data());

    // Mutating the copy leaves the original unchanged, and the other way round.
    ct->m_events[0]->m_message.setNoteNumber(61);
    ct->setCTA(nullptr, copy.m_sections[1]);
    copy.m_sections[1]->m_name = "Changed";
    // Assigning a juce::var that holds an object shares the object. The presets therefore need a
    // real clone; with plain assignment the original would read "B" as well.
    copy.m_presets[1].getDynamicObject()->setProperty("name", "B");
    EXPECT_EQ(t->m_events[0]->m_message.getNoteNumber(), 60);
    EXPECT_EQ(t->getCTA(main)->type(), CTA::TYPE_FIXED);
    EXPECT_EQ(main->m_name, "Main A");
    EXPECT_EQ(original.m_presets[1]["name"].toString(), "A");

    // Takes t and its variation v out of the original, while the copy must keep both its tracks
    // and their events.
    original.removeTrack(t);
    EXPECT_EQ(copy.m_tracks.size(), 2u);
    EXPECT_EQ(ct->m_events[0]->m_message.getNoteNumber(), 61);
}

TEST_F(StyleModel, ForgettingASectionDropsEveryReferenceToIt)
{
    Style style;
    auto* intro = style.addSection("Intro A", 1, 1, { 4, 4 });
    auto* main = style.addSection("Main A", 2, 1, { 4, 4 });
    style.ensureLastSectionEcho();
    intro->m_pSuccessor = main;
    style.m_pLastSection = main;
    auto* t = new Track();
    style.addTrack(t, true);
    t->setCTA(CTA::create(CTA::TYPE_FIXED).release(), main);
    t->setCTA(CTA::create(CTA::TYPE_FIXED).release(), main->m_pEcho.get());
    t->setCTA(CTA::create(CTA::TYPE_NULL).release(), intro);

    // The rules for Main A and for its echo both go, so only the intro's is left of the three. A
    // lookup with the forgotten section then falls back to the track's own rule, m_pCTA, and the
    // pointers from the intro and from the style are cleared.
    style.forgetSection(main);
    EXPECT_EQ(t->m_ctas.size(), 1u);
    EXPECT_EQ(t->getCTA(main), t->m_pCTA.get());
    EXPECT_EQ(intro->m_pSuccessor, nullptr);
    EXPECT_EQ(style.m_pLastSection, nullptr);
}

TEST_F(StyleModel, InstructionStateIsTheTracksChannel)
{
    Style style;
    auto* drums = new Track();
    style.addTrack(drums, false);
    drums->setChannel(10, false);
    auto program = juce::MidiMessage::programChange(10, 25);
    drums->m_events.addEvent(program);
    // A second program on another channel of the same track. The track sits at index 0, and the
    // expected 25 instead of 40 shows that its channel, 10, picks the state.
    auto other = juce::MidiMessage::programChange(1, 40);
    drums->m_events.addEvent(other);
    // Fills m_instructions from the events, so it runs after they are added and before an iterator
    // is built on the result.
    style.createInstructions();

    kormi::midi::InstructionsIterator state(&style.m_instructions, 0);
    using V = kormi::midi::InstructionsIterator;
    EXPECT_EQ(drums->instructionState(state)[V::PROGRAM].m_value, 25);
    EXPECT_EQ(drums->m_index, 0);
}

TEST_F(StyleModel, MeasuresFollowTimeSignatureChanges)
{
    Style style;
    auto ts = juce::MidiMessage::timeSignatureMetaEvent(3, 4);
    ts.setTimeStamp(2 * 3072);
    style.m_events.addEvent(ts);
    // Two bars of 4/4, then 3/4 bars; the last partial bar counts.
    auto* s = style.addSection("Main A", 1, 4, { 4, 4 });
    ASSERT_NE(s, nullptr);
    // The section covers 4 * 3072 = 12288 ticks. The first 6144 hold two 4/4 bars, the other 6144
    // hold 2.67 bars of 3/4; adding 2303 before the division rounds that up to 3, which makes 5 in
    // all.
    EXPECT_EQ(s->getMeasuresCount(true), 2u + (2 * 3072 + 2303) / 2304);
}

TEST_F(StyleModel, NewStyleLetsEveryEventThrough)
{
    Style style;
    // Runs up to Count, so an id added to the enum before it is covered without a change here.
    for (unsigned id = 0; id < (unsigned) kormi::midi::EventId::Count; ++id)
        EXPECT_TRUE(style.m_eventsFilter.is(id)) << id;
    EXPECT_EQ(style.m_ppq, 768u);
    EXPECT_EQ(style.m_kind, 1);
    EXPECT_EQ(style.m_presets.size(), 4u);
    EXPECT_TRUE(style.m_pads.isVoid());
}

// Copying a section between styles: the map names the destination of every source track
// by name (null: a new track), finalizeTracks pairs the variations first with first up to
// the shorter list and keeps what is mapped already; the copy creates the new tracks with
// their variations and only the section's events, and tells of each one.
TEST_F(StyleModel, ASectionFromAnotherStyleBringsItsMissingTracks)
{
    // In the source Main A lies at 0 to 3072 and Main B at 3072 to 6144. Each note has a key of
    // its own, so the listing at the end tells where it came from.
    testing_support::StyleBuilder from;
    from.section("Main A", 100, 1);
    from.section("Main B", 101, 1);
    auto& bass = from.track("Bass");
    auto& bassOne = from.track("Bass 1", CTA::RTR_PITCH_SHIFT, &bass);
    auto& bassTwo = from.track("Bass 2", CTA::RTR_PITCH_SHIFT, &bass);
    auto& strings = from.track("Strings");
    auto& stringsVariation = from.track("Strings V", CTA::RTR_PITCH_SHIFT, &strings);
    from.note(bass, 3072, 300, 40);
    from.note(bassOne, 3072, 300, 41);
    from.note(bassTwo, 3072, 300, 42);
    // Lies in Main A, so it must stay behind when only Main B is copied.
    from.note(strings, 0, 300, 60);
    from.note(strings, 3840, 300, 61);
    from.note(stringsVariation, 3072, 300, 62);
    auto source = from.build();

    // The destination has Bass with one variation of another name and no Strings, so one track is
    // matched by name, one by its place among the variations, and one has to be created.
    testing_support::StyleBuilder to;
    to.section("Main A", 100, 1);
    to.section("Main B", 101, 1);
    auto& toBass = to.track("Bass");
    auto& toBassX = to.track("Bass X", CTA::RTR_PITCH_SHIFT, &toBass);
    auto& keys = to.track("Keys");
    to.note(keys, 3072, 300, 70);
    auto edited = to.build();

    using Map = std::map<Track*, Track*>;
    // Bass 2 is in no expected map, because Bass has one variation here against two in the source.
    // Strings V is missing too, because neither a new track nor Keys has a variation to pair it
    // with. In the second row Bass 1 is bound to Keys already, and Bass X stays free rather than
    // going to Bass 2.
    struct Row
    {
        char const* what;
        Map before; // entries the map holds before it is filled
        Map expected;
    } const rows[] = {
        { "by name, then the first variations paired",
          {},
          { { &bass, &toBass }, { &bassOne, &toBassX }, { &strings, nullptr } } },
        { "a mapped variation is not paired again",
          { { &bassOne, &keys } },
          { { &bass, &toBass }, { &bassOne, &keys }, { &strings, nullptr } } },
        { "an entry already there stays",
          { { &strings, &keys } },
          { { &bass, &toBass }, { &bassOne, &toBassX }, { &strings, &keys } } },
    };
    for (auto const& row : rows)
    {
        Style::CloneInfo<Track> map;
        map.m_map = row.before;
        // The parents are matched first, since finalizeTracks pairs the variations of tracks that
        // already have a destination.
        map.initializeTracks(source.get(), edited.get());
        map.finalizeTracks();
        EXPECT_EQ(map.m_map, row.expected) << row.what;
    }

    Style::CloneInfo<Track> map;
    map.initializeTracks(source.get(), edited.get());
    map.finalizeTracks();
    std::vector<Track*> told;
    // Three tracks are there before, and Strings with its variation makes five. A smaller size
    // would mean the callback ran on a half-built style.
    map.m_onNewTrack = [&](Track* track) {
        EXPECT_EQ(edited->m_tracks.size(), 5u) << "told once the copy is complete";
        told.push_back(track);
    };
    // The copy lands behind section 0, at 3072 to 6144, and pushes the old Main B with its Keys
    // note one bar on, from 3072 to 6144. The source section starts at 3072 too, so copied notes
    // keep their ticks, such as 3840.
    ASSERT_NE(edited->cloneSection(0, "Main B - Copy", true, source->m_sections[1], map), nullptr);

    juce::StringArray sections;
    for (auto const* s : edited->m_sections)
        sections.add(s->m_name + ":" + juce::String(s->m_start) + "-" + juce::String(s->m_end));
    EXPECT_EQ(sections.joinIntoString(" "), "Main A:0-3072 Main B - Copy:3072-6144 Main B:6144-9216");
    // Each track: name, parent, note-on ticks with their keys; the new ones after the old.
    juce::StringArray tracks;
    for (auto const* t : edited->m_tracks)
    {
        juce::String line =
            t->getName() + (t->m_pParentTrack != nullptr ? ">" + t->m_pParentTrack->getName() : juce::String()) + ":";
        // isNoteOn(false) leaves out note-ons with velocity 0, which stand for note-offs. Each
        // note must still have its matching off and be on the channel of the track that now holds
        // it.
        for (auto const* e : t->m_events)
            if (e->m_message.isNoteOn(false))
            {
                line << " " << (int) e->tick() << "/" << e->m_message.getNoteNumber();
                EXPECT_NE(e->m_pMatched, nullptr) << t->getName();
                EXPECT_EQ(e->m_message.getChannel(), t->m_channel) << t->getName();
            }
        tracks.add(line);
    }
    // Key 42 is absent because Bass 2 had no destination, and key 60 because it belongs to Main A.
    EXPECT_EQ(tracks.joinIntoString(" | "),
              "Bass: 3072/40 | Bass X>Bass: 3072/41 | Keys: 6144/70 | Strings: 3840/61 | Strings V>Strings: 3072/62");
    ASSERT_EQ(told.size(), 2u);
    // A new parent is reported before its variation.
    EXPECT_EQ(told[0], edited->m_tracks[3]);
    EXPECT_EQ(told[1], edited->m_tracks[4]);
    std::set<int> channels;
    for (auto const* t : edited->m_tracks)
        channels.insert(t->m_channel);
    EXPECT_EQ(channels.size(), edited->m_tracks.size()) << "every track plays on a channel of its own";
    EXPECT_EQ(source->m_tracks.size(), 5u);
    EXPECT_EQ(strings.m_events.size(), 4u) << "the source keeps its events";
}

TEST(Track, NewTrackHasOneMainInputAndNShift)
{
    Track t;
    ASSERT_EQ(t.m_midiInputs.size(), 1u);
    EXPECT_EQ(t.m_midiInputs[0].id, "__main__");
    // As the filter tests show, bit 1 ties an entry to the main input, bit 2 lets notes through
    // and bit 4 other messages. So 7 takes both kinds from the main input, and channel 0 accepts
    // any channel.
    EXPECT_EQ(t.m_midiInputs[0].flags, 7u);
    EXPECT_EQ(t.m_midiInputs[0].channel, 0);
    EXPECT_EQ(t.m_channel, 0);
    EXPECT_EQ(t.m_midiVelocity, -100);
    ASSERT_NE(t.m_pCTA, nullptr);
    EXPECT_EQ(t.m_pCTA->type(), CTA::TYPE_NSHIFT);
}

TEST(Track, MidiInputObjectsReadLegacyForms)
{
    struct Case
    {
        char const* json;
        juce::String id;
        uint32_t flags;
        int channel;
    };
    // Given flags are kept, and without them an entry gets 6, or 7 if it says "main": true.
    // Whenever bit 1 is set, the id becomes "__main__" whatever was stored, as in the last row
    // with flags 3. A missing channel reads as 0.
    Case const cases[] = {
        { R"({"id":"dev","name":"Dev","flags":4,"channel":3})", "dev", 4, 3 },
        { R"({"id":"dev","name":"Dev","channel":0})", "dev", 6, 0 },
        { R"({"id":"dev","name":"Dev","main":true})", "__main__", 7, 0 },
        { R"({"id":"dev","name":"Dev","flags":3})", "__main__", 3, 0 },
    };
    for (auto const& c : cases)
    {
        Track::MidiInput e;
        e.fromObject(*juce::JSON::parse(c.json).getDynamicObject());
        EXPECT_EQ(e.id, c.id) << c.json;
        EXPECT_EQ(e.flags, c.flags) << c.json;
        EXPECT_EQ(e.channel, c.channel) << c.json;
        // Reading an entry binds no device; that happens when a device with its id is opened.
        EXPECT_EQ(e.device, nullptr);
    }
    Track::MidiInput e;
    e.name = "Keys";
    EXPECT_EQ(modelJson(juce::var(e.toObject().get())),
              R"({"id": "__main__", "name": "Keys", "flags": 7, "channel": 0})");
}

// filterMidiInput returns true for a message that is to be dropped. One entry that agrees on
// device, channel and kind of message is enough to let it pass, so an empty list drops everything.
TEST(Track, FilterMidiInputTruthTable)
{
    LoopbackMidiPorts ports;
    MidiInputDevices devices(ports);
    auto main = devices.open(ports.addInput("Main"), "Main");
    // Being the main input is a role given here, not a property of the port. Without it the
    // entries with bit 1 would have no main port to match.
    devices.m_roles[MidiInputDevices::ROLE_MAIN] = main;
    // Only raw pointers are kept for these two, so the test relies on devices to hold the ports
    // open.
    auto* other = devices.open(ports.addInput("Other"), "Other").get();
    auto* third = devices.open(ports.addInput("Third"), "Third").get();

    auto note = juce::MidiMessage::noteOn(5, 60, (juce::uint8) 100);
    auto off = juce::MidiMessage::noteOff(5, 60);
    auto cc = juce::MidiMessage::controllerEvent(5, 7, 100);
    auto ch2 = juce::MidiMessage::noteOn(2, 60, (juce::uint8) 100);

    struct Entry
    {
        uint32_t flags;
        int channel;
        MidiInputPort* device;
    };
    struct Case
    {
        char const* what;
        std::vector<Entry> entries;
        MidiInputPort* input;
        juce::MidiMessage const* message;
        bool filtered;
    };
    // In "second entry accepts" the first entry fails on the device, while the second fits the
    // port and channel 2, and its bit 2 admits notes. A null input counts as the main one, but a
    // null device in an entry without bit 1 matches no port.
    Case const cases[] = {
        { "no entries", {}, main.get(), &note, true },
        { "main, note", { { 7, 0, nullptr } }, main.get(), &note, false },
        { "main, note off", { { 7, 0, nullptr } }, main.get(), &off, false },
        { "main, other device", { { 7, 0, nullptr } }, other, &note, true },
        { "main, no device (on-screen keys)", { { 7, 0, nullptr } }, nullptr, &note, false },
        { "main, notes only, controller", { { 3, 0, nullptr } }, main.get(), &cc, true },
        { "main, others only, controller", { { 5, 0, nullptr } }, main.get(), &cc, false },
        { "main, others only, note", { { 5, 0, nullptr } }, main.get(), &note, true },
        { "channel matches", { { 7, 5, nullptr } }, main.get(), &note, false },
        { "channel differs", { { 7, 5, nullptr } }, main.get(), &ch2, true },
        { "bound device", { { 6, 0, other } }, other, &note, false },
        { "bound device, main input", { { 6, 0, other } }, main.get(), &note, true },
        { "bound device not open", { { 6, 0, nullptr } }, other, &note, true },
        { "second entry accepts", { { 6, 0, third }, { 6, 2, other } }, other, &ch2, false },
        { "no pass flags", { { 1, 0, nullptr } }, main.get(), &note, true },
    };
    for (auto const& c : cases)
    {
        Track t;
        // Drops the default entry, which would otherwise let everything from the main input
        // through in every row.
        t.m_midiInputs.clear();
        for (auto const& e : c.entries)
        {
            Track::MidiInput in;
            in.flags = e.flags;
            in.channel = e.channel;
            in.device = e.device;
            // A new entry carries the main id, so one without bit 1 needs another id to count as a
            // bound device.
            if ((e.flags & 1) == 0)
                in.id = "device";
            t.m_midiInputs.push_back(in);
        }
        EXPECT_EQ(t.filterMidiInput(c.input, *c.message), c.filtered) << c.what;
    }
}

TEST(Track, DeviceOpenAndCloseBindEntriesById)
{
    LoopbackMidiPorts ports;
    MidiInputDevices devices(ports);
    Track t;
    Track::MidiInput e;
    e.id = ports.addInput("usb");
    e.flags = Track::MidiInput::FLAG_NOTES;
    t.m_midiInputs.push_back(e);
    // A track follows the device list only while prepared, so this comes before open(); the entry
    // is then bound as the device appears.
    t.prepareToPlay(256, 48000.0);
    auto usb = devices.open("usb", "usb");
    ASSERT_NE(usb, nullptr);
    // Entry 0 is the default main entry, so the added one is at index 1.
    EXPECT_EQ(t.m_midiInputs[1].device, usb.get());
    auto note = juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100);
    EXPECT_FALSE(t.filterMidiInput(usb.get(), note));
    // Closing clears the entry's pointer but keeps the entry. The local usb handle still holds the
    // port, so its address can be passed to the filter once more.
    devices.closeAll();
    EXPECT_EQ(t.m_midiInputs[1].device, nullptr);
    EXPECT_TRUE(t.filterMidiInput(usb.get(), note));
    t.releaseResources();
}

TEST_F(StyleModel, MuteCacheFollowsTheChordValue)
{
    Track t;
    auto rule = CTA::create(CTA::TYPE_NSHIFT);
    // Note 60 is a C, so the rule mutes chords on the root C and no others.
    rule->m_mutedRoots.set((size_t) vantelo::Note(60).pitchClass());
    t.setCTA(rule.release(), nullptr);

    vantelo::Chord chord;
    ASSERT_TRUE(chord.parse("C"));
    EXPECT_TRUE(t.isCTAMuted(nullptr, &chord));
    // Parsing changes the chord in place. A result remembered by the chord's address alone would
    // still say muted here.
    ASSERT_TRUE(chord.parse("D"));
    EXPECT_FALSE(t.isCTAMuted(nullptr, &chord)) << "same address, new chord";
    ASSERT_TRUE(chord.parse("C"));
    EXPECT_TRUE(t.isCTAMuted(nullptr, &chord));
    EXPECT_FALSE(t.isCTAMuted(nullptr, nullptr));

    // A null section addresses the track's own rule, so this leaves the track without one.
    t.setCTA(nullptr, nullptr);
    EXPECT_TRUE(t.isCTAMuted(nullptr, &chord)) << "no rule: muted";
}

TEST(Track, ListensToMidiInputOnlyWhilePrepared)
{
    MidiInputDevices devices;
    auto listens = [&](Track* t) {
        auto const list = devices.listeners();
        return std::find(list.begin(), list.end(), t) != list.end();
    };
    {
        Track t;
        EXPECT_FALSE(listens(&t));
        t.prepareToPlay(256, 48000.0);
        // Preparing twice without a release in between must not enter the track twice; the size
        // check below would then see 2.
        t.prepareToPlay(256, 48000.0);
        EXPECT_TRUE(listens(&t));
        EXPECT_EQ(devices.listeners().size(), 1u);
        t.releaseResources();
        EXPECT_FALSE(listens(&t));
        // Left prepared on purpose, so that the destructor has to take the track off the list.
        // Otherwise the list would keep a dangling pointer.
        t.prepareToPlay(256, 48000.0);
    }
    EXPECT_TRUE(devices.listeners().empty()) << "a destroyed track leaves the list";

    Style scratch;
    auto* t = new Track();
    scratch.addTrack(t, true);
    Style undo;
    // Neither adding a track to a style nor copying the style prepares it, so a copy kept for undo
    // receives no input.
    undo = scratch;
    EXPECT_TRUE(devices.listeners().empty());
}

TEST(Track, SetChannelRewritesOnlyChannelMessages)
{
    Track t;
    auto on = juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100);
    auto pb = juce::MidiMessage::pitchWheel(3, 1000);
    auto meta = juce::MidiMessage::textMetaEvent(1, "x");
    uint8_t const data[] = { 1, 2 };
    auto sx = juce::MidiMessage::createSysExMessage(data, 2);
    for (auto* m : { &on, &pb, &meta, &sx })
        t.m_events.addEvent(*m);
    // false changes only the track's own channel, and the stored events stay on 1. With true,
    // below, channel messages are rewritten with their other data kept, while text and SysEx,
    // which have no channel, stay as they are.
    t.setChannel(11, false);
    EXPECT_EQ(t.m_channel, 11);
    EXPECT_EQ(t.m_events[0]->m_message.getChannel(), 1);
    t.setChannel(12, true);
    EXPECT_EQ(t.m_events[0]->m_message.getChannel(), 12);
    EXPECT_EQ(t.m_events[1]->m_message.getChannel(), 12);
    EXPECT_EQ(t.m_events[1]->m_message.getPitchWheelValue(), 1000);
    EXPECT_TRUE(t.m_events[2]->m_message.isTextMetaEvent());
    EXPECT_TRUE(t.m_events[3]->m_message.isSysEx());
}

TEST(Track, AutoSustainHoldsNoteOffsUnderThePedal)
{
    struct Spy : vantelo::AudioSource::Listener
    {
        void sourcePropertyChanged(vantelo::AudioSource*, void*) override {}
        void sourceDestructed(vantelo::AudioSource*) override {}
        void sourceMidiEvent(vantelo::AudioSource*, juce::MidiMessage const& m) override
        {
            seen.add(m.getDescription());
        }
        juce::StringArray seen;
    };
    Track parent;
    Track variation;
    variation.m_pParentTrack = &parent;
    // The sustain belongs to the parent, and the variation's messages pass through it because a
    // variation plays on its parent's sound.
    parent.m_pAutoSustain = std::make_unique<Track::AutoSustain>(&parent);
    parent.setInstrument(testing_support::makeTestInstrument().instrument, false);
    Spy spy;
    parent.addListener(&spy);

    variation.send(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), 0);
    variation.send(juce::MidiMessage::controllerEvent(1, 64, 127), 0);
    // Controller 64 is the sustain pedal. With it down the note-off is held back, and the pedal
    // message itself is not passed on either, so the listener has still seen only the note-on.
    variation.send(juce::MidiMessage::noteOff(1, 60), 0);
    EXPECT_EQ(spy.seen.size(), 1) << spy.seen.joinIntoString("; ");
    variation.send(juce::MidiMessage::controllerEvent(1, 64, 0), 0);
    // Lifting the pedal lets the held note-off go. JUCE names note 60 C3 in its descriptions.
    ASSERT_EQ(spy.seen.size(), 2) << spy.seen.joinIntoString("; ");
    EXPECT_TRUE(spy.seen[1].startsWith("Note off C3"));
    // The spy is declared after the track and so destroyed before it; it has to leave the listener
    // list first.
    parent.removeListener(&spy);
}

TEST(Track, SendEndsOnParentCyclesAndLongerChains)
{
    struct Counter : vantelo::AudioSource::Listener
    {
        void sourcePropertyChanged(vantelo::AudioSource*, void*) override {}
        void sourceDestructed(vantelo::AudioSource*) override {}
        void sourceMidiEvent(vantelo::AudioSource* source, juce::MidiMessage const&) override
        {
            sources.push_back(source);
        }
        std::vector<vantelo::AudioSource*> sources;
    };
    // a and b name each other; c is a variation of b. Each sends once, to its parent's sound.
    Track a, b, c;
    a.m_pParentTrack = &b;
    b.m_pParentTrack = &a;
    c.m_pParentTrack = &b;
    for (bool sustained : { false, true })
    {
        Counter counter;
        for (auto* t : { &a, &b, &c })
        {
            t->setInstrument(testing_support::makeTestInstrument().instrument, false);
            t->addListener(&counter);
            if (sustained)
                t->m_pAutoSustain = std::make_unique<Track::AutoSustain>(t);
        }
        for (auto* t : { &a, &b, &c })
            t->send(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), 0);
        // A send goes up one step and no further: a sounds on b, b on a, and c on b, without going
        // on to a. Following the parents to the end would never finish on this cycle.
        EXPECT_EQ(counter.sources, (std::vector<vantelo::AudioSource*> { &b, &a, &b })) << sustained;
        // The counter lives for one pass of the loop, while the tracks live for both.
        for (auto* t : { &a, &b, &c })
            t->removeListener(&counter);
    }
}

// The style's own strip is named, and an object without a name (an older state) leaves it so.
TEST_F(StyleModel, TheStylesOwnStripIsNamed)
{
    Style style;
    EXPECT_EQ(style.getName(), Style::MASTER_NAME);
    struct Case
    {
        char const* stored; // nullptr: no "name" member
        juce::String shown;
    };
    // An empty name and a missing one both give the default. "Ballad" has to come last, because
    // the same style is written out after the loop and read back under that name.
    for (auto const& c :
         { Case { "", Style::MASTER_NAME }, Case { nullptr, Style::MASTER_NAME }, Case { "Ballad", "Ballad" } })
    {
        juce::DynamicObject object;
        object.setProperty("gain", 1.0);
        if (c.stored != nullptr)
            object.setProperty("name", juce::String(c.stored));
        style.fromObject(object);
        EXPECT_EQ(style.getName(), c.shown) << (c.stored != nullptr ? c.stored : "no name");
    }
    // Written and read back, the style keeps the name.
    auto const written = style.toObject(false);
    Style again;
    again.fromObject(*written);
    EXPECT_EQ(again.getName(), "Ballad");
}
