/*
 * Checks that note-offs and aftertouch follow the shift stored when the key went down, not the
 * current settings, and that a note-on leaving the range 0 to 127 is refused. Transposing a
 * message does not record it: the Keyboard helper must call eventOn after an accepted note-on and
 * eventOff after an accepted note-off. Held notes are kept per channel slot under the key that was
 * pressed, not the key that was sent.
 */
#include "vantelo/arranger/RtTransposition.h"
#include "vantelo/settings/AutoReinstate.h"
#include "vantelo/settings/Options.h"

#include <gtest/gtest.h>

using vantelo::RtTransposition;

namespace
{
// A plain function, because the constructor takes a function pointer. With the melody-only option
// on, keys from 60 upwards get the octave.
int split60()
{
    return 60;
}

// What a controller does around the object: transpose a note-on and record it with its
// shift; transpose a note-off by the recorded shift and then release the entry.
struct Keyboard
{
    // The object gets the addresses of the two settings, so they must live as long as it does.
    // With the default 17 slots, channels 1 to 16 index their slot directly.
    explicit Keyboard(int channels = 17, int (*split)() = nullptr) : rt(channels, &transposition, &octave, split) {}

    // The key sent for a note-on on channel 1, or -1 when refused.
    int press(int key, int channel = 1)
    {
        auto message = juce::MidiMessage::noteOn(channel, key, (juce::uint8) 100);
        // A refused note returns before eventOn, so it leaves no held entry behind.
        if (!rt.getMessageWithTransposition(message, transposition, octave))
            return -1;
        // With 17 slots channel 2 uses slot 2; with a single slot channel 16 does not fit and uses
        // slot 0.
        auto const slot = channel < (int) rt.m_channels.size() ? channel : 0;
        // The entry belongs to the pressed key, since the message already carries the shifted one.
        // For key 60 with transposition 5 and octave 1 the stored shift is 17.
        rt.eventOn(slot, key)->m_transposition = rt.noteOnShift(key, transposition, octave);
        return message.getNoteNumber();
    }

    // The key sent for a note-off, or -1 when refused (the message must then be unchanged).
    int release(int key, int channel = 1)
    {
        auto message = juce::MidiMessage::noteOff(channel, key);
        // The call edits the message in place, so a copy is needed to prove that a refusal left
        // its bytes alone.
        auto const before = message;
        if (!rt.getMessageWithTransposition(message, transposition, octave))
        {
            EXPECT_EQ(0, memcmp(before.getRawData(), message.getRawData(), (size_t) before.getRawDataSize()));
            return -1;
        }
        auto const slot = channel < (int) rt.m_channels.size() ? channel : 0;
        // Released only after the message was shifted, because the note-off is accepted only while
        // its key is held.
        rt.eventOff(slot, key)->m_transposition = 0;
        return message.getNoteNumber();
    }

    int transposition = 0;
    int octave = 0;
    RtTransposition rt;
};

TEST(RtTransposition, NoteOffFollowsTheShiftItsNoteOnStartedWith)
{
    Keyboard keyboard;
    keyboard.transposition = 5;
    keyboard.octave = 1;
    // 60 + 5 + 12 = 77.
    EXPECT_EQ(77, keyboard.press(60));
    keyboard.transposition = 0;
    keyboard.octave = 0;
    // Both settings are zero by now, so 77 can only come from the stored shift of 17.
    EXPECT_EQ(77, keyboard.release(60));
    EXPECT_EQ(0, keyboard.rt.m_count);
    EXPECT_EQ(-1, keyboard.release(60)) << "no note-on is held any more";
}

TEST(RtTransposition, Table)
{
    struct Case
    {
        char const* what;
        int transposition, octave;
        bool melodyOnly;
        bool withSplit;
        int key;
        int expected; // -1: refused, message unchanged
    };
    // Each octave counts 12 keys: 60 + 2 - 12 = 50. Keys 59 and 60 sit on either side of the
    // split, and the rows at 0 and 127 test the inclusive ends of the range.
    Case const cases[] = {
        { "120 + 12 leaves the range", 12, 0, false, false, 120, -1 },
        { "3 - 5 leaves the range", -5, 0, false, false, 3, -1 },
        { "127 stays in range", 0, 0, false, false, 127, 127 },
        { "0 - 0 stays in range", -3, 0, false, false, 3, 0 },
        { "option 69: below the split no octave", 0, 1, true, true, 59, 59 },
        { "option 69: from the split the octave", 0, 1, true, true, 60, 72 },
        { "option 69 off: octave everywhere", 0, 1, false, true, 59, 71 },
        { "no split function ignores option 69", 0, 1, true, false, 59, 71 },
        { "octave down", 2, -1, false, false, 60, 50 },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Lives for one pass of the loop, so every row sets the option before its Keyboard is
        // built.
        vantelo::Settings::AutoReinstate const option(vantelo::Settings::Id::octave_to_melody_only,
                                                      c.melodyOnly ? 1 : 0);
        Keyboard keyboard(17, c.withSplit ? &split60 : nullptr);
        keyboard.transposition = c.transposition;
        keyboard.octave = c.octave;

        auto message = juce::MidiMessage::noteOn(1, c.key, (juce::uint8) 100);
        auto const accepted = keyboard.rt.getMessageWithTransposition(message, c.transposition, c.octave);
        EXPECT_EQ(c.expected >= 0, accepted);
        // A refused message keeps its key: 120 + 12 = 132 is too high, so 120 is still there.
        EXPECT_EQ(c.expected >= 0 ? c.expected : c.key, message.getNoteNumber());
        EXPECT_EQ(0, keyboard.rt.m_count) << "transposing records nothing";
    }
}

TEST(RtTransposition, NoteOffWithoutHeldNoteIsRefused)
{
    Keyboard keyboard;
    keyboard.transposition = 7;
    // 64 + 7 = 71 would be in range; the refusal comes from the missing note-on alone.
    EXPECT_EQ(-1, keyboard.release(64));

    // A velocity-0 note-on is a note-off, and a note held on another channel does not count.
    EXPECT_EQ(71, keyboard.press(64, 2));
    auto zero = juce::MidiMessage::noteOn(3, 64, (juce::uint8) 0);
    EXPECT_FALSE(keyboard.rt.getMessageWithTransposition(zero, 7, 0));
    EXPECT_EQ(64, zero.getNoteNumber());
    zero = juce::MidiMessage::noteOn(2, 64, (juce::uint8) 0);
    // Accepted with zero settings and still sent as 71, so the shift of 7 comes from the entry
    // held on channel 2.
    EXPECT_TRUE(keyboard.rt.getMessageWithTransposition(zero, 0, 0));
    EXPECT_EQ(71, zero.getNoteNumber());
}

TEST(RtTransposition, OneSlotObjectUsesSlotZeroForEveryChannel)
{
    Keyboard keyboard(1);
    keyboard.transposition = -12;
    EXPECT_EQ(52, keyboard.press(64, 16));
    // Channel 16 is counted in slot 0, under the pressed key 64 and not under the sent key 52.
    EXPECT_EQ(1, keyboard.rt.m_channels[0].m_counts[64]);
    keyboard.transposition = 0;
    EXPECT_EQ(52, keyboard.release(64, 16));
}

TEST(RtTransposition, HeldKeyShiftsItsAftertouchAndWrapsModulo128)
{
    Keyboard keyboard;
    keyboard.transposition = 12;
    EXPECT_EQ(127, keyboard.press(115));
    // Written straight into the entry, because a note-on shifted to 135 would be refused. Messages
    // for a held key wrap instead: 135 - 128 = 7.
    keyboard.rt.m_channels[1].m_events[115].m_transposition = 20; // 115 + 20 wraps to 7

    auto aftertouch = juce::MidiMessage::aftertouchChange(1, 115, 33);
    EXPECT_TRUE(keyboard.rt.getMessageWithTransposition(aftertouch, 0, 0));
    EXPECT_EQ(7, aftertouch.getNoteNumber());
    EXPECT_EQ(33, aftertouch.getAfterTouchValue());

    // A controller whose number is a held key passes unchanged.
    auto controller = juce::MidiMessage::controllerEvent(1, 115, 90);
    EXPECT_TRUE(keyboard.rt.getMessageWithTransposition(controller, 0, 0));
    EXPECT_EQ(115, controller.getControllerNumber());
    EXPECT_EQ(90, controller.getControllerValue());
}
} // namespace
