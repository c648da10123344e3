/*
 * Checks the tick-ordered list of instruction events and the iterator that tells which tempo,
 * signatures and channel values hold at a tick. Sequences own the event holders; the list collects
 * pointers to those it handles, and an iterator applies them up to its tick and marks what
 * changed. The list must drop a holder before its sequence frees it. Adding many sequences at once
 * is compared with a plain model that adds them in turn. Iterators placed directly at a tick are
 * compared with ones advanced to it, also after the list was edited.
 */
#include "kormi/midi/Instructions.h"
#include "kormi/midi/InstructionsIterator.h"
#include "kormi/midi/MessageSequence.h"

#include "support/midi/Stamped.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

using kormi::midi::EventHolder;
using kormi::midi::Instructions;
using kormi::midi::InstructionsIterator;
using kormi::midi::MessageSequence;

namespace
{
using testing_support::at;

// A style-like setup: meta events in one sequence, channel events in a track.
struct Fixture
{
    Fixture()
    {
        // The ticks and values here are the numbers the tests below rely on. Five of these six
        // meta events are instructions, and so are eight of the ten channel events, which makes 13
        // in the list.
        meta.addEvent(at(juce::MidiMessage::tempoMetaEvent(500000), 0));
        meta.addEvent(at(juce::MidiMessage::timeSignatureMetaEvent(3, 4), 0));
        meta.addEvent(at(juce::MidiMessage::textMetaEvent(6, "Main A"), 0)); // a marker: no instruction
        meta.addEvent(at(juce::MidiMessage::tempoMetaEvent(600000), 960));
        meta.addEvent(at(juce::MidiMessage::timeSignatureMetaEvent(6, 8), 1920));
        meta.addEvent(at(juce::MidiMessage::keySignatureMetaEvent(-3, true), 1920));

        track.addEvent(at(juce::MidiMessage::controllerEvent(3, 0, 8), 0));
        track.addEvent(at(juce::MidiMessage::controllerEvent(3, 32, 1), 0));
        track.addEvent(at(juce::MidiMessage::programChange(3, 24), 0));
        track.addEvent(at(juce::MidiMessage::noteOn(3, 60, (juce::uint8) 100), 0)); // no instruction
        track.addEvent(at(juce::MidiMessage::controllerEvent(3, 64, 127), 10)); // pedal: no instruction
        track.addEvent(at(juce::MidiMessage::controllerEvent(3, 7, 90), 480));
        track.addEvent(at(juce::MidiMessage::controllerEvent(10, 10, 20), 480));
        track.addEvent(at(juce::MidiMessage::pitchWheel(3, 1000), 1000));
        track.addEvent(at(juce::MidiMessage::controllerEvent(3, 91, 40), 1500));
        track.addEvent(at(juce::MidiMessage::controllerEvent(3, 7, 70), 2000));

        // The order of the two calls decides the ties at tick 0: the tempo and time signature come
        // before the bank and program.
        list.add(meta);
        list.add(track);
    }

    // The list points to holders owned by the two sequences. Members are destroyed in reverse
    // order, so declaring the list last makes it go first.
    MessageSequence meta;
    MessageSequence track;
    Instructions list;
};

// Compares event pointers as well as values, so the same value taken from another event is
// noticed. The change flags are left out, because they depend on the steps taken to reach the
// tick. The tick argument just labels failures.
void expectSameState(InstructionsIterator const& a, InstructionsIterator const& b, unsigned int tick)
{
    EXPECT_EQ(a.tick(), b.tick());
    EXPECT_EQ(a.m_tempo, b.m_tempo) << tick;
    EXPECT_EQ(a.m_pTempo, b.m_pTempo) << tick;
    EXPECT_EQ(a.m_timeSignature, b.m_timeSignature) << tick;
    EXPECT_EQ(a.m_pTimeSignature, b.m_pTimeSignature) << tick;
    EXPECT_EQ(a.m_keySignature, b.m_keySignature) << tick;
    // Record 0 holds the meta instructions and records 1 to 16 the channels, so the loop starts at
    // 0.
    for (int c = 0; c < InstructionsIterator::CHANNELS_COUNT; ++c)
        for (int v = 0; v < InstructionsIterator::VALUES_COUNT; ++v)
        {
            auto const& x = a.channel(c)[(InstructionsIterator::Value) v];
            auto const& y = b.channel(c)[(InstructionsIterator::Value) v];
            EXPECT_EQ(x.m_value, y.m_value) << "tick " << tick << " channel " << c << " value " << v;
            EXPECT_EQ(x.m_pEvent, y.m_pEvent) << "tick " << tick << " channel " << c << " value " << v;
        }
}
} // namespace

TEST(Instructions, HandlesInstructionEventsOnly)
{
    struct Case
    {
        juce::MidiMessage message;
        bool handled;
    };
    // Pedals have a row in the event table but are no instructions, and neither are notes and text
    // events. A tempo of 1 µs per quarter still counts, since it is well formed.
    for (auto const& c : std::vector<Case> {
             { juce::MidiMessage::programChange(1, 3), true },
             { juce::MidiMessage::controllerEvent(1, 7, 1), true },
             { juce::MidiMessage::controllerEvent(1, 0, 1), true },
             { juce::MidiMessage::controllerEvent(1, 107, 1), true },
             { juce::MidiMessage::pitchWheel(1, 1), true },
             { juce::MidiMessage::tempoMetaEvent(1), true },
             { juce::MidiMessage::timeSignatureMetaEvent(3, 4), true },
             { juce::MidiMessage::keySignatureMetaEvent(2, false), true },
             { juce::MidiMessage::controllerEvent(1, 64, 127), false },
             { juce::MidiMessage::controllerEvent(1, 2, 1), false },
             { juce::MidiMessage::noteOn(1, 60, (juce::uint8) 1), false },
             { juce::MidiMessage::textMetaEvent(6, "x"), false },
             { juce::MidiMessage::textMetaEvent(1, "x"), false },
         })
    {
        EventHolder h(c.message);
        EXPECT_EQ(Instructions::handles(&h), c.handled) << c.message.getDescription();
    }
    EXPECT_FALSE(Instructions::handles(nullptr));
}

TEST(Instructions, KeepsTickOrderAndCountsChanges)
{
    Fixture f;
    ASSERT_EQ(f.list.size(), 13u);
    for (size_t i = 1; i < f.list.size(); ++i)
        EXPECT_LE(f.list[i - 1]->tick(), f.list[i]->tick());
    // Equal ticks: after the entries already there.
    EXPECT_TRUE(f.list[0]->m_message.isTempoMetaEvent());

    auto const v = f.list.version();
    // Inserting a holder that is already in the list must not move it, double it or count as a
    // change.
    f.list.insert(f.track[0]); // already held
    EXPECT_EQ(f.list.size(), 13u);
    EXPECT_EQ(f.list.version(), v);
    EXPECT_TRUE(f.list.remove(f.track[0]));
    EXPECT_FALSE(f.list.remove(f.track[0]));
    EXPECT_NE(f.list.version(), v);
    // Five entries were at tick 0, with the bank MSB at index 2. After its removal four are left
    // at 0 to 3, so it returns at index 4, behind its equals.
    f.list.insert(f.track[0]);
    EXPECT_EQ(f.list[4], f.track[0]); // after the other tick-0 entries

    // Adding a sequence again adds nothing twice.
    f.list.add(f.track);
    EXPECT_EQ(f.list.size(), 13u);
}

namespace instructions_batch
{
// The list as adding one sequence at a time builds it: each sequence's new events
// appended in order, then the whole list sorted by tick, stable.
static std::vector<EventHolder*> addedInTurn(std::vector<EventHolder*> list,
                                             std::vector<MessageSequence const*> const& sequences)
{
    for (auto const* sequence : sequences)
    {
        if (sequence == nullptr)
            continue;
        for (auto* e : *sequence)
            if (Instructions::handles(e) && std::find(list.begin(), list.end(), e) == list.end())
                list.push_back(e);
        // Sorting after each sequence, and stably, puts a later sequence behind the earlier ones
        // at equal ticks. This is the order the batch add has to reproduce.
        std::stable_sort(list.begin(), list.end(),
                         [](EventHolder const* a, EventHolder const* b) { return a->tick() < b->tick(); });
    }
    return list;
}

// A style's worth of sequences: tempo and signature, then 16 tracks of notes, a bank and
// program at tick 0, expression on every beat and a pitch-bend curve, on the same ticks
// across the tracks so that every tick is a tie.
struct Style16
{
    Style16()
    {
        using testing_support::at;
        meta.addEvent(at(juce::MidiMessage::tempoMetaEvent(500000), 0));
        meta.addEvent(at(juce::MidiMessage::timeSignatureMetaEvent(4, 4), 0));
        // Tick 6144 is the start of beat 8, so this tempo ties with events of the 16 tracks.
        meta.addEvent(at(juce::MidiMessage::tempoMetaEvent(400000), 768 * 8));
        for (int t = 0; t < 16; ++t)
        {
            auto& track = tracks[(size_t) t];
            int const channel = t + 1;
            track.addEvent(at(juce::MidiMessage::controllerEvent(channel, 0, t), 0));
            track.addEvent(at(juce::MidiMessage::programChange(channel, t * 3), 0));
            // Each beat gives five instructions, one expression and four bends, besides a note-on
            // and note-off that the list leaves out.
            for (int beat = 0; beat < 32; ++beat)
            {
                double const tick = beat * 768.0;
                track.addEvent(at(juce::MidiMessage::noteOn(channel, 40 + (beat + t) % 40, (juce::uint8) 90), tick));
                // Ends before the next beat at 768. The events added after it for this beat are
                // earlier, and addEvent puts them in front by time.
                track.addEvent(at(juce::MidiMessage::noteOff(channel, 40 + (beat + t) % 40), tick + 700));
                track.addEvent(at(juce::MidiMessage::controllerEvent(channel, 11, (beat * 5 + t) % 128), tick));
                // The bends are 192 ticks apart, at 0, 192, 384 and 576 within the beat. Where t %
                // 3 is 0 the value stays at 8192, but the events are still there and count.
                for (int step = 0; step < 4; ++step)
                    track.addEvent(
                        at(juce::MidiMessage::pitchWheel(channel, 8192 + 100 * step * (t % 3)), tick + step * 192));
            }
        }
    }

    // The pointers go to members, so the result must not outlive this object.
    std::vector<MessageSequence const*> all() const
    {
        std::vector<MessageSequence const*> out { &meta };
        for (auto const& t : tracks)
            out.push_back(&t);
        return out;
    }

    MessageSequence meta;
    std::array<MessageSequence, 16> tracks;
};
} // namespace instructions_batch

TEST(Instructions, AddingSequencesTogetherKeepsTheOrderOfAddingThemInTurn)
{
    instructions_batch::Style16 style;
    auto const all = style.all();
    // The same sequence twice, a null, and events the list already holds.
    auto repeated = all;
    // Track 0 now stands at index 1 and again at index 3, after track 1. Its second appearance
    // must add nothing and must not move its events.
    repeated.insert(repeated.begin() + 3, &style.tracks[0]);
    repeated.push_back(nullptr);
    repeated.push_back(&style.tracks[15]);

    struct Case
    {
        char const* name;
        std::vector<MessageSequence const*> sequences;
        std::vector<EventHolder*> held; // inserted one by one first
    };
    // Events held before the add stay ahead at equal ticks. In the third row the bank of track 4
    // and then the time signature come first, and the tempo at tick 0 follows them.
    std::vector<Case> const cases {
        { "empty list", all, {} },
        { "sequences repeated", repeated, {} },
        { "events held already", all, { style.tracks[4][0], style.meta[1], style.tracks[9][7], style.tracks[9][8] } },
        { "nothing to add", { &style.tracks[2] }, {} },
    };
    for (auto const& c : cases)
    {
        Instructions together;
        for (auto* e : c.held)
            together.insert(e);
        // The starting state is read back from the list, so the model begins with exactly what the
        // inserts left there. It must be taken before the batch add.
        std::vector<EventHolder*> const start(together.begin(), together.end());
        auto const expected = instructions_batch::addedInTurn(start, c.sequences);
        together.add(c.sequences);
        EXPECT_EQ(std::vector<EventHolder*>(together.begin(), together.end()), expected) << c.name;
    }

    // Spelled out for the ties at tick 0: the meta events, then track after track its
    // bank, program, expression and first bend (the notes never).
    Instructions list;
    list.add(all);
    // Three meta events, and for each track a bank, a program and 32 times 5 instructions: 3 + 16
    // * 162 = 2595.
    ASSERT_EQ(list.size(), 3u + 16u * (2u + 32u * 5u));
    EXPECT_EQ(list[0], style.meta[0]);
    EXPECT_EQ(list[1], style.meta[1]);
    // A track has four entries at tick 0 behind the two meta events, so track 5 begins at 2 + 4 *
    // 5 = 22, on channel 6.
    for (size_t t = 0; t < 16; ++t)
    {
        EXPECT_TRUE(list[2 + 4 * t]->m_message.isController()) << t;
        EXPECT_EQ(list[2 + 4 * t]->m_message.getChannel(), (int) t + 1);
        EXPECT_TRUE(list[2 + 4 * t + 1]->m_message.isProgramChange()) << t;
    }
    // Adding the lot again changes nothing, not even the version.
    auto const version = list.version();
    list.add(all);
    EXPECT_EQ(list.size(), 3u + 16u * (2u + 32u * 5u));
    EXPECT_EQ(list.version(), version);
}

TEST(InstructionsIterator, DefaultsOverNothing)
{
    // A null list and an empty one must behave alike. The new list is freed at the end of its
    // round, where deleting the null of the other round does nothing.
    for (Instructions const* list : { (Instructions const*) nullptr, (Instructions const*) new Instructions() })
    {
        InstructionsIterator it(list, 5000);
        EXPECT_EQ(it.m_tempo, 120);
        EXPECT_EQ(it.m_pTempo, nullptr);
        EXPECT_EQ(it.m_timeSignature, kormi::midi::TimeSignature(4, 4));
        EXPECT_FALSE(it.m_changed);
        for (int c = 1; c <= 16; ++c)
        {
            auto const& ch = it.channel(c);
            EXPECT_EQ(ch[InstructionsIterator::BANK_MSB].m_value, 0);
            EXPECT_EQ(ch[InstructionsIterator::BANK_LSB].m_value, 0);
            EXPECT_EQ(ch[InstructionsIterator::PROGRAM].m_value, 0);
            EXPECT_EQ(ch[InstructionsIterator::VOLUME].m_value, 127);
            EXPECT_EQ(ch[InstructionsIterator::EXPRESSION].m_value, 127);
            EXPECT_EQ(ch[InstructionsIterator::PAN].m_value, 64);
            EXPECT_EQ(ch[InstructionsIterator::PITCH_WHEEL].m_value, 8192);
            EXPECT_EQ(ch[InstructionsIterator::VOLUME].m_pEvent, nullptr);
        }
        // The tick moves on even though there is no event to reach.
        it += 100;
        EXPECT_EQ(it.tick(), 5100u);
        EXPECT_FALSE(it.m_changed);
        delete list;
    }
}

TEST(InstructionsIterator, StateAtATickEqualsAdvancingFromZero)
{
    Fixture f;
    // The ticks lie just before, on and just after events, as 479, 480 and 481 do around the
    // volume change, so an event applied one tick early or late shows.
    for (unsigned int t : { 0u, 1u, 10u, 479u, 480u, 481u, 959u, 960u, 1000u, 1919u, 1920u, 1999u, 2000u, 100000u })
    {
        InstructionsIterator direct(&f.list, t);
        InstructionsIterator stepped(&f.list, 0);
        stepped += t;
        expectSameState(direct, stepped, t);

        // Many small steps reach the same state too.
        InstructionsIterator small(&f.list, 0);
        // The last step is shortened to land exactly on t: for 480, 68 steps of 7 reach 476 and a
        // step of 4 follows. The limit of 3000 keeps the case of 100000 short, which is why that
        // one is not compared below.
        for (unsigned int done = 0; done < t && done < 3000; done += 7)
            small += std::min(7u, t - done);
        if (t <= 3000)
            expectSameState(direct, small, t);
    }
}

TEST(InstructionsIterator, ReadsValuesIntoChannelRecords)
{
    Fixture f;
    InstructionsIterator it(&f.list, 0);
    EXPECT_EQ(it.m_tempo, 120); // 500000 µs per quarter
    EXPECT_EQ(it.m_pTempo, f.meta[0]);
    EXPECT_EQ(it.m_timeSignature, kormi::midi::TimeSignature(3, 4));
    // Events on the starting tick count as changes, unlike the defaults of an iterator that met no
    // event.
    EXPECT_TRUE(it.m_changed);
    EXPECT_TRUE(it.m_tempoChanged);
    EXPECT_TRUE(it.m_timeSignatureChanged);
    // Meta instructions are in record 0.
    EXPECT_EQ(it.channel(0)[InstructionsIterator::TEMPO].m_pEvent, f.meta[0]);
    EXPECT_EQ(it.channel(0)[InstructionsIterator::TEMPO].m_value, 120);
    EXPECT_EQ(it.channel(0)[InstructionsIterator::TIME_SIGNATURE].m_value, 3 * 256 + 4);
    // Channel 3's bank and program at tick 0, in record 3.
    EXPECT_EQ(it.channel(3)[InstructionsIterator::BANK_MSB].m_value, 8);
    EXPECT_EQ(it.channel(3)[InstructionsIterator::BANK_LSB].m_value, 1);
    EXPECT_EQ(it.channel(3)[InstructionsIterator::PROGRAM].m_value, 24);
    EXPECT_TRUE(it.channel(3)[InstructionsIterator::PROGRAM].m_changed);
    EXPECT_TRUE(it.channel(3).m_changed);
    EXPECT_FALSE(it.channel(2).m_changed);
    EXPECT_EQ(it.channel(2)[InstructionsIterator::PROGRAM].m_pEvent, nullptr);

    // An advance first clears the old flags and then marks what it meets, so the flags describe
    // the last step. The values themselves stay.
    it += 480;
    EXPECT_FALSE(it.m_tempoChanged); // cleared by the advance
    EXPECT_FALSE(it.channel(3)[InstructionsIterator::PROGRAM].m_changed);
    EXPECT_TRUE(it.channel(3)[InstructionsIterator::VOLUME].m_changed);
    EXPECT_EQ(it.channel(3)[InstructionsIterator::VOLUME].m_value, 90);
    EXPECT_EQ(it.channel(10)[InstructionsIterator::PAN].m_value, 20);

    it += 480;
    EXPECT_EQ(it.m_tempo, 100); // 600000 µs
    EXPECT_TRUE(it.m_tempoChanged);
    // Between 480 and 960 there is just the tempo, so channel 3 is unchanged although its volume
    // of 90 still holds.
    EXPECT_FALSE(it.channel(3).m_changed);

    it += 1;
    EXPECT_FALSE(it.m_changed);

    // From here the flags add up over several steps. The iterator is at 961, so the next steps
    // stop at 1000, 1500 and 1920.
    it.m_accumulate = true;
    it += 39; // pitch wheel at 1000
    it += 500; // reverb at 1500
    EXPECT_TRUE(it.channel(3)[InstructionsIterator::PITCH_WHEEL].m_changed);
    EXPECT_EQ(it.channel(3)[InstructionsIterator::PITCH_WHEEL].m_value, 1000);
    EXPECT_TRUE(it.channel(3)[InstructionsIterator::REVERB1].m_changed);
    EXPECT_EQ(it.channel(3)[InstructionsIterator::REVERB1].m_value, 40);
    it += 420; // 1920: 6/8 and the key signature
    EXPECT_TRUE(it.channel(3)[InstructionsIterator::PITCH_WHEEL].m_changed); // kept while accumulating
    EXPECT_EQ(it.m_timeSignature, kormi::midi::TimeSignature(6, 8));
    EXPECT_EQ(it.m_keySignature, -3);
    EXPECT_TRUE(it.m_minor);
    it.clearChanges();
    EXPECT_FALSE(it.m_changed);
    EXPECT_FALSE(it.channel(3).m_changed);
}

TEST(InstructionsIterator, RebuildsAfterTheListChanged)
{
    Fixture f;
    InstructionsIterator it(&f.list, 600);
    EXPECT_EQ(it.channel(3)[InstructionsIterator::VOLUME].m_value, 90);

    // The volume event is taken out and freed: the iterator must not reach it.
    auto* volume = f.track[5];
    // Index 5 follows the three tick-0 instructions, the note and the pedal. The check guards
    // against edits of the fixture that shift it.
    ASSERT_TRUE(volume->m_message.isControllerOfType(7));
    // The list has to let go of the holder before the sequence frees it in the next line, or it
    // would keep a dangling pointer.
    f.list.remove(volume);
    f.track.deleteEventIf([volume](EventHolder const& e) { return &e == volume; });

    it += 10;
    // The other volume event is at 2000, still ahead of tick 610, so the default of 127 applies
    // again.
    EXPECT_EQ(it.channel(3)[InstructionsIterator::VOLUME].m_value, 127);
    EXPECT_EQ(it.channel(3)[InstructionsIterator::VOLUME].m_pEvent, nullptr);
    expectSameState(it, InstructionsIterator(&f.list, 610), 610);
}

TEST(InstructionsIterator, IgnoresMalformedMetaEvents)
{
    // Each as a file may hold it: a tempo of one byte (or of 0), a time signature whose
    // denominator is 2^161 or whose numerator is 0, a key signature of 100 sharps or of one byte.
    std::vector<std::vector<uint8_t>> const bad {
        { 0xFF, 0x51, 0x01, 0x07 },
        { 0xFF, 0x51, 0x03, 0x00, 0x00, 0x00 },
        { 0xFF, 0x58, 0x04, 0x04, 0xA1, 0x18, 0x08 },
        { 0xFF, 0x58, 0x04, 0x00, 0x02, 0x18, 0x08 },
        { 0xFF, 0x59, 0x02, 0x64, 0x00 },
        { 0xFF, 0x59, 0x01, 0x03 },
    };
    MessageSequence meta;
    for (auto const& bytes : bad)
        meta.addEvent(at(juce::MidiMessage(bytes.data(), (int) bytes.size()), 10));
    Instructions list;
    list.add(meta);

    // Starts before tick 10, where the malformed events are, so that the advance has to pass them.
    // The defaults must remain and no flag may be set.
    InstructionsIterator it(&list, 0);
    it += 100;
    EXPECT_EQ(it.m_tempo, 120);
    EXPECT_EQ(it.m_pTempo, nullptr);
    EXPECT_EQ(it.m_timeSignature, kormi::midi::TimeSignature(4, 4));
    EXPECT_EQ(it.m_pTimeSignature, nullptr);
    EXPECT_EQ(it.m_keySignature, 0);
    EXPECT_FALSE(it.m_tempoChanged);
    EXPECT_FALSE(it.m_timeSignatureChanged);
}
