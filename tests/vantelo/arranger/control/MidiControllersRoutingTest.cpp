#include "vantelo/arranger/control/MidiControllers.h"

#include "support/arranger/ArrangerRig.h"
#include "support/arranger/StyleBuilder.h"
#include "support/audio/TestInstrument.h"
#include "support/midi/ManualMidiTime.h"
#include "support/midi/MidiSpies.h"
#include "vantelo/arranger/ArrangerGroups.h"
#include "vantelo/arranger/ChordSeeker.h"
#include "vantelo/midi/LoopbackMidiPorts.h"
#include "vantelo/arranger/control/MidiControllerFunctional.h"
#include "vantelo/arranger/control/MidiControllerOutput.h"
#include "vantelo/midi/MidiEngine.h"
#include "vantelo/settings/AutoReinstate.h"
#include "vantelo/settings/Options.h"
#include "vantelo/ui/arranger/MelodyRangesWindow.h"

#include "../RecordingChordListener.h"

#include <gtest/gtest.h>

#include <map>
#include <atomic>
#include <mutex>
#include <thread>

namespace
{
using namespace vantelo;
namespace Id = Settings::Id;
using Functional = MidiController::Functional;

/** "name: on 60/100", "name: off 60", "name: cc 74/10" ... for every message a source was sent. */
class RoutingJournal : public AudioSource::Listener
{
public:
    void watch(AudioSource* source, std::string name)
    {
        m_names[source] = std::move(name);
        source->addListener(this);
    }
    void sourcePropertyChanged(AudioSource*, void*) override {}
    void sourceDestructed(AudioSource* source) override { m_names.erase(source); }
    void sourceMidiEvent(AudioSource* source, juce::MidiMessage const& m) override
    {
        std::string text;
        if (m.isNoteOn())
            text = "on " + std::to_string(m.getNoteNumber()) + "/" + std::to_string(m.getVelocity());
        else if (m.isNoteOff())
            text = "off " + std::to_string(m.getNoteNumber());
        else if (m.isController())
            text = "cc " + std::to_string(m.getControllerNumber()) + "/" + std::to_string(m.getControllerValue());
        else
            text = "other";
        std::lock_guard<std::mutex> lock(m_lock);
        m_lines.push_back(m_names[source] + ": " + text);
    }
    /** Everything since the last take, joined by " | ". */
    std::string take()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        std::string s;
        for (auto const& line : m_lines)
            s += (s.empty() ? "" : " | ") + line;
        m_lines.clear();
        return s;
    }

private:
    std::mutex m_lock;
    std::map<AudioSource*, std::string> m_names;
    std::vector<std::string> m_lines;
};

/** Counts the map's calls instead of running them. */
class CountingMap : public Functional
{
public:
    using Functional::Functional;
    void process(int, int) override { ++m_calls; }
    int m_calls = 0;
};

/*  The real arranger offline with the chord seeker, loopback inputs "Keys" (main),
    "Chords" (role 4, opened on request) and "Keep" (role 5), and the controllers.
    Test instruments play "Left" (L) and "Right 1" (R1) and a bass track (B); the
    other melody tracks have none, so they take part but never show in the journal.
*/
class ControllerRouting : public ::testing::Test
{
protected:
    /** Opens the inputs (with "Chords" on request), builds the arranger and seeker, and the
        controllers over the map; with outputs, a MIDI engine with outputs "Keys" and "Lights" first. */
    void start(bool chordsInput = false, juce::String const& map = {}, bool outputs = false)
    {
        option(Id::transposition_to_output, 0);
        option(Id::octave_to_melody_only, 0);
        option(Id::arranger_off_consider_left, 0);
        option(Id::chord_seek_midi_channel, 0);
        option(Id::arranger_mbass_octave, 1);
        option(Id::chord_seek_note_on_delay, 100000);
        option(Id::chord_seek_note_off_delay, 100000);
        option(Id::midi_controls_map, map);
        if (outputs)
        {
            m_ports.addOutput("Keys");
            m_ports.addOutput("Lights");
            m_engine = std::make_unique<MidiEngine>(m_ports);
            m_engine->openDevice("Keys");
            m_engine->openDevice("Lights");
        }

        for (auto const* name : { "Keys", "Chords", "Keep" })
            m_ports.addInput(name);
        m_devices.m_devicesInfo = { { "Keys", "Keys", MidiInputDevices::ROLE_MAIN, true },
                                    { "Chords", "Chords", MidiInputDevices::ROLE_CHORDS, chordsInput },
                                    { "Keep", "Keep", MidiInputDevices::ROLE_KEEP_KEYS, true } };
        m_devices.openAll();

        m_builder.section("Main A", 100, 1);
        m_builder.track("Bass");
        m_seeker = std::make_unique<ChordSeeker>();
        m_seeker->setMode(1); // Fingered
        m_rig = std::make_unique<testing_support::ArrangerRig>(m_builder);
        m_seeker->addListener(&m_chords);

        auto& preset = m_rig->preset();
        preset.m_splitNote = 54;
        for (int i : { 0, 1 })
        {
            m_instruments.push_back(testing_support::makeTestInstrument());
            melody(i).setInstrument(m_instruments.back().instrument, false);
            m_journal.watch(&melody(i), i == 0 ? "L" : "R1");
        }
        m_bass = m_rig->m_style->m_tracks.front();
        m_journal.watch(m_bass, "B");

        m_controllers = std::make_unique<MidiControllers>();
    }

    void TearDown() override
    {
        m_controllers.reset();
        m_engine.reset();
        if (m_seeker != nullptr)
            m_seeker->removeListener(&m_chords);
        m_rig.reset();
        m_seeker.reset();
        m_devices.closeAll();
        while (!m_options.empty())
            m_options.pop_back();
    }

    void option(unsigned id, juce::var const& value)
    {
        m_options.push_back(std::make_unique<Settings::AutoReinstate>(id, value));
    }

    Track& melody(int i) { return *m_rig->preset().m_pMelody->track(i); }

    void feed(char const* input, juce::MidiMessage const& message) { m_ports.feed(input, message); }
    void keys(juce::MidiMessage const& message) { feed("Keys", message); }
    /** A thread playing keys 40 to 79 on "Keys", one at a time, until done (200 keys at least). */
    std::thread playKeysUntil(std::atomic<bool> const& done)
    {
        return std::thread([this, &done] {
            for (int i = 0; !done.load() || i < 200; ++i)
            {
                keys(on(40 + i % 40));
                keys(off(40 + i % 40));
            }
        });
    }

    static juce::MidiMessage on(int key, int velocity = 100, int channel = 1)
    {
        return juce::MidiMessage::noteOn(channel, key, (juce::uint8) velocity);
    }
    static juce::MidiMessage off(int key, int channel = 1)
    {
        return juce::MidiMessage::noteOff(channel, key, (juce::uint8) 0);
    }
    static juce::MidiMessage cc(int number, int value) { return juce::MidiMessage::controllerEvent(1, number, value); }

    RoutingJournal m_journal; // outlives every track it watches
    std::vector<std::unique_ptr<Settings::AutoReinstate>> m_options;
    testing_support::ManualMidiTime m_time;
    LoopbackMidiPorts m_ports { m_time };
    MidiInputDevices m_devices { m_ports };
    testing_support::StyleBuilder m_builder;
    std::unique_ptr<ChordSeeker> m_seeker;
    std::unique_ptr<testing_support::ArrangerRig> m_rig;
    std::vector<testing_support::TestInstrument> m_instruments;
    Track* m_bass = nullptr;
    vantelo::testing::RecordingChordListener m_chords;
    std::unique_ptr<MidiEngine> m_engine;
    std::unique_ptr<MidiControllers> m_controllers;
};
} // namespace

TEST_F(ControllerRouting, SplitAndZonesPerSeekerMode)
{
    start();
    struct Case
    {
        int mode;
        bool percussionOnly;
        bool considerLeft;
        size_t seekerKeys;
        char const* tracks;
    };
    Case const cases[] = {
        { 1, false, false, 1, "L: on 48/100 | R1: on 72/100" }, // Fingered: the chord zone only
        { 5, false, false, 2, "L: on 48/100 | R1: on 72/100" }, // FullKeyboard: every key
        { 6, false, false, 2, "L: on 48/100 | R1: on 72/100" }, // FullKeyboardNoInterval
        { 1, true, false, 0, "R1: on 48/100 | R1: on 72/100" }, // percussion only: the split is 0
        { 5, true, false, 2, "R1: on 48/100 | R1: on 72/100" },
        { 1, true, true, 1, "L: on 48/100 | R1: on 72/100" }, // option 91 keeps the split for "Left"
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.mode * 100 + c.percussionOnly * 10 + c.considerLeft);
        m_seeker->setMode(c.mode);
        m_rig->preset().m_percussionOnly = c.percussionOnly;
        Settings::AutoReinstate left(Id::arranger_off_consider_left, c.considerLeft);
        keys(on(48));
        keys(on(72));
        EXPECT_EQ(m_seeker->heldKeys(), c.seekerKeys);
        EXPECT_EQ(m_journal.take(), c.tracks);
        keys(off(48));
        keys(off(72));
        EXPECT_EQ(m_seeker->heldKeys(), 0u);
        m_journal.take();
    }
    m_rig->preset().m_percussionOnly = false;
    EXPECT_EQ(m_controllers->main().activeNotes(), 0);
}

TEST_F(ControllerRouting, ChordsInputFeedsTheSeekerAlone)
{
    start(true);
    keys(on(40));
    EXPECT_EQ(m_seeker->heldKeys(), 0u) << "the main keyboard never reaches the seeker";
    EXPECT_EQ(m_journal.take(), "L: on 40/100");
    feed("Chords", on(80));
    feed("Chords", on(41));
    EXPECT_EQ(m_seeker->heldKeys(), 2u) << "every key of the chords input, whatever the split";
    EXPECT_EQ(m_journal.take(), "") << "the melody tracks follow the main input only";
    feed("Chords", off(80));
    feed("Chords", off(41));
    keys(off(40));
    EXPECT_EQ(m_seeker->heldKeys(), 0u);
}

TEST_F(ControllerRouting, KeepKeysInputReleasesWithoutDroppingKeys)
{
    start();
    keys(on(48));
    feed("Keep", on(50));
    m_chords.clear();
    feed("Keep", off(50));
    EXPECT_EQ(m_chords.states(), std::vector<size_t> { 0 });
    EXPECT_EQ(m_seeker->heldKeys(), 1u);
    keys(off(48));
    EXPECT_EQ(m_seeker->heldKeys(), 0u);
}

TEST_F(ControllerRouting, SeekChannelOption)
{
    start();
    option(Id::chord_seek_midi_channel, 2);
    keys(on(48, 100, 1));
    EXPECT_EQ(m_seeker->heldKeys(), 0u);
    keys(on(48, 100, 2));
    EXPECT_EQ(m_seeker->heldKeys(), 1u);
    keys(off(48, 2));
    keys(off(48, 1));
    EXPECT_EQ(m_seeker->heldKeys(), 0u);
}

TEST_F(ControllerRouting, TranspositionsFollowTheirNotes)
{
    start();
    auto& preset = m_rig->preset();

    // A live transposition changed before the release still releases the key it sounded.
    preset.m_transposition = 2;
    keys(on(60));
    preset.m_transposition = 0;
    keys(off(60));
    EXPECT_EQ(m_journal.take(), "R1: on 62/100 | R1: off 62");

    // The track's output transposition: +12, unless the key would leave 0..127.
    melody(1).m_midiOutputTransposition = 12;
    keys(on(60));
    melody(1).m_midiOutputTransposition = 0;
    keys(off(60));
    keys(on(120));
    keys(off(120));
    EXPECT_EQ(m_journal.take(), "R1: on 72/100 | R1: off 72 | R1: on 120/100 | R1: off 120");

    // With option 68 the transposition goes to the output: the same keys, moved there.
    option(Id::transposition_to_output, 1);
    preset.m_transposition = -3;
    keys(on(60));
    preset.m_transposition = 0;
    keys(off(60));
    EXPECT_EQ(m_journal.take(), "R1: on 57/100 | R1: off 57");
    EXPECT_EQ(m_controllers->main().activeNotes(), 0);
}

TEST_F(ControllerRouting, VelocitySetting)
{
    start();
    struct Case
    {
        int setting;
        int velocity;
    };
    Case const cases[] = { { -100, 100 }, { 64, 64 },  { 200, 127 },  { 899, 127 },
                           { 940, 24 },   { 960, 49 }, { 1000, 100 }, { 1030, 127 } };
    for (auto const& c : cases)
    {
        melody(1).m_midiVelocity = c.setting;
        keys(on(70));
        keys(off(70));
        EXPECT_EQ(m_journal.take(), "R1: on 70/" + std::to_string(c.velocity) + " | R1: off 70") << c.setting;
    }
}

TEST_F(ControllerRouting, PedalAndControllers)
{
    start();
    auto& right = melody(1);

    // Sustain up with nothing held ends the echo of the track's instrument.
    right.echoInstrument(true);
    ASSERT_NE(right.getEchoInstrument(), nullptr);
    keys(cc(64, 127));
    keys(cc(64, 0));
    EXPECT_EQ(right.getEchoInstrument(), nullptr);

    // With a note held, the pedal's release keeps it; the note's release ends it.
    keys(on(70));
    keys(cc(64, 127));
    keys(cc(64, 0));
    EXPECT_NE(right.getEchoInstrument(), nullptr);
    keys(off(70));
    EXPECT_EQ(right.getEchoInstrument(), nullptr);
    m_journal.take();

    // Control 74 reaches the inserts as well, control 7 only the tracks.
    auto spy = testing_support::makeSpyInsert();
    ASSERT_TRUE(right.pushEffect(1, spy.plugin));
    keys(cc(74, 10));
    keys(cc(7, 90));
    m_rig->render(1);
    EXPECT_EQ(m_journal.take(), "L: cc 74/10 | R1: cc 74/10 | L: cc 7/90 | R1: cc 7/90");
    ASSERT_EQ(spy.processor->midi().size(), 1u);
    EXPECT_TRUE(spy.processor->midi()[0].isControllerOfType(74));
}

TEST_F(ControllerRouting, ManualBassDropsKeysAboveTheRange)
{
    start();
    auto binding = std::make_shared<Arranger::ManualBass>();
    binding->m_spStyle = m_rig->m_style;
    binding->m_pTrack = m_bass;
    std::atomic_store(&m_rig->arranger().m_spManualBass, binding);

    keys(on(40));
    keys(off(40));
    EXPECT_EQ(m_journal.take(), "B: on 52/100 | L: on 40/100 | B: off 52 | L: off 40");

    // 120 + 12 would leave the range: the bass gets nothing (no wrap onto key 4).
    m_rig->preset().m_splitNote = 127;
    keys(on(120));
    keys(off(120));
    EXPECT_EQ(m_journal.take(), "L: on 120/100 | L: off 120");
    std::atomic_store(&m_rig->arranger().m_spManualBass, std::shared_ptr<Arranger::ManualBass>());
}

TEST_F(ControllerRouting, AllNotesOffReleasesWithoutMappedFunctions)
{
    start();
    auto& main = m_controllers->main();
    auto map = std::make_unique<CountingMap>(&main);
    auto* counting = map.get();
    main.setFunctional(std::move(map));
    auto xml = juce::parseXML(R"(<lib::midi_controls_map><play note="60" channel="1"/></lib::midi_controls_map>)");
    counting->fromXmlElement(xml.get(), "lib::midi_controls_map");
    main.m_consume = false;

    keys(on(60));
    keys(on(64));
    EXPECT_EQ(counting->m_calls, 1);
    EXPECT_EQ(m_journal.take(), "R1: on 60/100 | R1: on 64/100");
    main.allNotesOff();
    EXPECT_EQ(counting->m_calls, 1) << "a release by allNotesOff triggers no function";
    EXPECT_EQ(m_journal.take(), "R1: off 60 | R1: off 64");
    EXPECT_EQ(main.activeNotes(), 0);
    main.allNotesOff();
    EXPECT_EQ(m_journal.take(), "");
}

TEST_F(ControllerRouting, StyleSectionsSortedByKind)
{
    start();
    auto style = std::make_shared<Style>();
    for (auto [name, kind] :
         { std::pair { "End", 300 }, { "Main A", 100 }, { "Intro", 0 }, { "Main B", 100 }, { "Fill", 200 } })
    {
        auto* section = new Style::Section(style.get(), nullptr); // the style owns its sections
        section->m_name = name;
        section->m_kind = kind;
        style->m_sections.push_back(section);
    }
    m_controllers->onStyleChanged(style);
    juce::StringArray names;
    for (auto const* s : m_controllers->sections()->list)
        names.add(s->m_name);
    EXPECT_EQ(names.joinIntoString(","), "Intro,Main A,Main B,Fill,End");
    EXPECT_NE(m_controllers->main().functional().doubleClick(126 + 4), nullptr);

    // From another thread the work waits for the message thread.
    std::thread([&] { m_controllers->onStyleChanged(nullptr); }).join();
    EXPECT_EQ(m_controllers->sections()->list.size(), 5u);
    m_controllers->flushStyleChange();
    EXPECT_TRUE(m_controllers->sections()->list.empty());
}

TEST_F(ControllerRouting, ResetReadsTheMapPerInput)
{
    start(false, R"(<lib::midi_controls_map>
        <lib::midi_controls_map deviceId="Keys" breakCC="1" leds_output_id="Lights"><play note="60" channel="1"/></lib::midi_controls_map>
        <lib::midi_controls_map deviceId="Keep" breakCC="0" outputId="none"><stop note="61" channel="1"/></lib::midi_controls_map>
    </lib::midi_controls_map>)",
          true);
    auto const list = m_controllers->controllers();
    ASSERT_EQ(list->size(), 2u);
    auto& main = *(*list)[0];
    auto& keep = *(*list)[1];
    EXPECT_EQ(main.getMidiInput(), m_devices.roleInput(MidiInputDevices::ROLE_MAIN));
    EXPECT_TRUE(main.m_consume);
    EXPECT_FALSE(keep.m_consume);
    ASSERT_NE(main.output(), nullptr);
    EXPECT_EQ(main.output()->m_pDevice, m_engine->findDevice("Lights")) << "the map's LED output";
    EXPECT_FALSE(main.m_pairOutput);
    EXPECT_EQ(keep.output(), nullptr) << "\"none\"";

    // Who consumes: a listener after the controllers sees only what went on as music.
    std::vector<std::string> seen;
    testing_support::InputJournal after("after", seen);
    m_devices.addListener(&after);
    keys(on(60));
    feed("Keep", on(61));
    keys(on(62));
    EXPECT_EQ(seen, (std::vector<std::string> { "after", "after" }));
    m_devices.removeListener(&after);

    // The map writes back what it read.
    auto const saved = main.functional().toXmlElement("lib::midi_controls_map");
    EXPECT_EQ(saved->getStringAttribute("leds_output_id"), "Lights");
    EXPECT_EQ(saved->getChildByName("play")->getIntAttribute("note"), 60);

    // A device that closes takes the output with it; the pair rule finds the paired one.
    m_engine->closeDevice("Lights");
    EXPECT_EQ(main.output(), nullptr);
    main.m_pairOutput = true;
    main.setMidiInput(main.getMidiInput());
    ASSERT_NE(main.output(), nullptr);
    EXPECT_EQ(main.output()->m_pDevice, m_engine->findDevice("Keys"));

    // Inputs without an element keep the defaults; controller 0 keeps no assignment.
    Settings::AutoReinstate empty(Id::midi_controls_map, "");
    m_controllers->reset();
    EXPECT_EQ(&m_controllers->main(), &main) << "controller 0 survives a reset";
    EXPECT_TRUE(main.functional().assignments(Functional::Map::note).empty());
    EXPECT_TRUE((*m_controllers->controllers())[1]->m_consume);
}

TEST_F(ControllerRouting, StyleSectionAsksForItsStylePreset)
{
    struct Selection : Functional::ISelection
    {
        void selectView(int) override {}
        void encoderNavigation(int, int) override {}
        void selectFile(int) override {}
        void selectPage(int) override {}
        void selectMelodyTrack(int) override {}
        void selectStylePreset(int index) override { m_presets.push_back(index); }
        void selectPad(int, bool) override {}
        void scrollLyrics(bool) override {}
        std::vector<int> m_presets;
    };
    m_builder.section("Main B", 100, 1);
    start();
    // The rig starts on the first section, "Main B"; "Main A" links style preset 2.
    const_cast<Style::Section*>(m_rig->section("Main A"))->m_preset = 2;
    Selection selection;
    auto& arranger = m_rig->arranger();
    arranger.setStyle(m_rig->m_style, m_rig->section("Main A"));
    arranger.setStyle(m_rig->m_style, m_rig->section("Main A")); // already the section
    arranger.setStyle(m_rig->m_style, m_rig->section("Main B")); // links no preset
    EXPECT_EQ(selection.m_presets, std::vector<int> { 2 });
}

// Controller 0 played at once by the input thread (channel 1) and by the on-screen
// keyboard on the message thread (channel 2), over the same keys: every count returns
// to 0 and nothing deadlocks.
TEST_F(ControllerRouting, MainControllerFromTwoThreads)
{
    start();
    m_seeker->setMode(5); // every key reaches the seeker
    m_seeker->setSeekLocked(true); // keys are counted; the reports are not under test
    melody(0).setInstrument(nullptr, false);
    melody(1).setInstrument(nullptr, false);
    constexpr int notes = 5000; // per thread
    auto& keyboard = m_controllers->main().keyboardState();

    std::thread input([&] {
        for (int i = 0; i < notes; ++i)
        {
            keys(on(40 + i % 48));
            if (i >= 3)
                keys(off(40 + (i - 3) % 48));
        }
        for (int i = notes - 3; i < notes; ++i)
            keys(off(40 + i % 48));
    });
    for (int i = 0; i < notes; ++i)
    {
        keyboard.noteOn(2, 41 + i % 48, 0.5f);
        if (i >= 2)
            keyboard.noteOff(2, 41 + (i - 2) % 48, 0.0f);
    }
    for (int i = notes - 2; i < notes; ++i)
        keyboard.noteOff(2, 41 + i % 48, 0.0f);
    input.join();

    EXPECT_EQ(m_seeker->heldKeys(), 0u);
    EXPECT_EQ(m_controllers->main().activeNotes(), 0);
    for (int i = 0; i < MidiControllers::MELODY_RECORDS; ++i)
    {
        auto& record = m_controllers->melodyRecord(i);
        EXPECT_EQ(record.m_count, 0) << i;
        for (int key = 0; key < 128; ++key)
            ASSERT_EQ(record.m_playedKeys[(size_t) key], 0) << i << " key " << key;
    }
}

// The controller list is replaced under a delivering input: the old controllers live
// until the delivery lets go of them.
TEST_F(ControllerRouting, ResetWhileAnotherInputDelivers)
{
    start();
    std::atomic<bool> done { false };
    std::thread input([&] {
        for (int i = 0; !done.load() || i < 200; ++i)
        {
            feed("Keep", on(60 + i % 12));
            feed("Keep", off(60 + i % 12));
        }
    });
    for (int i = 0; i < 20; ++i)
        m_controllers->reset();
    done = true;
    input.join();
    EXPECT_EQ(m_controllers->controllers()->size(), 2u);
}

// A track's key range is one word: every value, the negative zone markers included,
// comes back as stored, and copies and comparisons see the whole range.
TEST(TrackKeyRange, StoresAndComparesWhole)
{
    juce::Range<int> const cases[] = {
        Track::MIDI_RANGE_FULL, Track::MIDI_RANGE_CHORDS, Track::MIDI_RANGE_MELODY, { 0, 0 }, { 24, 60 }, { 127, 128 }
    };
    Track track;
    for (auto const& range : cases)
    {
        track.m_midiRange = range;
        EXPECT_EQ(track.m_midiRange.load(), range);
        EXPECT_EQ(track.m_midiRange.getStart(), range.getStart());
        EXPECT_EQ(track.m_midiRange.getEnd(), range.getEnd());
        EXPECT_TRUE(track.m_midiRange == range);
        AtomicKeyRange const copy = track.m_midiRange;
        EXPECT_TRUE(copy == track.m_midiRange);
        EXPECT_TRUE(track.m_midiRange != juce::Range<int>(range.getStart(), range.getEnd() + 1));
    }
}

// The message thread stores new key ranges while an input's thread routes notes by
// them; the threads build runs it under ThreadSanitizer. Afterwards the zones route
// as stored.
TEST_F(ControllerRouting, KeyRangesStoredWhileAnInputRoutes)
{
    start();
    std::atomic<bool> done { false };
    auto input = playKeysUntil(done);
    juce::Range<int> const ranges[] = { { 0, 60 }, { 60, 128 }, Track::MIDI_RANGE_CHORDS, Track::MIDI_RANGE_MELODY };
    for (int i = 0; i < 2000; ++i)
    {
        melody(0).m_midiRange = ranges[i % 4];
        melody(1).m_midiRange = ranges[(i + 1) % 4];
    }
    done = true;
    input.join();
    melody(0).m_midiRange = Track::MIDI_RANGE_CHORDS;
    melody(1).m_midiRange = Track::MIDI_RANGE_MELODY;
    m_journal.take();
    keys(on(72));
    EXPECT_EQ(m_journal.take(), "R1: on 72/100");
}

// OK of the melody-ranges window while an input's thread routes notes by the ranges it
// writes; the threads build runs it under ThreadSanitizer.
TEST_F(ControllerRouting, MelodyRangesOKWhileAnInputRoutes)
{
    start();
    std::atomic<bool> done { false };
    auto input = playKeysUntil(done);
    {
        vantelo::ui::ArrangerComponent::MelodyRangesWindow window;
        ASSERT_EQ(window.sources().size(), 4u);
        for (int i = 0; i < 300; ++i)
        {
            for (int source = 0; source < 4; ++source)
                window.m_combos[(size_t) source].setSelectedId(1 + (i + source) % 4, juce::dontSendNotification);
            window.m_midiRange->m_ranges[0] = { i % 60, 60 + i % 60 };
            EXPECT_TRUE(window.onOK());
        }
        window.m_combos[0].setSelectedId(2, juce::dontSendNotification);
        window.m_combos[1].setSelectedId(3, juce::dontSendNotification);
        EXPECT_TRUE(window.onOK());
    }
    done = true;
    input.join();
    EXPECT_EQ(melody(0).m_midiRange.load(), Track::MIDI_RANGE_CHORDS);
    EXPECT_EQ(melody(1).m_midiRange.load(), Track::MIDI_RANGE_MELODY);
    m_journal.take();
    keys(on(48));
    keys(on(72));
    EXPECT_EQ(m_journal.take(), "L: on 48/100 | R1: on 72/100");
}

// The melody tracks' input lists replaced while an input's thread routes notes through
// them: each edit waits until the thread has routed notes since the previous one, so
// reads and replacements interleave; the threads build runs it under ThreadSanitizer.
TEST_F(ControllerRouting, InputListsReplacedWhileAnInputRoutes)
{
    start();
    melody(0).m_midiRange = Track::MIDI_RANGE_CHORDS;
    melody(1).m_midiRange = Track::MIDI_RANGE_MELODY;
    Track::MidiInput main;
    Track::MidiInput absent;
    absent.flags = Track::MidiInput::FLAG_NOTES | Track::MidiInput::FLAG_OTHERS;
    absent.id = "unplugged";
    absent.name = "Unplugged";
    Track::MidiInputList::List const shortList { main };
    Track::MidiInputList::List const longList { absent, absent, absent, absent, absent, main };
    Track::MidiInput othersOnly = main;
    othersOnly.flags = Track::MidiInput::FLAG_MAIN | Track::MidiInput::FLAG_OTHERS;

    std::atomic<bool> done { false };
    juce::WaitableEvent played;
    std::thread input([&] {
        for (int i = 0; !done.load(); ++i)
        {
            keys(on(40 + i % 40));
            keys(off(40 + i % 40));
            played.signal();
        }
    });
    for (int i = 0; i < 300; ++i)
    {
        melody(0).m_midiInputs = (i % 2) == 0 ? longList : shortList;
        melody(1).m_midiInputs.edit([&](Track::MidiInputList::List& list) {
            list = (i % 3) == 0 ? longList : shortList;
            list.back().channel = (i % 2) == 0 ? 0 : 1;
        });
        ASSERT_TRUE(played.wait(10000)) << "the input thread stopped routing";
    }
    melody(1).m_midiInputs = Track::MidiInputList::List { othersOnly };
    played.reset();
    ASSERT_TRUE(played.wait(10000));
    done = true;
    input.join();
    m_journal.take();
    keys(on(48));
    keys(on(72));
    EXPECT_EQ(m_journal.take(), "L: on 48/100") << "the last list is in force: R1 takes no notes";
}
