/*
 * Covers timed instruction lists, from what each kind owns to how the engine applies them while it
 * renders. The first tests build instructions directly and check ownership, chord transposition,
 * the count-in value and the hand-over to the arranger. The later ones put recording probes into a
 * list, start the engine and compare the order, position and sample of each application. A list is
 * worked through by its m_next index, which setInstructions puts back to zero, so an entry blocks
 * those behind it until it is due.
 */
#include "vantelo/arranger/ArrangerInstructions.h"

#include "ArrangerRigTime.h"
#include "support/arranger/StyleBuilder.h"

#include <gtest/gtest.h>

#include <thread>

using namespace vantelo;
using testing_support::chord;
using testing_support::ArrangerRig;
using testing_support::listOf;
using testing_support::renderUntil;
using testing_support::renderedSamples;
using testing_support::StyleBuilder;

namespace
{
using Instruction = Arranger::Instruction;

/** Counts its destructions. */
struct Probe final : Instruction
{
    // Keeps a reference to the caller's counter, which must therefore outlive the list that owns
    // the probe.
    explicit Probe(uint32_t time, int& deaths) : Instruction(time), m_deaths(deaths) {}
    ~Probe() override { ++m_deaths; }
    bool execute(Arranger*) const override { return true; }
    int type() const override { return 99; }
    int& m_deaths;
};
} // namespace

TEST(ArrangerInstructions, KindsAndOwnership)
{
    StyleBuilder builder;
    builder.section("Main A", 100, 1);
    auto style = builder.build();
    auto const sharedChord = std::make_shared<Chord const>(chord("G7"));
    // A baseline, not a fixed number: the checks below compare against it, whatever number of
    // owners the builder accounts for.
    auto const owners = style.use_count(); // the builder holds it too
    int deaths = 0;
    {
        Arranger::Instructions list;
        list.add(std::make_unique<Instruction::SetStyle>(0, style, style->m_sections[0]));
        list.add(std::make_unique<Instruction::SetTempo>(0, 90));
        list.add(std::make_unique<Instruction::SetKeyNote>(0, CTA::KeyNote(Note(50), CTA::KeyNote::Up)));
        list.add(std::make_unique<Instruction::SetChord>(10, sharedChord));
        list.add(std::make_unique<Instruction::Counter>(10, 4));
        list.add(std::make_unique<Probe>(5, deaths)); // added out of order: kept where added
        list.add(std::make_unique<Probe>(20, deaths));
        list.add(std::make_unique<Instruction::Stop>(20));
        std::vector<int> types;
        std::vector<uint32_t> times;
        for (auto const& item : list.m_items)
        {
            types.push_back(item->type());
            times.push_back(item->m_time);
        }
        // The numbers identify the kinds: SetStyle 0, SetTempo 1, SetKeyNote 3, SetChord 4,
        // Counter 5 and Stop 6. 99 is the probe, and its time 5 stays behind the two entries at 10
        // because add() does not sort.
        EXPECT_EQ(types, (std::vector<int> { 0, 1, 3, 4, 5, 99, 99, 6 }));
        EXPECT_EQ(times, (std::vector<uint32_t> { 0, 0, 0, 10, 10, 5, 20, 20 }));
        EXPECT_EQ(list.m_next, 0u);
        EXPECT_EQ(style.use_count(), owners + 1);
        // One reference is the local variable and one is the instruction's, so the chord is shared
        // and not copied.
        EXPECT_EQ(sharedChord.use_count(), 2);
    }
    // Leaving the scope destroyed the list and with it both probes, and the style and chord
    // references fall back to their earlier counts.
    EXPECT_EQ(deaths, 2);
    EXPECT_EQ(style.use_count(), owners);
    EXPECT_EQ(sharedChord.use_count(), 1);
    // SetStyle was given a section pointer as well; destroying the instruction leaves that section
    // in the style.
    EXPECT_EQ(style->m_sections.size(), 1u);
}

// Whole octaves drop out and the remainder keeps its sign: 14 moves by 2, -14 by -2 and 24 by
// nothing. Root and bass move together or not at all.
TEST(ArrangerInstructions, ATransposedChordMovesItsRootAndItsBass)
{
    StyleBuilder tables; // the chord-type table
    struct Case
    {
        int root;
        int bass; // -1: no bass
        int transposition;
        bool moved;
        int expectedRoot;
        int expectedBass;
    };
    // The refused cases leave the range 0 to 127: 120 + 11 is 131 and 2 - 3 is -1. In 100/126
    // moved by 2 only the bass would leave it, at 128, and the root stays as well. 127 - 1 is 126
    // and passes.
    Case const cases[] = {
        { 50, -1, -14, true, 48, -1 },    { 50, -1, 14, true, 52, -1 },    { 50, 55, 14, true, 52, 57 },
        { 48, 52, 2, true, 50, 54 },      { 50, 55, -14, true, 48, 53 },   { 50, -1, 0, true, 50, -1 },
        { 50, -1, 24, true, 50, -1 },     { 120, -1, 11, false, 120, -1 }, { 2, -1, -3, false, 2, -1 },
        { 100, 126, 2, false, 100, 126 }, { 10, 1, -2, false, 10, 1 },     { 127, -1, -1, true, 126, -1 },
    };
    for (auto const& c : cases)
    {
        auto written = chord("C");
        written.m_root.m_number = c.root;
        if (c.bass >= 0)
            written.setBass(Note(c.bass));
        auto moved = written;
        EXPECT_EQ(Instruction::SetChord::transpose(moved, c.transposition), c.moved)
            << c.root << " " << c.transposition;
        EXPECT_EQ(moved.m_root.m_number, c.expectedRoot) << c.root << " " << c.transposition;
        EXPECT_EQ(moved.m_hasBass, c.bass >= 0);
        if (c.bass >= 0)
        {
            EXPECT_EQ(moved.m_bass.m_number, c.expectedBass) << c.root << "/" << c.bass << " " << c.transposition;
        }
        // The same scale pointer is kept, so transposing changes notes but not the chord's type.
        EXPECT_EQ(moved.m_pScale, written.m_pScale);
    }
}

// Zero and -1 are different states. A count of 0 is stored as it is, while anything below zero
// becomes -1, so -7 reads back as -1.
TEST(ArrangerInstructions, ANegativeCountMeansNoCountIn)
{
    StyleBuilder builder;
    builder.section("Main A", 100, 1);
    ArrangerRig rig(builder);
    auto& countIn = rig.arranger().m_pEngine->m_countIn;
    struct Case
    {
        int count;
        int expected;
    };
    for (auto const c : { Case { 4, 4 }, Case { 0, 0 }, Case { -1, -1 }, Case { -7, -1 } })
    {
        // Starts from a value that no case expects, so an execute() that did nothing would fail.
        countIn = 2;
        EXPECT_TRUE(Instruction::Counter(0, c.count).execute(&rig.arranger()));
        EXPECT_EQ(countIn.load(), c.expected) << c.count;
    }
    countIn = -1;
}

TEST(ArrangerInstructions, HandingOverAListRewindsItAndTellsTheListeners)
{
    struct Listener : Arranger::Listener
    {
        void onInstructionsChanged(Arranger::Instructions const* list) override { m_lists.push_back(list); }
        std::vector<Arranger::Instructions const*> m_lists;
    };
    StyleBuilder builder;
    builder.section("Main A", 100, 1);
    ArrangerRig rig(builder);
    auto& arranger = rig.arranger();
    Listener listener;
    arranger.addListener(&listener);

    auto list = std::make_shared<Arranger::Instructions>();
    list->add(std::make_unique<Instruction::Stop>(0));
    // Imitates a list that has been partly played, so that the rewind to 0 can be seen.
    list->m_next = 1;
    std::weak_ptr<Arranger::Instructions> const weak = list;
    auto const* raw = list.get();
    auto parked = std::make_shared<Arranger::Instructions>();
    std::weak_ptr<Arranger::Instructions> const weakParked = parked;
    // Moved in, which leaves the arranger as the only owner; the weak pointer then shows when the
    // list is released.
    arranger.m_spRetiredInstructions = std::move(parked);

    arranger.setInstructions(list);
    EXPECT_EQ(arranger.m_spInstructions, list);
    EXPECT_EQ(list->m_next, 0u);
    EXPECT_TRUE(weakParked.expired()) << "a list parked by a stop goes with the next hand-over";
    list->m_next = 1;
    // The pointer is the one already set, yet the call still rewinds the list and notifies again,
    // hence two equal entries in the log below.
    arranger.setInstructions(list);
    EXPECT_EQ(list->m_next, 0u) << "handed over again: from the start";
    // After this the arranger holds the last reference, so handing over null destroys the list.
    // The raw pointer is only compared from here on, never followed.
    list.reset();
    arranger.setInstructions(nullptr);
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(listener.m_lists, (std::vector<Arranger::Instructions const*> { raw, raw, nullptr }));
    // The listener is a local declared after the rig and dies before it, so it has to be taken off
    // the arranger first.
    arranger.removeListener(&listener);
}

// ---- The application step, on the arranger's engine ---------------------------------

namespace
{
/** What a probe saw when it was applied. */
struct Applied
{
    int tag;
    double position; // the cursor's m_totalTicks
    long sample; // the first sample of the block it was applied in
};

/** Records its application; with stop, also stops the arranger as Stop does. */
struct RecordingInstruction final : Instruction
{
    // The log and the rig are held by reference; in these tests both belong to the Stepping object
    // that made the probe.
    RecordingInstruction(uint32_t time, int tag, std::vector<Applied>& log, ArrangerRig const& rig, bool stop = false)
        : Instruction(time), m_tag(tag), m_log(log), m_rig(rig), m_stop(stop)
    {
    }
    bool execute(Arranger* arranger) const override
    {
        // Recorded before the stop below, so the entry shows the state in which the instruction
        // was applied.
        m_log.push_back({ m_tag, arranger->m_pEngine->m_cursor.m_totalTicks, renderedSamples(m_rig) });
        if (m_stop)
            arranger->stop();
        return true;
    }
    int type() const override { return 98; }
    int m_tag;
    std::vector<Applied>& m_log;
    ArrangerRig const& m_rig;
    bool m_stop;
};

/*  The arranger's engine playing a four-bar main section (a bass note on every beat)
    without the arranger's transport: instructions are the only thing under test.
*/
struct Stepping
{
    Stepping()
    {
        auto& bass = builder.track("Bass");
        builder.section("Main A", 100, 4);
        for (unsigned beat = 0; beat < 16; ++beat)
            builder.note(bass, beat * 768.0, 384.0, 48);
        rig = std::make_unique<ArrangerRig>(builder);
        // Entries are added while the engine renders; with room for 64 the vector does not
        // reallocate there in these short tests.
        log.reserve(64);
    }
    IArranger::Engine& engine() { return *rig->arranger().m_pEngine; }
    Arranger& arranger() { return rig->arranger(); }
    // ASSERT_TRUE needs a function returning void. On failure it leaves start() only, and the
    // calling test carries on with the failure recorded.
    void start() { ASSERT_TRUE(arranger().play()); }
    std::unique_ptr<Instruction const> probe(uint32_t time, int tag, bool stop = false)
    {
        return std::make_unique<RecordingInstruction>(time, tag, log, *rig, stop);
    }
    std::vector<int> tags() const
    {
        std::vector<int> result;
        for (auto const& a : log)
            result.push_back(a.tag);
        return result;
    }

    StyleBuilder builder;
    std::unique_ptr<ArrangerRig> rig;
    std::vector<Applied> log;
};
} // namespace

// Ticks count 768 to a beat, so 3072 is one four-beat bar. Entry 4 is due at 1536 but is listed
// behind an entry for 3072 and is applied together with it.
TEST(ArrangerInstructions, DueInstructionsApplyInListOrderFromTheFirstFrame)
{
    Stepping s;
    std::vector<std::unique_ptr<Instruction const>> items;
    items.push_back(s.probe(0, 1));
    items.push_back(s.probe(0, 2));
    items.push_back(s.probe(3072, 3));
    items.push_back(s.probe(1536, 4)); // listed after a later one: waits for it
    items.push_back(s.probe(4000, 5)); // not on a block boundary
    auto const list = listOf(std::move(items));
    s.arranger().setInstructions(list);
    s.start();
    renderUntil(*s.rig, 2 * 3072);

    ASSERT_EQ(s.tags(), (std::vector<int> { 1, 2, 3, 4, 5 }));
    EXPECT_EQ(s.log[0].sample, 0) << "tick 0 in the first frame";
    EXPECT_EQ(s.log[1].sample, 0);
    EXPECT_EQ(s.log[2].sample, s.log[3].sample) << "the waiting one in the same step";
    // Instructions are applied per frame and not at the exact tick, so the position may lie a
    // little past the due time. The 0.05 allows for rounding below it.
    EXPECT_GE(s.log[2].position, 3072.0 - 0.05);
    EXPECT_LT(s.log[2].position, 3072.0 + 16.5);
    EXPECT_GE(s.log[4].position, 4000.0 - 0.05);
    EXPECT_LT(s.log[4].position, 4000.0 + 16.5) << "applied in the frame that reaches it";
    EXPECT_EQ(list->m_next, list->m_items.size());
}

TEST(ArrangerInstructions, NothingAppliesDuringACountIn)
{
    Stepping s;
    // All entries up to the Counter's own tick run in its step, the one listed after it included.
    // Tick 1 is then reached only when the count-in is over.
    std::vector<std::unique_ptr<Instruction const>> items;
    items.push_back(s.probe(0, 1));
    items.push_back(std::make_unique<Instruction::Counter>(0, 2));
    items.push_back(s.probe(0, 2)); // due in the Counter's own step
    items.push_back(s.probe(1, 3)); // due during the count-in: waits for the song's timeline
    s.arranger().setInstructions(listOf(std::move(items)));
    s.start();

    // One and a half beats in, the second counted beat is running. The counter already reads 0
    // there, so 0 still means counting and not finished.
    renderUntil(*s.rig, 768 + 384);
    EXPECT_EQ(s.tags(), (std::vector<int> { 1, 2 }));
    EXPECT_EQ(s.engine().m_countIn.load(), 0);
    // Three beats of rendering are two counted ones and one of the song, enough for the entry at
    // tick 1 to come due.
    renderUntil(*s.rig, 3 * 768);
    ASSERT_EQ(s.tags(), (std::vector<int> { 1, 2, 3 }));
    EXPECT_GE(s.log[2].sample, testing_support::sampleOf(2 * 768)) << "after the two counted beats";
    // Two clocks are compared: the sample count includes the count-in and has passed tick 1536,
    // while the cursor's position has only just left zero.
    EXPECT_LT(s.log[2].position, 1.0 + 16.5) << "on the song's timeline, which starts after the count-in";
}

TEST(ArrangerInstructions, LateAndRepeatedListsApplyWhatIsDue)
{
    Stepping s;
    s.start();
    renderUntil(*s.rig, 3072);
    // Handed over while playing, with every time long past: all in the next step.
    std::vector<std::unique_ptr<Instruction const>> items;
    items.push_back(s.probe(100, 1));
    items.push_back(s.probe(2000, 2));
    // Far beyond what is rendered here, so m_next stops at 2 and the list is left unfinished.
    items.push_back(s.probe(20000, 3));
    auto const list = listOf(std::move(items));
    s.arranger().setInstructions(list);
    s.rig->render(1);
    ASSERT_EQ(s.tags(), (std::vector<int> { 1, 2 }));
    EXPECT_EQ(s.log[0].sample, s.log[1].sample);
    // The recorded position is the one at application, past 3072, and not the instructions' own
    // times of 100 and 2000.
    EXPECT_GT(s.log[0].position, 3072.0);
    EXPECT_EQ(list->m_next, 2u);

    // Handed over again: from its first instruction.
    s.arranger().setInstructions(list);
    EXPECT_EQ(list->m_next, 0u);
    s.rig->render(1);
    EXPECT_EQ(s.tags(), (std::vector<int> { 1, 2, 1, 2 }));
}

// A list may be stopped by one of its own instructions, so it has to stay alive until the step is
// over, although stop() already takes it away from the arranger. Both threads are tried because
// the release differs between them.
TEST(ArrangerInstructions, AStopInTheMiddleEndsTheStepWithTheListAlive)
{
    for (bool const offMessageThread : { false, true })
    {
        Stepping s;
        std::weak_ptr<Arranger::Instructions> weak;
        {
            std::vector<std::unique_ptr<Instruction const>> items;
            items.push_back(s.probe(0, 1));
            items.push_back(s.probe(1000, 2, true));
            // Due at the same tick as the stopping probe and listed right behind it, so it shows
            // that the stop ends the step at once and not only later steps.
            items.push_back(s.probe(1000, 3));
            items.push_back(s.probe(2000, 4));
            auto list = listOf(std::move(items));
            weak = list;
            s.arranger().setInstructions(std::move(list)); // the arranger's is the only reference
        }
        s.start();
        auto const render = [&] { renderUntil(*s.rig, 3072); };
        // The thread is joined before any check, so the log and the arranger are not read while
        // rendering still goes on.
        if (offMessageThread)
            std::thread(render).join();
        else
            render();

        EXPECT_EQ(s.tags(), (std::vector<int> { 1, 2 })) << "nothing after the stop";
        EXPECT_EQ(s.arranger().m_spInstructions, nullptr);
        // On the message thread the list goes at the end of the step; elsewhere it waits.
        EXPECT_EQ(weak.expired(), !offMessageThread);
        // Releases the list kept back after a stop on the other thread. After a stop on the
        // message thread it is already gone and this changes nothing for it.
        s.arranger().setInstructions(nullptr);
        EXPECT_TRUE(weak.expired());
    }
}
