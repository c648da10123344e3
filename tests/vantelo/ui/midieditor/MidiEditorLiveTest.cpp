/*
 * Feeds MIDI messages and keyboard presses into an open editor and checks what is recorded, lit
 * and auditioned. A message passes through two stages: onInputMidiMessage() queues it and may be
 * called from an input thread, then processLiveInput() takes it from the queue and records it at
 * the context's current m_recordTick. The tick therefore has to be set before the second call.
 * LiveRig.send() runs these steps in order for one message, while the thread test runs the two
 * stages side by side.
 */
#include "vantelo/ui/midieditor/MidiEditorCentral.h"

#include "vantelo/settings/AutoReinstate.h"
#include "vantelo/settings/Options.h"

#include "support/Snapshot.h"
#include "support/ui/MidiEditorRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
namespace midi_editor_live_test
{
using Editor = vantelo::ui::MidiEditorComponent;
using testing_support::MidiEditorRig;
using Notes = std::vector<std::pair<double, double>>;
namespace Id = vantelo::Settings::Id;

// An editor recording into "Bass" in a section from 0 to 3840, live input on.
struct LiveRig : MidiEditorRig
{
    // Members are constructed before this body runs, so both settings are already in place when
    // open() is called. The context gets a pointer to m_section, not a copy.
    LiveRig()
    {
        open();
        m_section.m_start = 0;
        m_section.m_end = 3840;
        context.m_pSection = &m_section;
        context.m_liveInput = true;
    }

    void send(juce::MidiMessage const& message, unsigned tick, vantelo::MidiInputPort* input = nullptr)
    {
        // The result is true for ignored ports as well, so it doesn't tell whether anything was
        // recorded.
        context.m_recordTick = tick;
        EXPECT_TRUE(editor->onInputMidiMessage(input, message));
        editor->processLiveInput();
    }

    vantelo::Settings::AutoReinstate m_snap { Id::style_editor_recording_snap, 0 };
    vantelo::Settings::AutoReinstate m_length { Id::midi_events_instructions_length, 4 };
    vantelo::Style::Section m_section { nullptr, nullptr };
};

TEST(MidiEditorLive, APressAndItsReleaseRecordANoteAlsoAcrossTheWrap)
{
    struct Case
    {
        char const* name;
        unsigned press;
        unsigned release;
        Notes expected;
    };
    // A note held across the section's end can't be stored in one piece, so the longer part is
    // kept. From 3600 to 3840 are 240 ticks against 200 after the wrap, so the tail stays; from
    // 3800 only 40 are left against 300, so the head stays. Press and release on the same tick
    // have no length and record nothing.
    std::vector<Case> const cases {
        { "inside the section", 480, 960, { { 480, 960 } } },
        { "wrapped, the tail is longer", 3600, 200, { { 3600, 3840 } } },
        { "wrapped, the head is longer", 3800, 300, { { 0, 300 } } },
        { "within one tick", 700, 700, {} },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        LiveRig rig;
        rig.send(juce::MidiMessage::noteOn(3, 64, (juce::uint8) 77), c.press);
        rig.send(juce::MidiMessage::noteOff(3, 64, (juce::uint8) 0), c.release);
        EXPECT_EQ(rig.notes(64), c.expected);
        if (!c.expected.empty())
        {
            EXPECT_EQ(rig.noteAt(64, c.expected.front().first)->m_message.getVelocity(), 77);
        }
        // The keyboard showed the key and auditioned it on the track.
        ASSERT_EQ(rig.auditioned.size(), 2u);
        EXPECT_EQ(rig.auditionTracks.front(), rig.track);
    }
}

// Mouse gestures snap each end by its own mode, but recording needs both modes on and then moves
// to the nearest line: 400 goes back to 384 and 760 forward to 768.
TEST(MidiEditorLive, SnapsToTheNearestLineWithBothSnapsOnly)
{
    struct Case
    {
        int mode;
        Notes expected;
    };
    for (auto const& c : std::vector<Case> { { Editor::SNAP_ON_OFF, { { 384, 768 } } },
                                             { Editor::SNAP_ON, { { 400, 760 } } },
                                             { Editor::SNAP_OFF, { { 400, 760 } } } })
    {
        LiveRig rig;
        // Overrides the rig's own value of 0 for the same setting. Declared after the rig, it is
        // destroyed first.
        vantelo::Settings::AutoReinstate snap { Id::style_editor_recording_snap, 1 };
        rig.editor->setSnapMode(c.mode);
        rig.send(juce::MidiMessage::noteOn(1, 50, (juce::uint8) 90), 400);
        rig.send(juce::MidiMessage::noteOff(1, 50, (juce::uint8) 0), 760);
        EXPECT_EQ(rig.notes(50), c.expected) << c.mode;
    }
}

// The pedal is recorded as a switch: the press at value 100 is stored as 127, further values while
// it is down are skipped, and the release is stored as 0.
TEST(MidiEditorLive, PedalsRecordOncePerPressAndControllersAsShortEvents)
{
    LiveRig rig;
    rig.send(juce::MidiMessage::controllerEvent(1, 64, 100), 100);
    rig.send(juce::MidiMessage::controllerEvent(1, 64, 127), 200); // still down: not recorded
    rig.send(juce::MidiMessage::controllerEvent(1, 64, 0), 900);
    std::vector<std::pair<double, int>> pedal;
    for (auto* e : rig.track->m_events)
        if (e->m_message.isController() && e->m_message.getControllerNumber() == 64)
            pedal.emplace_back(e->tick(), e->m_message.getControllerValue());
    EXPECT_EQ(pedal, (std::vector<std::pair<double, int>> { { 100, 127 }, { 900, 0 } }));

    rig.send(juce::MidiMessage::programChange(1, 12), 1000);
    bool program = false;
    for (auto* e : rig.track->m_events)
        program =
            program
            || (e->m_message.isProgramChange() && e->tick() == 1000 && e->m_message.getProgramChangeNumber() == 12);
    EXPECT_TRUE(program);
}

TEST(MidiEditorLive, OnlyTheMainInputRecordsAndOnlyWhileLiveInputIsOn)
{
    LiveRig rig;
    // No port exists at these addresses. They can be compared, but must not be read through.
    auto* main = reinterpret_cast<vantelo::MidiInputPort*>(0x1000);
    auto* other = reinterpret_cast<vantelo::MidiInputPort*>(0x2000);
    rig.context.m_mainInput = main;
    rig.send(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 90), 0, other);
    rig.send(juce::MidiMessage::noteOff(1, 60, (juce::uint8) 0), 200, other);
    // A null port records in the other tests, where no main input is set; once one is set, null is
    // refused like a foreign port.
    rig.send(juce::MidiMessage::noteOn(1, 61, (juce::uint8) 90), 0, nullptr);
    rig.send(juce::MidiMessage::noteOff(1, 61, (juce::uint8) 0), 200, nullptr);
    EXPECT_TRUE(rig.notes(60).empty());
    EXPECT_TRUE(rig.notes(61).empty());
    EXPECT_TRUE(rig.auditioned.empty());
    rig.send(juce::MidiMessage::noteOn(1, 62, (juce::uint8) 90), 0, main);
    rig.send(juce::MidiMessage::noteOff(1, 62, (juce::uint8) 0), 200, main);
    EXPECT_EQ(rig.notes(62), (Notes { { 0, 200 } }));

    rig.context.m_liveInput = false;
    rig.send(juce::MidiMessage::noteOn(1, 63, (juce::uint8) 90), 0, main);
    // With live input off the key still lights up, but nothing is written to the track.
    EXPECT_TRUE(rig.editor->central().m_keyboardState.isNoteOn(1, 63));
    rig.send(juce::MidiMessage::noteOff(1, 63, (juce::uint8) 0), 200, main);
    EXPECT_TRUE(rig.notes(63).empty());
}

TEST(MidiEditorLive, TwoInputThreadsWhileTheGridPaints)
{
    LiveRig rig;
    std::atomic<int> finished { 0 };
    // Each thread has its own four keys, so the press and release of a key come from one thread
    // and stay in order.
    auto sender = [&](int firstKey) {
        for (int round = 0; round < 40; ++round)
            for (int k = 0; k < 4; ++k)
            {
                rig.editor->onInputMidiMessage(nullptr, juce::MidiMessage::noteOn(1, firstKey + k, (juce::uint8) 80));
                rig.editor->onInputMidiMessage(nullptr, juce::MidiMessage::noteOff(1, firstKey + k, (juce::uint8) 0));
            }
        ++finished;
    };
    std::thread a(sender, 40), b(sender, 60);
    unsigned tick = 0;
    while (finished.load() < 2)
    {
        // Only this thread changes the tick. It wraps at 3800, below the section's end at 3840, so
        // notes held across the wrap occur too.
        rig.context.m_recordTick = (tick += 7) % 3800;
        rig.editor->processLiveInput();
        juce::Image image(juce::Image::ARGB, 300, 200, true);
        juce::Graphics g(image);
        rig.grid().paintEntireComponent(g, false);
    }
    a.join();
    b.join();
    // The threads may have queued messages after the loop's last pass, so the queue is emptied
    // once more after both have ended.
    rig.editor->processLiveInput();
    // 640 messages fit the queue: none was lost, so every key is up again.
    EXPECT_EQ(rig.editor->droppedLiveMessages(), 0u);
    for (int key : { 40, 41, 42, 43, 60, 61, 62, 63 })
        EXPECT_FALSE(rig.editor->central().m_keyboardState.isNoteOn(1, key)) << key;
    auto const& events = rig.track->m_events;
    for (size_t i = 0; i < events.size(); ++i)
    {
        if (i > 0)
        {
            EXPECT_LE(events[i - 1]->tick(), events[i]->tick());
        }
        // A recorded note-on without its partner would be a note with no end.
        if (events[i]->m_message.isNoteOn(false))
        {
            EXPECT_NE(events[i]->m_pMatched, nullptr);
        }
    }
}
TEST(MidiEditorKeyboard, CommandSelectsTheKeysNotesAndAReleaseFollowsItsPress)
{
    MidiEditorRig rig;
    auto& other = rig.builder.track("Chords");
    rig.builder.note(*rig.track, 0, 100, 48);
    rig.builder.note(*rig.track, 3072, 100, 48);
    rig.builder.note(*rig.track, 400, 100, 50);
    rig.open();
    auto& state = rig.editor->central().m_keyboardState;

    // The modifiers are global to the process and are put back, or later tests would run with
    // Command held.
    auto const saved = juce::ModifierKeys::currentModifiers;
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys(juce::ModifierKeys::commandModifier);
    state.noteOn(1, 48, 1.0f);
    state.noteOff(1, 48, 0.0f);
    juce::ModifierKeys::currentModifiers = saved;
    EXPECT_EQ(rig.selection().getNumSelected(), 2);
    EXPECT_TRUE(rig.auditioned.empty());

    state.noteOn(1, 50, 0.5f);
    // The track selection changes while the key is down. The release must still go to the track
    // that got the press, or the note would keep sounding there.
    rig.context.select({ &other });
    state.noteOff(1, 50, 0.0f);
    ASSERT_EQ(rig.auditioned.size(), 2u);
    // Half of 127 is 63.5, which rounds to 64.
    EXPECT_EQ(rig.auditioned[0].getVelocity(), 64);
    EXPECT_EQ(rig.auditionTracks[0], rig.track);
    EXPECT_EQ(rig.auditionTracks[1], rig.track);
    EXPECT_TRUE(rig.auditioned[1].isNoteOff());
}
} // namespace midi_editor_live_test
} // namespace
