#include "kormi/midi/EventsFilter.h"
#include "kormi/midi/MessageSequence.h"

#include "support/midi/Stamped.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

using kormi::midi::EventHolder;
using kormi::midi::MessageSequence;

namespace
{
using testing_support::at;

juce::MidiMessage on(int note, double tick, int channel = 1)
{
    return at(juce::MidiMessage::noteOn(channel, note, (juce::uint8) 100), tick);
}

juce::MidiMessage off(int note, double tick, int channel = 1)
{
    return at(juce::MidiMessage::noteOff(channel, note, (juce::uint8) 0), tick);
}

// Note-on with velocity 0, the running-status form of a note-off.
juce::MidiMessage offByZeroOn(int note, double tick, int channel = 1)
{
    return at(juce::MidiMessage(0x90 | (channel - 1), note, 0), tick);
}

juce::MidiMessage cc(int number, int value, double tick, int channel = 1)
{
    return at(juce::MidiMessage::controllerEvent(channel, number, value), tick);
}

std::vector<double> ticks(MessageSequence const& s)
{
    std::vector<double> out;
    for (auto* e : s)
        out.push_back(e->tick());
    return out;
}
} // namespace

TEST(MessageSequence, AddEventKeepsTimeOrderAndInsertionOrderAtEqualTicks)
{
    MessageSequence s;
    auto* a = s.addEvent(on(60, 10));
    auto* b = s.addEvent(on(61, 0));
    auto* c = s.addEvent(on(62, 10));
    auto* d = s.addEvent(on(63, 5), 5.0); // own time plus the adjustment
    auto* e = s.addEvent(on(64, 20), -10.0);

    ASSERT_EQ(s.size(), 5u);
    EXPECT_EQ(s[0], b);
    EXPECT_EQ(s[1], a);
    EXPECT_EQ(s[2], c);
    EXPECT_EQ(s[3], d);
    EXPECT_EQ(s[4], e);
    EXPECT_EQ(d->tick(), 10.0);
    EXPECT_EQ(e->tick(), 10.0);
    EXPECT_EQ(s.indexOf(c), 2);
    EXPECT_EQ(s.firstIndexAtOrAfter(10.0), 1u);
    EXPECT_EQ(s.firstIndexAtOrAfter(10.5), 5u);
}

TEST(MessageSequence, SortIsStable)
{
    MessageSequence s;
    auto* a = s.addEvent(on(60, 0));
    auto* b = s.addEvent(on(61, 0));
    auto* c = s.addEvent(on(62, 0));
    a->setTick(30);
    c->setTick(10);
    auto* d = s.addEvent(on(63, 10));
    s.sort();
    EXPECT_EQ(ticks(s), (std::vector<double> { 0, 10, 10, 30 }));
    EXPECT_EQ(s[0], b);
    EXPECT_EQ(s[1], c); // c was before d in the array and keeps its place
    EXPECT_EQ(s[2], d);
    EXPECT_EQ(s[3], a);
}

struct PairCase
{
    const char* name;
    std::vector<juce::MidiMessage> events;
    std::vector<int> expectedPartner; // index of each event's partner, -1 none

    friend void PrintTo(PairCase const& c, std::ostream* os) { *os << c.name; }
};

class MessageSequencePairs : public ::testing::TestWithParam<PairCase>
{};

TEST_P(MessageSequencePairs, LinksOnAndOffEventsBothWays)
{
    auto const& param = GetParam();
    MessageSequence s;
    for (auto const& m : param.events)
        s.addEvent(m);
    // Stale links from an earlier pairing must be replaced.
    for (auto* e : s)
        e->m_pMatched = s[0];
    s.updateMatchedPairs();

    ASSERT_EQ(s.size(), param.expectedPartner.size());
    for (size_t i = 0; i < s.size(); ++i)
    {
        auto const want = param.expectedPartner[i];
        EXPECT_EQ(s[i]->m_pMatched, want < 0 ? nullptr : s[(size_t) want]) << param.name << " event " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MessageSequencePairs,
    ::testing::Values(
        PairCase { "simple", { on(60, 0), off(60, 10) }, { 1, 0 } },
        PairCase { "zero-velocity note-on ends a note", { on(60, 0), offByZeroOn(60, 10) }, { 1, 0 } },
        PairCase { "overlapping same key pair first in first out",
                   { on(60, 0), on(60, 5), off(60, 10), off(60, 15) },
                   { 2, 3, 0, 1 } },
        PairCase { "different channels do not pair", { on(60, 0, 1), off(60, 5, 2), off(60, 10, 1) }, { 2, -1, 0 } },
        PairCase { "different keys do not pair", { on(60, 0), off(61, 5), off(60, 10) }, { 2, -1, 0 } },
        PairCase { "pedals pair by controller",
                   { cc(64, 127, 0), cc(66, 100, 1), cc(64, 0, 5), cc(66, 10, 6), cc(7, 100, 7) },
                   { 2, 3, 0, 1, -1 } },
        PairCase {
            "unmatched on and off stay unlinked", { off(60, 0), on(60, 5), on(62, 6), off(62, 7) }, { -1, -1, 3, 2 } },
        PairCase { "an off event before its on event does not pair", { off(60, 0), on(60, 0) }, { -1, -1 } }),
    [](auto const& p) {
        juce::String n(p.param.name);
        return n.retainCharacters("abcdefghijklmnopqrstuvwxyz").toStdString();
    });

TEST(MessageSequence, RemoveEventTakesThePartnerAlongAndFreesNothing)
{
    MessageSequence s;
    auto* a = s.addEvent(on(60, 0));
    auto* b = s.addEvent(off(60, 10));
    auto* c = s.addEvent(on(62, 0));
    auto* d = s.addEvent(off(62, 10));
    s.updateMatchedPairs();

    // On event: both leave, the off event is returned and both stay alive.
    EXPECT_EQ(s.removeEvent(a), b);
    EXPECT_EQ(s.size(), 2u);
    EXPECT_EQ(s.indexOf(a), -1);
    EXPECT_EQ(s.indexOf(b), -1);
    EXPECT_EQ(a->m_pMatched, b); // still readable: not freed (ASan would report it)
    EXPECT_EQ(b->m_pMatched, a);

    // Off event: it leaves alone and its on event forgets it.
    EXPECT_EQ(s.removeEvent(d), nullptr);
    EXPECT_EQ(s.size(), 1u);
    EXPECT_EQ(c->m_pMatched, nullptr);

    // Not in the sequence: nothing happens.
    EXPECT_EQ(s.removeEvent(a), nullptr);
    EXPECT_EQ(s.size(), 1u);

    delete a;
    delete b;
    delete d;
}

TEST(MessageSequence, DeleteEventIfUnlinksSurvivors)
{
    MessageSequence s;
    s.addEvent(on(60, 0));
    s.addEvent(off(60, 10));
    s.addEvent(cc(7, 100, 5));
    s.updateMatchedPairs();

    auto const n = s.deleteEventIf([](EventHolder const& e) { return e.m_message.isNoteOff(); });
    EXPECT_EQ(n, 1u);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0]->m_pMatched, nullptr);
    EXPECT_EQ(s.deleteEventIf([](EventHolder const&) { return false; }), 0u);
    EXPECT_EQ(s.deleteEventIf([](EventHolder const&) { return true; }), 2u);
    EXPECT_TRUE(s.isEmpty());
}

TEST(MessageSequence, DeepCopyIsIndependentBothWays)
{
    MessageSequence a;
    a.addEvent(on(60, 0));
    a.addEvent(off(60, 10));
    a.addEvent(cc(7, 90, 5));
    a.updateMatchedPairs();
    a[0]->setPlayed(true);

    MessageSequence b(a);
    ASSERT_EQ(b.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_NE(b[i], a[i]);
        EXPECT_EQ(b[i]->m_message.getDescription(), a[i]->m_message.getDescription());
        EXPECT_EQ(b[i]->tick(), a[i]->tick());
    }
    EXPECT_TRUE(b[0]->isPlayed());
    EXPECT_EQ(b[0]->m_pMatched, b[2]); // links point into the copy
    EXPECT_EQ(b[2]->m_pMatched, b[0]);

    // Edits of one leave the other alone.
    b[0]->m_message.setNoteNumber(61);
    b.addEvent(on(70, 1));
    a.deleteEventIf([](EventHolder const& e) { return e.m_message.isController(); });
    EXPECT_EQ(a[0]->m_message.getNoteNumber(), 60);
    EXPECT_EQ(a.size(), 2u);
    EXPECT_EQ(b.size(), 4u);

    MessageSequence c;
    c.addEvent(on(1, 1));
    c = a;
    EXPECT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0]->m_pMatched, c[1]);

    MessageSequence moved(std::move(c));
    EXPECT_EQ(moved.size(), 2u);
    EXPECT_TRUE(c.isEmpty()); // NOLINT(bugprone-use-after-move): a moved-from sequence is empty
    c = std::move(moved);
    EXPECT_EQ(c.size(), 2u);
}

namespace
{
// Lets only the given event ids through.
struct OnlyIds : kormi::midi::IEventsFilter
{
    explicit OnlyIds(std::vector<int> ids) : m_ids(std::move(ids)) {}
    bool allows(int id) const noexcept override { return std::find(m_ids.begin(), m_ids.end(), id) != m_ids.end(); }
    std::vector<int> m_ids;
};
} // namespace

TEST(MessageSequence, CopyTakesARangeThroughTheFilterAndShiftsIt)
{
    MessageSequence s;
    s.addEvent(on(60, 90)); // note before the range, ends inside it
    s.addEvent(off(60, 110));
    s.addEvent(on(62, 100)); // inside
    s.addEvent(off(62, 150));
    s.addEvent(on(64, 180)); // starts inside, ends after the range
    s.addEvent(off(64, 260));
    s.addEvent(cc(7, 80, 120));
    s.addEvent(on(65, 200)); // at the range end: outside
    s.addEvent(off(65, 220));
    s.updateMatchedPairs();

    juce::Range<unsigned int> const range(100, 200);

    // Raw copy: every event in the range as it is.
    MessageSequence raw;
    raw.addEvent(cc(10, 1, 1000));
    s.copy(range, 1000, false, nullptr, &raw);
    EXPECT_EQ(ticks(raw), (std::vector<double> { 1000, 1000, 1010, 1020, 1050, 1080 }));
    EXPECT_EQ(raw[1]->m_message.getNoteNumber(), 62); // the existing event stays first at 1000
    EXPECT_EQ(raw[1]->m_pMatched, raw[4]); // partners copied together stay linked
    EXPECT_EQ(raw[2]->m_pMatched, nullptr); // the off of the note from before the range

    // Pairs: notes come whole and end at the range end at the latest.
    MessageSequence paired;
    s.copy(range, 0, true, nullptr, &paired);
    ASSERT_EQ(paired.size(), 5u);
    EXPECT_EQ(ticks(paired), (std::vector<double> { 0, 20, 50, 80, 100 }));
    for (auto* e : paired)
    {
        if (e->m_message.isNoteOn())
        {
            ASSERT_NE(e->m_pMatched, nullptr);
            EXPECT_EQ(e->m_pMatched->m_pMatched, e);
            EXPECT_EQ(e->m_pMatched->m_message.getNoteNumber(), e->m_message.getNoteNumber());
        }
    }
    EXPECT_EQ(paired[4]->m_message.getNoteNumber(), 64);
    EXPECT_TRUE(paired[4]->m_message.isNoteOff());

    // Filter: only note 62 and the volume.
    MessageSequence filtered;
    OnlyIds const filter({ 62, 132 });
    s.copy(range, 10, true, &filter, &filtered);
    ASSERT_EQ(filtered.size(), 3u);
    EXPECT_EQ(ticks(filtered), (std::vector<double> { 10, 30, 60 }));

    // The source is untouched, and copying into itself does nothing.
    EXPECT_EQ(s.size(), 9u);
    s.copy(range, 0, true, nullptr, &s);
    EXPECT_EQ(s.size(), 9u);
}

// Holders made by a batch share blocks; each must still live and die on its own. Under
// the sanitizers, a block freed while one of its holders lives shows as a use after
// free, and a block never freed as a leak.
struct BatchCase
{
    char const* name;
    int count; // holders made by the batch
    bool batchDiesFirst; // the batch goes before any holder is deleted
    bool otherThread; // the last holders die on another thread
};

class EventHolderBatches : public ::testing::TestWithParam<BatchCase>
{};

TEST_P(EventHolderBatches, HoldersLiveAndDieOnTheirOwn)
{
    auto const& c = GetParam();
    auto s = std::make_unique<MessageSequence>();
    auto batch = std::make_unique<kormi::midi::EventHolderBatch>();
    for (int i = 0; i < c.count; ++i)
    {
        s->addEvent(batch->make(on(i % 128, i)));
        if (i % 7 == 0)
            s->addEvent(cc(7, i % 128, i)); // a holder of its own among them
    }
    if (c.batchDiesFirst)
        batch.reset();

    // Every third event deleted, one taken out and deleted by its new owner.
    s->deleteEventIf([](EventHolder const& e) { return (int) e.tick() % 3 == 1; });
    if (!s->isEmpty())
    {
        auto* taken = (*s)[s->size() / 2];
        delete s->removeEvent(taken); // no partner: the pairs were not linked
        delete taken;
    }

    // The survivors read as they were written.
    for (auto const* e : *s)
    {
        auto const tick = (int) e->tick();
        EXPECT_NE(tick % 3, 1);
        if (e->m_message.isNoteOn())
            EXPECT_EQ(e->m_message.getNoteNumber(), tick % 128) << tick;
        else
            EXPECT_EQ(e->m_message.getControllerValue(), tick % 128) << tick;
    }

    // A copy of a holder is a holder of its own.
    if (!s->isEmpty())
    {
        auto copy = std::make_unique<EventHolder>(*(*s)[0]);
        s->clear();
        EXPECT_EQ((int) copy->tick(), 0);
    }

    batch.reset();
    if (c.otherThread)
        std::thread([&s] { s.reset(); }).join();
    s.reset();
}

INSTANTIATE_TEST_SUITE_P(MessageSequence, EventHolderBatches,
                         ::testing::Values(BatchCase { "one", 1, false, false },
                                           BatchCase { "firstBlockFull", 32, false, false },
                                           BatchCase { "intoSecondBlock", 33, true, false },
                                           BatchCase { "manyBlocks", 3000, false, true },
                                           BatchCase { "manyBlocksBatchFirst", 3000, true, false }),
                         [](auto const& param) { return std::string(param.param.name); });

TEST(MessageSequence, HoldersOfTwoBatchesInOneSequenceAllGo)
{
    // Holders of two blocks alternate in time order: the sequence deletes them together.
    MessageSequence s;
    {
        kormi::midi::EventHolderBatch first, second;
        for (int i = 0; i < 100; ++i)
            s.addEvent((i % 2 == 0 ? first : second).make(on(60, i)));
    }
    s.updateMatchedPairs();
    MessageSequence copy(s);
    s.clear();
    ASSERT_EQ(copy.size(), 100u);
    EXPECT_EQ(copy[99]->tick(), 99.0);
}
