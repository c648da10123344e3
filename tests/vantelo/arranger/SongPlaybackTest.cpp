/*
 * Plays songs, which are lists of timed instructions, through the arranger without a real clock
 * and compares the notes, the preset and the lifetime of the list with what is expected. Most
 * tests build a style, hand over a list, start playback, render up to a tick and then take the
 * recorded events. The list keeps its place in m_next and moves on as blocks are rendered. The
 * later tests cover the guards that restore a style or section, and style switches on the clock
 * thread, whose listeners are told only when applyClockRequests runs.
 */
#include "vantelo/arranger/ArrangerGuards.h"
#include "vantelo/arranger/ArrangerInstructions.h"
#include "vantelo/arranger/Song.h"

#include "support/TempHome.h"
#include "support/audio/AllocationHook.h"
#include "ArrangerRigTime.h"
#include "support/arranger/StyleBuilder.h"
#include "support/midi/ManualMidiTime.h"
#include "vantelo/midi/LoopbackMidiPorts.h"
#include "vantelo/midi/MidiEngine.h"
#include "vantelo/settings/Options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <thread>

using namespace vantelo;
using testing_support::chord;
using testing_support::NearestRootRule;
using testing_support::PlaybackRig;
using testing_support::sampleOf;
using testing_support::ArrangerRig;
using testing_support::listOf;
using testing_support::renderUntil;
using testing_support::StyleBuilder;

namespace
{
using Instruction = Arranger::Instruction;
// A bar is 4 * 768 = 3072 ticks, so the literal ticks 1536 and 3072 used in the tests are the
// third beat of the first bar and the start of the second bar.
constexpr unsigned kSongPlaybackBeat = 768;
constexpr unsigned kSongBar = 4 * kSongPlaybackBeat;

/*  Intro A (1 bar), Main A and Main B (2 bars each), Fill A and Ending A (1 bar each);
    the bass plays key 36 + section index on every beat, for half a beat. The style's
    chord is C.
*/
struct EightBars
{
    EightBars() { testing_support::addEightBars(builder); }
    StyleBuilder builder;
};

// Keeps the order of the events. JUCE does not count a note-on with velocity 0 as a note-on, so
// such a message is left out here and closes a note in sounding.
std::vector<PlaybackRig::Event> noteOns(std::vector<PlaybackRig::Event> const& events)
{
    std::vector<PlaybackRig::Event> ons;
    for (auto const& e : events)
        if (e.message.isNoteOn())
            ons.push_back(e);
    return ons;
}

/** Keys still sounding after the events: note-ons without their note-off. */
std::map<int, int> sounding(std::vector<PlaybackRig::Event> const& events)
{
    // Counts per key over all channels. Two note-ons and one note-off leave 1, and a note-off
    // without its note-on leaves -1; both stay in the result, so an empty map means that
    // everything was paired.
    std::map<int, int> keys;
    for (auto const& e : events)
    {
        if (e.message.isNoteOn())
            ++keys[e.message.getNoteNumber()];
        else if (e.message.isNoteOff())
            --keys[e.message.getNoteNumber()];
    }
    // Erasing yields the next iterator, so the loop header must not advance as well.
    for (auto it = keys.begin(); it != keys.end();)
        it = it->second == 0 ? keys.erase(it) : std::next(it);
    return keys;
}

// The key expected when a note written under the style's C chord is played under another chord.
// The tests compare with this rule instead of fixed keys.
int keyUnder(int key, char const* symbol)
{
    auto const c = chord(symbol);
    return NearestRootRule::expected(key, chord("C"), &c, 0);
}

// Returns the base type, so instructions of different kinds can share one vector, which then owns
// them.
template <class Kind, class... Args>
std::unique_ptr<Instruction const> make(Args&&... args)
{
    return std::make_unique<Kind>(std::forward<Args>(args)...);
}

std::shared_ptr<Chord const> chordOf(char const* symbol)
{
    return std::make_shared<Chord const>(chord(symbol));
}

/** The arranger playing EightBars offline. */
struct Playing
{
    Playing() : rig(song.builder), style(rig.m_style) {}
    Arranger& arranger() { return rig.arranger(); }
    // The index follows the order of the style: 0 Intro A, 1 Main A, 2 Main B, 3 Fill A, 4 Ending
    // A. Section 1 therefore plays key 37 under C.
    Style::Section const* section(size_t index) const { return style->m_sections[index]; }

    // Must stay first: members are built in the order of declaration, the rig needs the finished
    // builder, and style is copied from the rig.
    EightBars song;
    ArrangerRig rig;
    std::shared_ptr<Style> style;
};

/** Plays eight clock blocks across the bar line: the clock thread allocates and frees nothing. */
void expectBarLineAllocatesNothing(Arranger::Engine& engine)
{
    // Declared outside the checked scope so that the expectations run after it has closed and
    // their own allocations are not counted.
    size_t allocations = 0, frees = 0;
    {
        testing_support::ScopedAllocationCheck check;
        // The caller must have stopped less than two blocks before the bar line; eight blocks then
        // surely include the switch.
        for (int b = 0; b < 8; ++b)
            engine.timerCallback();
        allocations = check.count();
        frees = check.frees();
    }
    EXPECT_EQ(0u, allocations);
    EXPECT_EQ(0u, frees);
}
} // namespace

TEST(SongPlayback, InstructionsOfATickApplyInListOrderFromTheFirstFrame)
{
    Playing p;
    // Two chords at tick 0: the second wins, before the first note sounds. The chord at
    // 1536 is listed after one at 3072 and waits for it.
    p.arranger().setInstructions(listOf({})); // an empty list is valid
    std::vector<std::unique_ptr<Instruction const>> items;
    items.push_back(make<Instruction::SetStyle>(0u, p.style, p.section(1)));
    items.push_back(make<Instruction::SetChord>(0u, chordOf("F")));
    items.push_back(make<Instruction::SetChord>(0u, chordOf("G")));
    items.push_back(make<Instruction::SetChord>(3072u, chordOf("A")));
    items.push_back(make<Instruction::SetChord>(1536u, chordOf("D")));
    auto const list = listOf(std::move(items));
    p.arranger().setInstructions(list);
    ASSERT_TRUE(p.arranger().play());
    // Two bars of one note per beat give the eight notes expected below.
    renderUntil(p.rig, 2 * kSongBar);
    auto const ons = noteOns(p.rig.take());
    ASSERT_EQ(ons.size(), 8u);
    EXPECT_EQ(ons[0].sample, 0);
    // Beats 0 to 3 sound under G. At tick 3072 the A applies and the overdue D right after it,
    // still before the note of beat 4, so beats 4 to 7 sound under D and A is never heard.
    for (size_t beat = 0; beat < 8; ++beat)
        EXPECT_EQ(ons[beat].message.getNoteNumber(), keyUnder(37, beat < 4 ? "G" : "D")) << "beat " << beat;
    // m_next is the index of the next instruction to apply, so it equals the size once the list is
    // used up.
    EXPECT_EQ(list->m_next, list->m_items.size());
    p.arranger().stop();
}

TEST(SongPlayback, ALateInstructionIsStillApplied)
{
    Playing p;
    ASSERT_TRUE(p.arranger().setStyle(p.style, p.section(1)));
    p.arranger().setChord(chord("C"));
    ASSERT_TRUE(p.arranger().play());
    // Playback now stands at tick 3172, well beyond tick 768, where the instruction handed over
    // next was due.
    renderUntil(p.rig, kSongBar + 100);
    std::vector<std::unique_ptr<Instruction const>> items;
    items.push_back(make<Instruction::SetChord>(kSongPlaybackBeat, chordOf("F"))); // long past
    p.arranger().setInstructions(listOf(std::move(items)));
    // Drops the notes played under C, so that only those after the handover are compared.
    p.rig.take();
    renderUntil(p.rig, 2 * kSongBar);
    auto const ons = noteOns(p.rig.take());
    ASSERT_EQ(ons.size(), 4u); // beats 5 to 8
    for (auto const& on : ons)
        EXPECT_EQ(on.message.getNoteNumber(), keyUnder(37, "F"));
    p.arranger().stop();
}

TEST(SongPlayback, NothingAppliesDuringACountInAndAListHandedOverAgainRestarts)
{
    // The order of these declarations matters: ports is built on time and midi on ports, and they
    // are destroyed in reverse.
    testing_support::ManualMidiTime time { 1000.0 };
    LoopbackMidiPorts ports(time);
    MidiEngine midi(ports);
    Playing p;
    std::vector<std::unique_ptr<Instruction const>> items;
    items.push_back(make<Instruction::SetStyle>(0u, p.style, p.section(1)));
    items.push_back(make<Instruction::Counter>(0u, 2));
    items.push_back(make<Instruction::SetChord>(0u, chordOf("F"))); // due in the Counter's step
    items.push_back(make<Instruction::SetChord>(1u, chordOf("G"))); // waits for the count-in
    auto const list = listOf(std::move(items));
    p.arranger().setInstructions(list);
    ASSERT_TRUE(p.arranger().play());

    // Tick 1152 lies in the second counted beat; the count-in of two beats ends at 1536.
    renderUntil(p.rig, kSongPlaybackBeat + kSongPlaybackBeat / 2); // inside the count-in
    EXPECT_EQ(p.arranger().m_pEngine->m_countIn.load(), 0);
    // The style, the Counter and F have applied. m_next points at G, which is due at tick 1 of a
    // song whose time has not begun to run.
    EXPECT_EQ(list->m_next, 3u);
    EXPECT_EQ(p.arranger().preset()->m_chord, chord("F"));
    EXPECT_TRUE(noteOns(p.rig.take()).empty());

    renderUntil(p.rig, 4 * kSongPlaybackBeat);
    EXPECT_EQ(list->m_next, 4u);
    EXPECT_EQ(p.arranger().preset()->m_chord, chord("G"));
    auto const ons = noteOns(p.rig.take());
    ASSERT_FALSE(ons.empty());
    // The song's tick 0 falls at rendered tick 1536. One sample of tolerance covers rounding in
    // the conversion from ticks.
    EXPECT_NEAR((double) ons.front().sample, (double) sampleOf(2 * kSongPlaybackBeat), 1)
        << "the song starts after two beats";

    // Handed over again: from its first instruction (F at tick 0 comes back at once).
    p.arranger().setInstructions(list);
    // The handover itself rewinds the list, before any block is rendered.
    EXPECT_EQ(list->m_next, 0u);
    p.rig.render(1);
    // A single short render catches up with all four instructions, because playback is already
    // past their ticks. F applies before G, so G is what remains.
    EXPECT_EQ(list->m_next, 4u);
    EXPECT_EQ(p.arranger().preset()->m_chord, chord("G"));
    p.arranger().stop();
}

TEST(SongPlayback, AStopMidListEndsTheSongCleanly)
{
    // Runs the same song twice, since the thread that reaches the Stop decides when the list is
    // destroyed.
    for (bool const offMessageThread : { false, true })
    {
        Playing p;
        // Watches the list without keeping it alive, so expired tells whether the last owner has
        // let go.
        std::weak_ptr<Arranger::Instructions> weak;
        {
            std::vector<std::unique_ptr<Instruction const>> items;
            items.push_back(make<Instruction::SetStyle>(0u, p.style, p.section(1)));
            items.push_back(make<Instruction::SetChord>(0u, chordOf("C")));
            // G shares the Stop's tick but is listed after it, and A comes one tick later. Neither
            // may apply, so the chord stays C.
            items.push_back(make<Instruction::Stop>(kSongBar));
            items.push_back(make<Instruction::SetChord>(kSongBar, chordOf("G")));
            items.push_back(make<Instruction::SetChord>(kSongBar + 1, chordOf("A")));
            auto list = listOf(std::move(items));
            weak = list;
            p.arranger().setInstructions(std::move(list)); // the arranger holds the only reference
        }
        ASSERT_TRUE(p.arranger().play());
        auto const renderSong = [&] { renderUntil(p.rig, 2 * kSongBar); };
        if (offMessageThread)
            std::thread(renderSong).join();
        else
            renderSong();

        EXPECT_FALSE(p.arranger().isPlaying());
        // The arranger gives up its own pointer on either thread, even where the list itself lives
        // a little longer.
        EXPECT_EQ(p.arranger().m_spInstructions, nullptr);
        EXPECT_EQ(p.arranger().preset()->m_chord, chord("C")) << "nothing after the Stop applies";
        auto const events = p.rig.take();
        // Only the four beats of the first bar sound: the Stop at tick 3072 takes effect before
        // the note due there.
        EXPECT_EQ(noteOns(events).size(), 4u);
        EXPECT_TRUE(sounding(events).empty());
        // Off the message thread the list waits for the message thread to let it go.
        EXPECT_EQ(weak.expired(), !offMessageThread);
        // Called on the message thread, this releases a list that was still waiting.
        p.arranger().setInstructions(nullptr);
        EXPECT_TRUE(weak.expired());
    }
}

TEST(SongPlayback, SetChordFollowsTheLiveTransposition)
{
    StyleBuilder builder;
    builder.section("Main A", 100, 1);
    ArrangerRig rig(builder);
    auto& arranger = rig.arranger();
    struct Case
    {
        int transposition;
        char const* written;
        int root;
        int bass; // -1: none
    };
    auto const d = chord("D"); // root 50
    // Whole octaves are dropped from the shift and its sign is kept: 14 becomes 2 and -14 becomes
    // -2. D with root 50 therefore moves to 52 or 48, and the bass of D/A moves by the same amount
    // as the root.
    Case const cases[] = {
        { -14, "D", d.m_root.m_number - 2, -1 },
        { 14, "D", d.m_root.m_number + 2, -1 },
        { 14, "D/A", d.m_root.m_number + 2, chord("D/A").m_bass.m_number + 2 },
        { 0, "D", d.m_root.m_number, -1 },
    };
    for (auto const& c : cases)
    {
        arranger.preset()->m_transposition = c.transposition;
        // Puts back another chord first, so an instruction that did nothing would not pass on the
        // result of the previous row.
        arranger.setChord(chord("C"));
        // Executed directly, without playback, so only the chord arithmetic is tested here.
        Instruction::SetChord(0, chordOf(c.written)).execute(&arranger);
        EXPECT_EQ(arranger.preset()->m_chord.m_root.m_number, c.root) << c.written << " " << c.transposition;
        EXPECT_EQ(arranger.preset()->m_chord.m_hasBass, c.bass >= 0);
        if (c.bass >= 0)
        {
            EXPECT_EQ(arranger.preset()->m_chord.m_bass.m_number, c.bass) << c.written;
        }
    }
    // Out of range after the move: the chord as written.
    auto high = chord("G");
    // 120 + 11 = 131 is above 127, the highest MIDI key, so the chord must not be moved.
    high.m_root.m_number = 120;
    arranger.preset()->m_transposition = 11;
    Instruction::SetChord(0, std::make_shared<Chord const>(high)).execute(&arranger);
    EXPECT_EQ(arranger.preset()->m_chord.m_root.m_number, 120);
    arranger.preset()->m_transposition = 0;
}

TEST(SongPlayback, TheEightBarScenarioAsASongAfterACountIn)
{
    testing_support::TempHome home;
    auto const styles = home.folder().getChildFile("styles");
    ASSERT_TRUE(styles.createDirectory().wasOk());
    // Points the styles directory at the temporary folder, so that the song's /Eight is looked up
    // there. It has to be in place before the song is parsed.
    Settings::AutoReinstate const directory(Settings::Id::styles_directory, styles.getFullPathName());
    EightBars eight;
    ArrangerRig rig(eight.builder);
    // Written where the song finds it, the running style is shared rather than loaded again.
    ASSERT_TRUE(rig.m_style->write(styles.getChildFile("Eight.mid")));

    testing_support::ManualMidiTime time { 1000.0 };
    LoopbackMidiPorts ports(time);
    auto const clicksPort = ports.addOutput("Clicks");
    MidiEngine midi(ports);
    // The port must be open before playback, since the clicks are counted from what it was sent.
    midi.openDevice(clicksPort);

    auto song = std::make_shared<Song>();
    // The number in brackets is a chord's length in beats. The segments last 4 + 8 + 8 + 4 + 8 =
    // 32 beats, which makes eight bars; the ending runs for two bars although its section is one
    // bar long, so the section repeats.
    ASSERT_TRUE(song->parse(R"(
song:
  count: 4
  style: [/Eight, Intro A]
  segments: [intro, mainA, mainB, fill, ending]
intro:
  chords: [C(4)]
mainA:
  style: [/Eight, Main A]
  chords: [C(2), F(5), G7(1)]
mainB:
  style: [/Eight, Main B]
  chords: [G7(2), Am(4), C/E(2)]
fill:
  style: [/Eight, Fill A]
  chords: [C/E(4)]
ending:
  style: [/Eight, Ending A]
  chords: [C/E(1), F(1), C(6)]
)"));
    // Compares pointers: an equal style loaded a second time would fail.
    ASSERT_EQ(song->m_pStyle, rig.m_style);
    rig.arranger().setInstructions(song);
    // From here on the arranger's own reference has to keep the song alive.
    song.reset();
    ASSERT_TRUE(rig.arranger().play());
    // Four counted beats, 32 beats of song and one more beat, in which the Stop has taken effect
    // and a stray note would show.
    renderUntil(rig, 4 * kSongPlaybackBeat + 8 * kSongBar + kSongPlaybackBeat);
    EXPECT_FALSE(rig.arranger().isPlaying()) << "the song's Stop ends playback";
    EXPECT_EQ(rig.arranger().m_spInstructions, nullptr);

    int clicks = 0;
    for (auto const& sent : ports.output(clicksPort)->sent())
        if (sent.message.isNoteOn() && sent.message.getChannel() == 10 && sent.message.getNoteNumber() == 33)
            ++clicks;
    EXPECT_EQ(clicks, 4);

    // Beat by beat: the section's key under the song's chord, four beats late.
    int const sectionAtBar[] = { 0, 1, 1, 2, 2, 3, 4, 4 };
    // One entry per beat, running on across segments. The seven C/E are two beats of mainB, four
    // of the fill and one of the ending.
    char const* const chordAtBeat[] = { "C",   "C",   "C",   "C",  "C",  "C",  "F",  "F",   "F",   "F",   "F",
                                        "G7",  "G7",  "G7",  "Am", "Am", "Am", "Am", "C/E", "C/E", "C/E", "C/E",
                                        "C/E", "C/E", "C/E", "F",  "C",  "C",  "C",  "C",   "C",   "C" };
    auto const events = rig.take();
    auto const ons = noteOns(events);
    ASSERT_EQ(ons.size(), 32u);
    for (size_t i = 0; i < ons.size(); ++i)
    {
        // The count-in delays each note by four beats: note 5 is due at tick 9 * 768 = 6912, in
        // bar 5 / 4 = 1, and so plays key 37 under C.
        auto const tick = (double) (i + 4) * kSongPlaybackBeat;
        EXPECT_NEAR((double) ons[i].sample, (double) sampleOf(tick), 1) << "beat " << i;
        EXPECT_EQ(ons[i].message.getNoteNumber(), keyUnder(36 + sectionAtBar[i / 4], chordAtBeat[i])) << "beat " << i;
    }
    EXPECT_TRUE(sounding(events).empty()) << "nothing sounds after the song";
}

// ---- Guards ----------------------------------------------------------------------

TEST(SongPlayback, AutoStyleReinstateReturnsToTheStyleAndSection)
{
    Playing p;
    StyleBuilder other;
    other.track("Pad");
    other.section("Main A", 100, 1);
    auto const otherStyle = other.build();
    // Has to come before the guard, which brings back what was selected when it was created.
    ASSERT_TRUE(p.arranger().setStyle(p.style, p.section(2)));
    {
        Arranger::AutoStyleReinstate guard;
        // The other style has sections of its own, so both the style and the section pointer
        // change and both must be restored.
        ASSERT_TRUE(p.arranger().setStyle(otherStyle, otherStyle->m_sections[0]));
        EXPECT_EQ(p.arranger().preset()->m_pStyle, otherStyle);
    }
    EXPECT_EQ(p.arranger().preset()->m_pStyle, p.style);
    EXPECT_EQ(p.arranger().preset()->m_pSection, p.section(2));
}

TEST(SongPlayback, AutoSectionReinstateFallsBackToANeighbour)
{
    struct Case
    {
        char const* what;
        int running; // index of the running section
        std::vector<int> renamed; // sections the guarded edit renames
        bool allEventsBase; // every section becomes an events base
        int expected; // where the arranger stands afterwards
    };
    // EvBase, Intro A, Main A, Main B.
    Case const cases[] = {
        { "the same name", 3, {}, false, 3 },
        { "the section before", 3, { 3 }, false, 2 },
        { "the first: the section after", 0, { 0 }, false, 1 },
        { "no neighbour: the first that is not the events base", 3, { 3, 2 }, false, 1 },
        { "all events base: the first", 3, { 0, 1, 2, 3 }, true, 0 },
    };
    for (auto const& c : cases)
    {
        StyleBuilder builder;
        builder.track("Bass");
        builder.section("EvBase", 99999, 1);
        builder.section("Intro A", 0, 1);
        builder.section("Main A", 100, 1);
        builder.section("Main B", 100, 1);
        ArrangerRig rig(builder);
        auto const style = rig.m_style;
        auto& arranger = rig.arranger();
        // The guard looks for the section that runs when it is created, so this comes first.
        ASSERT_TRUE(arranger.setStyle(style, style->m_sections[(size_t) c.running]));
        {
            Arranger::AutoSectionReinstate guard;
            // The guarded code moves elsewhere.
            arranger.setSection(style->m_sections[(size_t) (c.expected + 1) % style->m_sections.size()], 0);
            // Streaming into the name appends to it, so the name the guard remembers no longer
            // matches this section.
            for (auto index : c.renamed)
                style->m_sections[(size_t) index]->m_name << " (edited)";
            // With every section of this kind there is none left that is not an events base, and
            // the first one is taken.
            if (c.allEventsBase)
                for (auto* section : style->m_sections)
                    section->m_kind = 99999;
        }
        // The guarded code had moved to the section after the expected one, wrapping from 3 to 0,
        // so a guard that did nothing would fail every row.
        EXPECT_EQ(arranger.preset()->m_pSection, style->m_sections[(size_t) c.expected]) << c.what;
    }
}

// A song's style change on the clock thread: the incoming style was readied (strip
// inherited, joined to the audio graph) when the list was handed over, so the block that
// switches only swaps, allocating and freeing nothing; the listeners hear of the change
// on the message thread.
TEST(SongPlayback, AStyleChangeOnlySwapsAStyleReadiedBeforehand)
{
    Playing p;
    StyleBuilder otherBuilder;
    testing_support::addEightBars(otherBuilder);
    for (auto const* name : { "Drums", "Piano", "Strings" }) // more tracks than the running style
        otherBuilder.track(name);
    auto const other = otherBuilder.build();
    for (auto* track : p.style->m_tracks)
        track->setInstrument(nullptr, false); // the clock thread's own work alone is measured
    // Set before the handover and only on the running style, so finding 0.5 on the other style
    // proves that the strip was passed on.
    p.style->setGain(0.5f, false);
    struct Journal : Arranger::Listener
    {
        void onStyleChanged(std::shared_ptr<Style> style) override { styles.push_back(style.get()); }
        void onSectionChanged(Style::Section const* section) override { sections.push_back(section); }
        std::vector<Style const*> styles;
        std::vector<Style::Section const*> sections;
    } journal;
    p.arranger().addListener(&journal);

    std::vector<std::unique_ptr<Instruction const>> items;
    items.push_back(make<Instruction::SetStyle>(0u, p.style, p.section(1)));
    items.push_back(make<Instruction::SetStyle>(kSongBar, other, other->m_sections[2]));
    p.arranger().setInstructions(listOf(std::move(items)));
    // Checked before play, so no rendered block can have done this work.
    EXPECT_FLOAT_EQ(0.5f, other->getGain()) << "the strip is inherited when the list is handed over";

    ASSERT_TRUE(p.arranger().play());
    auto& engine = *p.arranger().m_pEngine;
    auto const perBlock = 512.0 * 2.0 * kSongPlaybackBeat / 48000.0; // ticks of a block at 120 bpm
    // A block is 512 * 2 * 768 / 48000 = 16.384 ticks. The loop stops with less than two blocks
    // left before tick 3072, which keeps the start of playback out of the measurement and the
    // switch inside it.
    while (engine.m_cursor.m_totalTicks + 2.0 * perBlock < kSongBar)
        engine.timerCallback();
    // Confirms that the switch is still to come; otherwise the measurement would miss it.
    ASSERT_EQ(p.style, p.rig.preset().m_pStyle);
    expectBarLineAllocatesNothing(engine);
    EXPECT_EQ(other, p.rig.preset().m_pStyle);
    EXPECT_EQ(other->m_sections[2], p.rig.preset().m_pSection);
    EXPECT_TRUE(journal.styles.empty()) << "no listener is called on the clock thread";

    // Delivers on this thread what the clock blocks left pending.
    p.arranger().applyClockRequests();
    // The list holds two SetStyle instructions, but just one change is reported, the one to the
    // other style.
    EXPECT_EQ(journal.styles, std::vector<Style const*> { other.get() });
    ASSERT_FALSE(journal.sections.empty());
    // Only the last report is compared, since several section changes may have been delivered.
    EXPECT_EQ(other->m_sections[2], journal.sections.back());
    // The journal is a local object and must be detached before it goes out of scope.
    p.arranger().removeListener(&journal);
    p.arranger().stop();
}

// A style switch on the clock thread changes both styles' bypass at once, but a view
// listening to a style (its notification copies the listener list and the view may
// allocate) hears of it on the message thread.
TEST(SongPlayback, AStyleSwitchLeavesTheBypassNotificationsToTheMessageThread)
{
    Playing p;
    StyleBuilder otherBuilder;
    testing_support::addEightBars(otherBuilder);
    auto const other = otherBuilder.build();
    for (auto* track : p.style->m_tracks)
        track->setInstrument(nullptr, false);
    struct View : AudioSource::Listener
    {
        void sourcePropertyChanged(AudioSource* source, void* property) override
        {
            // A property is identified by its address within the source, so this keeps bypass
            // changes and ignores the rest. The flag is read during the call, when it already has
            // its new value.
            if (property == source->addressOf(AudioSource::Property::bypass))
                seen.emplace_back(source, source->isByPassFlag());
        }
        void sourceDestructed(AudioSource*) override {}
        std::vector<std::pair<AudioSource const*, bool>> seen;
    } view;
    p.style->addListener(&view);
    other->addListener(&view);

    std::vector<std::unique_ptr<Instruction const>> items;
    items.push_back(make<Instruction::SetStyle>(0u, p.style, p.section(1)));
    items.push_back(make<Instruction::SetStyle>(kSongBar, other, other->m_sections[2]));
    p.arranger().setInstructions(listOf(std::move(items)));
    ASSERT_TRUE(p.arranger().play());
    auto& engine = *p.arranger().m_pEngine;
    auto const perBlock = 512.0 * 2.0 * kSongPlaybackBeat / 48000.0;
    while (engine.m_cursor.m_totalTicks + 2.0 * perBlock < kSongBar)
        engine.timerCallback();
    // Delivers the notifications left from the start of playback, so that after the clear below
    // only those of the switch can appear.
    p.arranger().applyClockRequests();
    ASSERT_FALSE(p.style->isByPassFlag());
    view.seen.clear();

    // Both bypass flags change within these blocks, and even so nothing may be allocated or freed.
    expectBarLineAllocatesNothing(engine);
    ASSERT_EQ(other, p.rig.preset().m_pStyle);
    EXPECT_TRUE(p.style->isByPassFlag()) << "the outgoing style is bypassed in the switch block";
    EXPECT_FALSE(other->isByPassFlag()) << "the incoming style plays in the switch block";
    EXPECT_TRUE(view.seen.empty()) << "no view is called on the clock thread";

    p.arranger().applyClockRequests();
    using Seen = std::vector<std::pair<AudioSource const*, bool>>;
    // The order in which the two styles report is not part of the test, so both lists are sorted
    // before they are compared.
    std::sort(view.seen.begin(), view.seen.end());
    Seen expected { { p.style.get(), true }, { other.get(), false } };
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, view.seen);
    view.seen.clear();
    // A second call must find nothing pending, because the first one used up the requests.
    p.arranger().applyClockRequests();
    EXPECT_TRUE(view.seen.empty()) << "each change is told once";

    p.arranger().stop();
    // The view is destroyed before both styles, so it has to be removed from them first.
    p.style->removeListener(&view);
    other->removeListener(&view);
}
