/*
 * Drives the MIDI function map of the arranger through its one entry, process(id, value), and
 * compares the effects with expected text. A recording page and a recording arranger listener
 * append to one shared journal, so a test sees the calls of both in the order they happened. The
 * fixture builds a real arranger over a small style, and take() empties the journal between steps,
 * which setup code has to do as well if it changes the arranger. Effects that the journal does not
 * carry, such as gains, mutes, chord states and bank loads, are read from their objects. Tests of
 * double presses replace the clock or shorten the time window and pump the message loop.
 */
#include "vantelo/arranger/control/MidiControllerFunctional.h"

#include "support/MessageLoop.h"
#include "support/arranger/ArrangerRig.h"
#include "support/arranger/BankFolders.h"
#include "support/arranger/StyleBuilder.h"
#include "vantelo/arranger/ArrangerGroups.h"
#include "vantelo/arranger/ArrangerPads.h"
#include "vantelo/arranger/Banks.h"
#include "vantelo/arranger/ChordSeeker.h"
#include "vantelo/arranger/control/MidiControllers.h"
#include "vantelo/settings/AutoReinstate.h"
#include "vantelo/settings/Options.h"
#include "vantelo/style/Track.h"

#include "../RecordingChordListener.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vantelo;

namespace
{
namespace midi_controller_process_test
{
using Functional = MidiController::Functional;
using Attributes = Functional::Attributes;
using Strings = std::vector<std::string>;

/** Every call the arranger page would get, as text, into a shared journal. */
class RecordingSelection : public Functional::ISelection
{
public:
    // The recorder is never handed to the function map. The page is reached through the static
    // ISelection::m_pInstance, which one test clears to play the case of no page.
    explicit RecordingSelection(Strings& journal) : m_journal(journal) {}

    void selectView(int view) override { add("view " + std::to_string(view)); }
    void encoderNavigation(int target, int steps) override
    {
        add("nav " + std::to_string(target) + " " + std::to_string(steps));
    }
    void selectFile(int item) override { add("file " + std::to_string(item)); }
    void selectPage(int page) override { add("page " + std::to_string(page)); }
    void selectMelodyTrack(int index) override { add("melody " + std::to_string(index)); }
    void selectStylePreset(int index) override { add("style preset " + std::to_string(index)); }
    // The syncro flag is written only when set, so a plain press reads "pad 2" and a synchronised
    // one "pad 2 syncro".
    void selectPad(int index, bool syncro) override { add("pad " + std::to_string(index) + (syncro ? " syncro" : "")); }
    void scrollLyrics(bool next) override { add(next ? "lyrics next" : "lyrics prev"); }

private:
    void add(std::string text) { m_journal.push_back(std::move(text)); }
    Strings& m_journal;
};

/** The arranger's notifications, as text, into the same journal. */
class ArrangerJournal : public Arranger::Listener
{
public:
    explicit ArrangerJournal(Strings& journal) : m_journal(journal) {}

    void onPlay() override { add("play"); }
    void onStop() override { add("stop"); }
    void onSyncroChanged(unsigned const& bits) override { add("syncro " + std::to_string(bits)); }
    // The section may be null, and that is written as "section none" instead of reading a name
    // through the pointer.
    void onSectionChanged(Style::Section const* s) override
    {
        add("section " + (s != nullptr ? s->m_name.toStdString() : std::string("none")));
    }
    void onTempoChanged(int const& bpm) override { add("tempo " + std::to_string(bpm)); }
    // Only the lowest bit of the option is written: 1 and 5 both read "tempo locked 1", while 4
    // reads "tempo locked 0".
    void onTempoLocked(int const& lock) override { add("tempo locked " + std::to_string(lock & 1)); }
    void onTranspositionChanged(int const& t) override { add("transposition " + std::to_string(t)); }
    void onPercussionOnlyChanged(bool const& on) override
    {
        add(std::string("percussion only ") + (on ? "on" : "off"));
    }
    void onChordsLockedChanged(bool const& on) override { add(std::string("chords locked ") + (on ? "on" : "off")); }
    void onManualBassChanged(bool const& on) override { add(std::string("manual bass ") + (on ? "on" : "off")); }
    void onSemiBarChanged(bool const& on) override { add(std::string("semi bar ") + (on ? "on" : "off")); }
    void onSplitNoteNumberChanged(int const& note) override { add("split " + std::to_string(note)); }
    void onOctaveChanged(int const& octave) override { add("octave " + std::to_string(octave)); }
    void onMidiPanic() override { add("panic"); }

private:
    void add(std::string text) { m_journal.push_back(std::move(text)); }
    Strings& m_journal;
};

/*  The real arranger offline over a style with every section kind (sorted: Intro A,
    Main A, Main B, Fill A leading to Main B, Ending A, Events) and the tracks Bass,
    Var (nested in Bass) and Chords; the controllers' sorted sections; one function map
    without controller; the page and the arranger write into one journal.
*/
class FunctionFixture : public ::testing::Test
{
protected:
    // The order matters. The rig needs the finished builder, the successor can be set only once
    // the style exists, and the controllers must have their sorted sections before a section
    // button is pressed. The journal is attached last, so notifications raised during the setup do
    // not end up in a test's expectations.
    FunctionFixture()
    {
        m_builder.section("Intro A", 0, 1);
        m_builder.section("Main A", 100, 1);
        m_builder.section("Main B", 100, 1);
        m_builder.section("Fill A", 200, 1);
        m_builder.section("Ending A", 300, 1);
        m_builder.section("Events", 99999, 1);
        auto& bass = m_builder.track("Bass");
        m_builder.track("Var", CTA::RTR_PITCH_SHIFT, &bass);
        m_builder.track("Chords");
        m_rig = std::make_unique<testing_support::ArrangerRig>(m_builder);
        // This link is what the auto fill tests rely on: from another section, a single press of
        // Main B can go through Fill A first.
        m_rig->m_style->section("Fill A")->m_pSuccessor = m_rig->m_style->section("Main B");
        m_controllers = std::make_unique<MidiControllers>();
        m_controllers->onStyleChanged(m_rig->m_style);
        m_controllers->flushStyleChange();
        makeMap();
        arranger().addListener(&m_arrangerJournal);
    }

    // The listener is a member declared after the rig and so is destroyed before it; it must leave
    // the arranger while both still exist. The map goes before the controllers, the reverse of the
    // order in which they were made.
    ~FunctionFixture() override
    {
        arranger().removeListener(&m_arrangerJournal);
        m_map.reset();
        m_controllers.reset();
    }

    /** A new map, so that its detectors read the options as they are now. */
    void makeMap() { m_map = std::make_unique<Functional>(nullptr); }

    // A press and a release are the same call and differ only in the value. For a fader id,
    // release() therefore means moving it to 0, which is a real position and not a release.
    void press(int id, int value = 127) { m_map->process(id, value); }
    void release(int id) { m_map->process(id, 0); }

    // A moved-from vector has no guaranteed content, so it is cleared explicitly before the next
    // step writes into it.
    Strings take()
    {
        auto out = std::move(m_journal);
        m_journal.clear();
        return out;
    }

    Arranger& arranger() { return m_rig->arranger(); }
    IArranger::Preset& preset() { return m_rig->preset(); }
    // Returns null when no track has the name; a test that relies on a track should assert it
    // first.
    Track* track(char const* name) const
    {
        for (auto* t : m_rig->m_style->m_tracks)
            if (t->getName() == name)
                return t;
        return nullptr;
    }

    // The three options are 0 before the constructor body makes the first map, so by default
    // presses act without waiting for a second one. A test that wants other section detectors sets
    // its own value and then calls makeMap() again.
    Settings::AutoReinstate m_autoFill { Settings::Id::section_auto_fill, 0 };
    Settings::AutoReinstate m_padsDoubleClick { Settings::Id::pads_double_click, 0 };
    Settings::AutoReinstate m_tempoLock { Settings::Id::tempo_lock, 0 };
    testing_support::StyleBuilder m_builder;
    std::unique_ptr<testing_support::ArrangerRig> m_rig;
    std::unique_ptr<MidiControllers> m_controllers;
    std::unique_ptr<Functional> m_map;
    // Declared before the two recorders, which hold references to it, so that it is destroyed
    // after them.
    Strings m_journal;
    RecordingSelection m_selection { m_journal };
    ArrangerJournal m_arrangerJournal { m_journal };
};

TEST_F(FunctionFixture, EachFunctionCallsItsTarget)
{
    // Only the third navigation id becomes an encoder. The first keeps its default attributes,
    // which is why the same value 70 moves nothing there.
    m_map->editAttributes(Functional::encoder_nav_base + 3, [](Attributes& a) { a.flags = Attributes::FLAG_ENCODER; });
    struct Case
    {
        int id;
        int value;
        Strings expected;
    };
    // The cases run in order on one arranger and build on each other, so moving or removing one
    // can change the expectations of later ones. For example, toggle_play first stops because play
    // came before it, and octave down gives 0 because octave up had given 1. Ids count from 1
    // above their base and the calls count from 0: view_set_base + 16 gives "view 15". An encoder
    // value is an offset from 64, so 70 is 6 steps. The tempo fader spans 40 to 240: 64 gives 40 +
    // 64 * 200 / 127 = 140.8, rounded to 141.
    Case const cases[] = {
        { Functional::play, 0, {} },
        { Functional::play, 127, { "play" } },
        { Functional::toggle_play, 127, { "stop" } },
        { Functional::toggle_play, 1, { "play" } },
        { Functional::stop, 127, { "stop" } },
        { Functional::syncro_play, 127, { "syncro 1" } },
        { Functional::syncro_stop, 127, { "syncro 3" } },
        { Functional::syncro_play, 0, {} },
        { Functional::percussion_only, 127, { "percussion only on" } },
        { Functional::percussion_only, 0, {} },
        { Functional::chords_locked, 127, { "chords locked off" } },
        { Functional::chords_bass, 64, { "manual bass on" } },
        { Functional::semi_bar, 127, { "semi bar on" } },
        { Functional::semi_bar, 0, {} },
        { Functional::keyboard_split, 40, { "split 40" } },
        { Functional::keyboard_split, 0, { "split 0" } },
        { Functional::keyboard_octave_up, 127, { "octave 1" } },
        { Functional::keyboard_octave_down, 127, { "octave 0" } },
        { Functional::keyboard_octave_down, 0, {} },
        { Functional::midi_panic, 127, { "panic" } },
        { Functional::tempo_lock, 127, { "tempo locked 1" } },
        { Functional::view_set_base + 1, 127, { "view 0" } },
        { Functional::view_set_base + 16, 127, { "view 15" } },
        { Functional::view_set_base + 1, 0, {} },
        { Functional::encoder_nav_base + 1, 70, {} }, // not an encoder
        { Functional::encoder_nav_base + 3, 70, { "nav 2 6" } },
        { Functional::encoder_nav_base + 3, 64, {} },
        { Functional::tree_file_set_base + 1, 127, { "file 0" } },
        { Functional::tree_file_set_base + 16, 127, { "file 15" } },
        { Functional::tree_file_back, 127, { "file -1" } },
        { Functional::tree_page_set_base + 1, 127, { "page 0" } },
        { Functional::tree_page_prev, 127, { "page -1" } },
        { Functional::tree_page_next, 127, { "page -2" } },
        { Functional::tree_page_prev_1, 127, { "page -5" } },
        { Functional::tree_page_next_1, 127, { "page -6" } },
        { Functional::lyrics_next, 127, { "lyrics next" } },
        { Functional::lyrics_prev, 127, { "lyrics prev" } },
        { Functional::melody_track_select_base + 4, 127, { "melody 3" } },
        { Functional::style_preset_base + 2, 127, { "style preset 1" } },
        { Functional::pad_base + 3, 127, { "pad 2" } },
        { Functional::pad_base + 3, 0, {} },
        { Functional::pad_syncro_base + 4, 127, { "pad 3 syncro" } },
        { Functional::style_section_base + 3, 127, { "section Main B" } },
        { Functional::style_section_intro_base + 1, 127, { "section Intro A" } },
        { Functional::style_section_intro_base + 2, 127, {} }, // one intro only
        { Functional::style_section_default_base + 2, 127, { "section Main B" } },
        { Functional::style_section_default_base + 3, 127, {} },
        { Functional::style_section_bridge_base + 1, 127, { "section Fill A" } },
        { Functional::style_section_ending_base + 1, 127, { "section Ending A" } },
        { Functional::style_section_base + 7, 127, {} }, // six sections
        { Functional::tempo, 64, { "tempo 141" } },
        { Functional::tempo, 0, { "tempo 40" } },
        { Functional::transposition, 127, { "transposition 48" } },
        { Functional::transposition, 0, { "transposition -48" } },
        // The modifiers are the controller's own; unnamed and unknown ids do nothing.
        { Functional::modifier_1, 127, {} },
        { 4, 127, {} },
        { Functional::FUNCTIONS_COUNT, 127, {} },
        { -1, 127, {} },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(Functional::funcToString(c.id).toStdString() + " " + std::to_string(c.id) + " = "
                     + std::to_string(c.value));
        press(c.id, c.value);
        // The journal is emptied after each case, so an unexpected extra call fails in the case
        // that caused it and not in the next one.
        EXPECT_EQ(take(), c.expected);
    }
}

TEST_F(FunctionFixture, MissingTargetsDoNothing)
{
    // No page, no chord seeker, no banks.
    Functional::ISelection::m_pInstance = nullptr;
    // The casts give all elements the type int. Without them the list would mix plain enumerators
    // with sums that are already int, and its type could not be deduced.
    for (int id :
         { (int) Functional::view_set_base + 1, (int) Functional::tree_page_prev, (int) Functional::pad_base + 1,
           (int) Functional::chords_seek_mode, (int) Functional::chords_seek_locked, (int) Functional::memory_next,
           (int) Functional::bank_memory_base + 1, (int) Functional::encoder_nav_sel })
    {
        press(id);
        release(id);
    }
    EXPECT_TRUE(take().empty());
    // Tracks the style does not have.
    press(Functional::style_track_volume_base + 3);
    // The style has three tracks, two of them not nested, so the third volume and the fourth mute
    // are the first ids past the end of their lists.
    press(Functional::style_track_mute_base + 4);
    press(Functional::style_track_volume_base + 16);
    EXPECT_TRUE(take().empty());
}

TEST_F(FunctionFixture, VolumesAndMutesFindTheirSources)
{
    auto* bass = track("Bass");
    auto* var = track("Var");
    auto* chords = track("Chords");
    ASSERT_NE(chords, nullptr);
    // The top of a volume fader is 10 to the power 0.6, a gain of about 3.98 or +12 dB.
    auto const full = std::pow(10.0f, 0.6f);

    // Volumes count the tracks that are not nested; mutes count every track.
    press(Functional::style_track_volume_base + 2, 127);
    // Volume 2 is Chords although it is the third track, because Var is nested in Bass and is
    // skipped. Mute 2 below is Var, the second track of the full list.
    EXPECT_NEAR(chords->getGain(), full, 1e-3f);
    EXPECT_EQ(var->getGain(), 1.0f);
    press(Functional::style_track_mute_base + 2);
    EXPECT_TRUE(var->isMuted());
    EXPECT_FALSE(chords->isMuted());
    press(Functional::style_track_mute_base + 2);
    EXPECT_FALSE(var->isMuted());
    release(Functional::style_track_volume_base + 1); // a fader at 0 is silence
    EXPECT_EQ(bass->getGain(), 0.0f);

    auto& p = preset();
    struct Case
    {
        int id;
        AudioSource* source;
    };
    // Each id is paired with the source it must reach. The sources count from 0, so track volume 2
    // belongs to track(1).
    Case const volumes[] = {
        { Functional::style_master_volume, p.m_pStyle.get() },
        { Functional::melody_master_volume, p.m_pMelody.get() },
        { Functional::melody_track_volume_base + 2, p.m_pMelody->track(1) },
        { Functional::physical_master_volume, p.m_pPhysical.get() },
        { Functional::physical_track_volume_base + 4, p.m_pPhysical->track(3) },
        { Functional::pads_master_volume, p.m_pPads.get() },
        { Functional::pads_track_volume_base + 1, p.m_pPads->pad(0) },
        { Functional::mixer_master_volume, &m_rig->m_audio },
    };
    for (auto const& c : volumes)
    {
        SCOPED_TRACE(Functional::funcToString(c.id).toStdString());
        ASSERT_NE(c.source, nullptr);
        press(c.id, 127);
        EXPECT_NEAR(c.source->getGain(), full, 1e-3f);
        press(c.id, 0);
        EXPECT_EQ(c.source->getGain(), 0.0f);
    }
    Case const mutes[] = {
        { Functional::melody_track_mute_base + 1, p.m_pMelody->track(0) },
        { Functional::physical_track_mute_base + 2, p.m_pPhysical->track(1) },
        { Functional::pads_track_mute_base + 3, p.m_pPads->pad(2) },
    };
    // Two presses per source leave it unmuted again, and the release between them shows that the
    // toggle follows presses only.
    for (auto const& c : mutes)
    {
        SCOPED_TRACE(Functional::funcToString(c.id).toStdString());
        press(c.id);
        EXPECT_TRUE(c.source->isMuted());
        release(c.id);
        EXPECT_TRUE(c.source->isMuted()) << "a release does nothing";
        press(c.id);
        EXPECT_FALSE(c.source->isMuted());
    }

    // Each press moves the track by 12 semitones: two up give 24, one down gives 12.
    auto* melody = p.m_pMelody->track(2);
    press(Functional::melody_track_octave_up_base + 3);
    press(Functional::melody_track_octave_up_base + 3);
    EXPECT_EQ(melody->m_midiOutputTransposition, 24);
    press(Functional::melody_track_octave_down_base + 3);
    EXPECT_EQ(melody->m_midiOutputTransposition, 12);
}

TEST_F(FunctionFixture, FadersReachEveryValueOfTheirRange)
{
    // Swept down from the top, the transposition passes 0 and reaches the bottom.
    for (int value = 127; value >= 0; --value)
        press(Functional::transposition, value);
    // The transposition range has 96 steps for the 127 of the fader, so neighbouring values differ
    // by less than one semitone and the sweep can stop on each of them. The two ends map exactly
    // to -48 and 48.
    EXPECT_EQ(preset().m_transposition, -48);
    for (int value = 0; value <= 127; ++value)
        press(Functional::transposition, value);
    EXPECT_EQ(preset().m_transposition, 48);

    // A tempo encoder stops at the end of its range.
    m_map->editAttributes(Functional::tempo, [](Attributes& a) { a.flags = Attributes::FLAG_ENCODER; });
    // One below the top, so that the 5 steps of value 69 would lead to 244 and must be cut to 240.
    // Value 63 is one step back and must work at once from the limit, giving 239.
    arranger().setTempo(239, false);
    press(Functional::tempo, 69);
    EXPECT_EQ(preset().m_tempo, 240);
    press(Functional::tempo, 63);
    EXPECT_EQ(preset().m_tempo, 239);
}

TEST_F(FunctionFixture, SeekerAndBankFunctions)
{
    // The listener outlives the seeker, whose thread may still be reporting when the
    // listener is removed (the seeker's contract).
    vantelo::testing::RecordingChordListener chords;
    ChordSeeker seeker;
    seeker.addListener(&chords);

    // The lock follows the value, with 64 as the lowest one that locks, so 64 and 63 test both
    // sides of the border.
    press(Functional::chords_seek_locked, 64); // locks
    seeker.addKey(60);
    press(Functional::chords_seek_locked, 63); // unlocks: the held keys are reported
    seeker.addKey(64);
    press(Functional::chords_seek_locked);
    release(Functional::chords_seek_locked);
    // The states are numbers of held keys. Key 60 is added while locked and is reported only by
    // the unlock, as 1; key 64 is reported directly, as 2; the last lock and release report the
    // same two keys again.
    EXPECT_EQ(chords.states(), (std::vector<size_t> { 1, 2, 2 }));

    seeker.setMode(1);
    // Only bit 5 is set, so mode 5 is the one alternative that the press can move to from mode 1.
    seeker.setAlternativeModes(juce::BigInteger(1 << 5));
    press(Functional::chords_seek_mode);
    // The mode need not have changed when press() returns, so the test pumps messages for up to a
    // second.
    testing_support::pumpUntil([&] { return seeker.mode() == 5; }, 1000);
    EXPECT_EQ(seeker.mode(), 5);
    seeker.removeListener(&chords);

    testing_support::BankFolders folders;
    testing_support::RecordingMemorySet loads;
    auto file = folders.bank("Live", { { 0, "Rock" }, { 5, "Jazz" }, { 9, "Blues" } });
    // The option names the bank file before Banks is constructed, and the test passes the file in
    // no other way.
    Settings::AutoReinstate stored(Settings::Id::bank_active_file, file.getFullPathName());
    Banks banks;
    press(Functional::bank_memory_base + 3); // empty slot
    EXPECT_TRUE(loads.m_loads.empty());
    // Id 6 is slot 5, Jazz. Next goes over the empty slots 6 to 8 to Blues in slot 9, and previous
    // goes back over them to Jazz. The press with value 0 loads nothing, although slot 0 holds
    // Rock.
    press(Functional::bank_memory_base + 6);
    press(Functional::memory_next);
    press(Functional::memory_prev);
    press(Functional::bank_memory_base + 1, 0);
    EXPECT_EQ(loads.m_loads, (Strings { "0:Jazz.mid:0", "0:Blues.mid:0", "0:Jazz.mid:0" }));
}

// --------------------------------------------------------------------------------------
// Presses

TEST_F(FunctionFixture, StepButtonsStepAndTogetherReset)
{
    arranger().setTempo(100, false);
    arranger().setTransposition(5);
    // Drops the notifications of the two setters above, so that the journal starts with the first
    // button.
    take();

    // From 100, up gives 101. Down while up is held does not step back to 100 but goes to the
    // style's 120. After both releases, down is a plain step again and gives 119.
    press(Functional::tempo_up);
    press(Functional::tempo_down); // the other button of the pair is held: the style's tempo
    release(Functional::tempo_up);
    release(Functional::tempo_down);
    press(Functional::tempo_down);
    release(Functional::tempo_down);
    EXPECT_EQ(take(), (Strings { "tempo 101", "tempo 120", "tempo 119" }));

    // The same for the transposition, starting at 5 and with the buttons released in the other
    // order: 6, then the reset to 0, then -1. The last press is left held and is released below
    // before the next part.
    press(Functional::transposition_up);
    press(Functional::transposition_down);
    release(Functional::transposition_down);
    release(Functional::transposition_up);
    press(Functional::transposition_down);
    EXPECT_EQ(take(), (Strings { "transposition 6", "transposition 0", "transposition -1" }));

    // A program change sends no release: its second message resets.
    release(Functional::transposition_down);
    arranger().setTempo(100, false);
    take();
    press(Functional::tempo_up);
    press(Functional::tempo_up);
    EXPECT_EQ(take(), (Strings { "tempo 101", "tempo 120" }));
}

TEST_F(FunctionFixture, NavigationButtonsActOnRelease)
{
    // A press alone must stay silent, since the other button may still follow and turn the two
    // into a different call. Acting on the press would send the single call before the pair is
    // known.
    press(Functional::encoder_nav_sel);
    EXPECT_TRUE(take().empty());
    release(Functional::encoder_nav_sel);
    press(Functional::encoder_nav_back);
    release(Functional::encoder_nav_back);
    EXPECT_EQ(take(), (Strings { "nav -1 0", "file -1" }));

    // Both together: one call, and the releases do nothing.
    press(Functional::encoder_nav_sel);
    press(Functional::encoder_nav_back);
    release(Functional::encoder_nav_back);
    release(Functional::encoder_nav_sel);
    EXPECT_EQ(take(), (Strings { "nav -2 0" }));
}

TEST_F(FunctionFixture, HeldSwitchesFollowTheirButton)
{
    // In hold mode the value sets the state instead of toggling it, so the second release finds
    // the switch already off and reports nothing.
    m_map->editAttributes(Functional::semi_bar, [](Attributes& a) { a.flags = Attributes::FLAG_HOLD; });
    press(Functional::semi_bar);
    release(Functional::semi_bar);
    release(Functional::semi_bar);
    EXPECT_EQ(take(), (Strings { "semi bar on", "semi bar off" }));

    m_map->editAttributes(Functional::tempo_lock, [](Attributes& a) { a.flags = Attributes::FLAG_HOLD; });
    press(Functional::tempo_lock);
    release(Functional::tempo_lock);
    EXPECT_EQ(take(), (Strings { "tempo locked 1", "tempo locked 0" }));

    // Without hold mode a press toggles option 60's lock bit and a release does nothing.
    m_map->editAttributes(Functional::tempo_lock, [](Attributes& a) { a.flags = 0; });
    // 5 has the lowest bit set, so the option starts locked and the toggle must unlock, the
    // opposite of a press that starts from 0.
    Settings::AutoReinstate locked(Settings::Id::tempo_lock, 5);
    press(Functional::tempo_lock);
    release(Functional::tempo_lock);
    EXPECT_EQ(take(), (Strings { "tempo locked 0" }));
}

/** Sets the double-click window for the length of a scope. */
class TimeFrame
{
public:
    // The window is one static value shared by all detectors, so the old one is read before the
    // body overwrites it and is put back at the end of the scope. Otherwise later tests would run
    // with the short window.
    explicit TimeFrame(int ms) : m_saved(kormi::IDoubleClick::TIME_FRAME.load())
    {
        kormi::IDoubleClick::TIME_FRAME = ms;
    }
    ~TimeFrame() { kormi::IDoubleClick::TIME_FRAME = m_saved; }

private:
    int m_saved;
};

TEST_F(FunctionFixture, SectionButtonsTellDoubleFromSinglePresses)
{
    // Option 63 bit 1 only: the detectors answer at once; a fill leads to Main B, so a
    // single press (auto fill) asks for Fill A and a double press (hold) for Main B.
    Settings::AutoReinstate autoFill(Settings::Id::section_auto_fill, 1);
    // The first map was made with the option at 0, so a new one is needed for its detectors to see
    // the value 1.
    makeMap();
    double now = 0.0;
    // Both detectors read the variable now by reference, so assigning it moves the time for both
    // buttons without any real waiting.
    for (int id : { Functional::style_section_default_base + 2, Functional::style_section_intro_base + 1 })
        m_map->doubleClick(id)->setClock([&now] { return now; });
    auto const mainB = Functional::style_section_default_base + 2;
    auto const intro = Functional::style_section_intro_base + 1;

    // Main B at 0 ms is a single press and asks for Fill A; at 50 ms it is a double press and goes
    // to Main B. The intro pressed at 50 ms has its own detector, so the presses of Main B do not
    // make it a double. At 300 ms the pair is over and Main B counts as a first press again.
    press(mainB);
    now = 50.0;
    press(mainB);
    press(intro);
    now = 300.0;
    press(mainB);
    now = 550.0;
    press(intro);
    now = 600.0;
    press(mainB); // 300 ms after the last press: a first press again
    EXPECT_EQ(take(), (Strings { "section Fill A", "section Main B", "section Intro A", "section Fill A",
                                 "section Intro A", "section Fill A" }));
}

TEST_F(FunctionFixture, MainSectionsWaitForASecondPressWithOption63Bit2)
{
    // A short window keeps the real waiting brief, as this test uses the running clock and the
    // message loop.
    TimeFrame frame(40);
    Settings::AutoReinstate autoFill(Settings::Id::section_auto_fill, 2);
    makeMap();
    auto const mainB = Functional::style_section_default_base + 2;

    press(mainB);
    EXPECT_TRUE(take().empty()) << "a lone press waits for the window";
    // The delayed answer arrives through the message loop, so the test has to pump it; a plain
    // sleep would not deliver it.
    ASSERT_TRUE(testing_support::pumpUntil([this] { return !m_journal.empty(); }, 1000));
    EXPECT_EQ(take(), (Strings { "section Fill A" }));

    press(mainB);
    press(mainB);
    EXPECT_EQ(take(), (Strings { "section Main B" })) << "the second press decides at once";
    // Three times the window, enough to show that the answer still pending from the first press
    // was dropped and does not follow the double press.
    testing_support::pumpMessages(120);
    EXPECT_TRUE(take().empty());

    // The current section's button acts at once; intros never wait.
    press(mainB);
    press(Functional::style_section_intro_base + 1);
    EXPECT_EQ(take(), (Strings { "section Fill A", "section Intro A" }));
}

TEST_F(FunctionFixture, PadsWaitForASecondPressOnlyWhileStopped)
{
    TimeFrame frame(40);
    // The map is not made again here: the pad option takes effect on the existing map, both when
    // it is switched on and when it is switched off further down.
    Settings::AutoReinstate doubleClick(Settings::Id::pads_double_click, 1);
    auto const pad = Functional::pad_base + 2;

    press(pad);
    EXPECT_TRUE(take().empty());
    ASSERT_TRUE(testing_support::pumpUntil([this] { return !m_journal.empty(); }, 1000));
    EXPECT_EQ(take(), (Strings { "pad 1" }));

    press(pad);
    press(pad);
    EXPECT_EQ(take(), (Strings { "pad 1 syncro" }));
    testing_support::pumpMessages(120);
    EXPECT_TRUE(take().empty());

    // While the arranger plays, the pad must start without the delay of the window, even though
    // the option is still on.
    ASSERT_TRUE(arranger().play());
    take();
    press(pad);
    EXPECT_EQ(take(), (Strings { "pad 1" }));

    Settings::AutoReinstate off(Settings::Id::pads_double_click, 0);
    // Stopped again, so that the immediate answer can come only from the option being off and not
    // from playing.
    arranger().stop();
    take();
    press(pad);
    EXPECT_EQ(take(), (Strings { "pad 1" }));
}

TEST_F(FunctionFixture, SectionButtonsStepThroughTheSortedSections)
{
    // Ending A is the last section before Events. Next skips Events and wraps to Intro A, previous
    // wraps back to Ending A in the same way, and one more previous gives Fill A. The final call
    // has value 0 and does nothing.
    arranger().setSection(m_rig->m_style->section("Ending A"), 0);
    take();
    press(Functional::style_section_next); // past the events base to the first
    press(Functional::style_section_prev);
    press(Functional::style_section_prev);
    press(Functional::style_section_next, 0);
    EXPECT_EQ(take(), (Strings { "section Intro A", "section Ending A", "section Fill A" }));

    // With one section there is nowhere to go.
    testing_support::StyleBuilder single;
    single.section("Only", 100, 1);
    auto style = single.build();
    // Only the controllers receive the style with one section; the arranger keeps the style of the
    // fixture.
    m_controllers->onStyleChanged(style);
    m_controllers->flushStyleChange();
    press(Functional::style_section_next);
    EXPECT_TRUE(take().empty());
}

TEST(MidiControllerProcess, WithoutAnArrangerThePageStillGetsItsCalls)
{
    Strings journal;
    RecordingSelection selection(journal);
    // With this option on, a pad waits for a second press while the arranger is stopped. Without
    // an arranger it does not wait, and "pad 0" is in the journal as soon as process() returns.
    // The tempo, play and section ids have no target and leave no trace.
    Settings::AutoReinstate doubleClick(Settings::Id::pads_double_click, 1);
    Functional map(nullptr);
    for (int id : { (int) Functional::pad_base + 1, (int) Functional::view_set_base + 2, (int) Functional::tempo_up,
                    (int) Functional::play, (int) Functional::style_section_base + 1 })
        map.process(id, 127);
    EXPECT_EQ(journal, (Strings { "pad 0", "view 1" }));
}
} // namespace midi_controller_process_test
} // namespace
