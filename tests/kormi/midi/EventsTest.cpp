/*
 * Checks how a MIDI message becomes a table row id and back, and how its value is read and copied.
 * A note maps to its key number, other known kinds map to ids 128 to 154, and a message outside
 * the table maps to -1. Tables of messages go through the id, label, on/off and value functions,
 * and messages built from ids must map back to the same id. Hand-written meta event bytes then go
 * to the readers, which must refuse a wrong length or range. The tests share no state, just the
 * two helpers that build messages.
 */
#include "kormi/midi/Events.h"

#include "kormi/midi/TimeSignature.h"

#include <gtest/gtest.h>

#include <vector>

using juce::MidiMessage;
namespace midi = kormi::midi;

namespace
{
// With the text left out the payload is empty, so a row such as meta(2) shows that the type alone
// decides the id.
MidiMessage meta(int type, juce::String const& text = {})
{
    return MidiMessage::textMetaEvent(type, text);
}

/** A message of exactly these bytes, as a file may hold it. */
MidiMessage raw(std::initializer_list<int> bytes)
{
    // The bytes come in as ints so that 0xFF or 'a' needs no cast. MidiMessage copies them, so the
    // vector may go when the function returns.
    std::vector<uint8_t> b;
    for (auto v : bytes)
        b.push_back(uint8_t(v));
    return MidiMessage(b.data(), (int) b.size());
}
} // namespace

// The row depends on the kind of message and, for notes, on the key. Channel, velocity and
// controller value play no part, so note-on, note-off and poly aftertouch of a key share its row.
TEST(EventIds, MessagesMapToTheirRows)
{
    struct Case
    {
        char const* what;
        MidiMessage message;
        int id;
    };
    // Ids do not follow controller numbers: cc106 at 140 sits between cc91 at 139 and cc93 at 141.
    // A pedal has the same id pressed and released. The rows with -1 have no place in the table,
    // even next to a known one, as cc65 is to cc64.
    Case const cases[] = {
        { "note-on", MidiMessage::noteOn(1, 60, (juce::uint8) 100), 60 },
        { "note-on key 0", MidiMessage::noteOn(16, 0, (juce::uint8) 1), 0 },
        { "note-on key 127", MidiMessage::noteOn(3, 127, (juce::uint8) 127), 127 },
        { "note-on velocity 0", MidiMessage::noteOn(1, 61, (juce::uint8) 0), 61 },
        { "note-off", MidiMessage::noteOff(2, 62, (juce::uint8) 64), 62 },
        { "poly aftertouch", MidiMessage::aftertouchChange(1, 63, 20), 63 },
        { "cc64", MidiMessage::controllerEvent(1, 64, 127), 128 },
        { "cc64 release", MidiMessage::controllerEvent(1, 64, 0), 128 },
        { "cc66", MidiMessage::controllerEvent(1, 66, 100), 129 },
        { "cc67", MidiMessage::controllerEvent(1, 67, 10), 130 },
        { "program", MidiMessage::programChange(1, 5), 131 },
        { "cc7", MidiMessage::controllerEvent(1, 7, 100), 132 },
        { "cc11", MidiMessage::controllerEvent(1, 11, 100), 133 },
        { "cc10", MidiMessage::controllerEvent(1, 10, 64), 134 },
        { "pitch wheel", MidiMessage::pitchWheel(1, 9000), 135 },
        { "cc1", MidiMessage::controllerEvent(1, 1, 30), 136 },
        { "cc0", MidiMessage::controllerEvent(1, 0, 0), 137 },
        { "cc32", MidiMessage::controllerEvent(1, 32, 1), 138 },
        { "cc91", MidiMessage::controllerEvent(1, 91, 40), 139 },
        { "cc106", MidiMessage::controllerEvent(1, 106, 40), 140 },
        { "cc93", MidiMessage::controllerEvent(1, 93, 40), 141 },
        { "cc107", MidiMessage::controllerEvent(1, 107, 40), 142 },
        { "tempo", MidiMessage::tempoMetaEvent(500000), 143 },
        { "time signature", MidiMessage::timeSignatureMetaEvent(3, 4), 144 },
        { "text", meta(1, "a"), 145 },
        { "copyright", meta(2), 146 },
        { "track name", meta(3, "Bass"), 147 },
        { "instrument", meta(4), 148 },
        { "lyric", meta(5, "la"), 149 },
        { "marker", meta(6, "Main A"), 150 },
        { "cue point", meta(7), 151 },
        { "key signature", MidiMessage::keySignatureMetaEvent(-3, true), 152 },
        { "program name", meta(8), 153 },
        { "device name", meta(9), 154 },
        { "cc2", MidiMessage::controllerEvent(1, 2, 40), -1 },
        { "cc65", MidiMessage::controllerEvent(1, 65, 127), -1 },
        { "cc121", MidiMessage::controllerEvent(1, 121, 0), -1 },
        { "channel pressure", MidiMessage::channelPressureChange(1, 50), -1 },
        { "sysex", MidiMessage::createSysExMessage("\x7e\x7f", 2), -1 },
        { "clock", MidiMessage::midiClock(), -1 },
        { "start", MidiMessage::midiStart(), -1 },
        { "meta 0x0a", meta(10), -1 },
        { "end of track", MidiMessage::endOfTrack(), -1 },
        { "channel prefix", MidiMessage::midiChannelMetaEvent(2), -1 },
        { "all notes off", MidiMessage::allNotesOff(1), -1 },
    };
    for (auto const& c : cases)
        EXPECT_EQ(midi::getEventIdx(c.message), c.id) << c.what;
}

TEST(EventIds, LabelsOfAllRows)
{
    // Index 0 belongs to id 128, so the label of tempo, id 143, is at 143 - 128 = 15. The order
    // must follow the ids.
    char const* const labels[] = { "Sustain",
                                   "Sostenuto",
                                   "Soft",
                                   "Program Change",
                                   "Volume",
                                   "Expression",
                                   "Pan",
                                   "Pitch Wheel",
                                   "Modulation Wheel",
                                   "Bank Select(MSB)",
                                   "Bank Select(LSB)",
                                   "Reverb1",
                                   "Reverb2",
                                   "Chorus",
                                   "Delay",
                                   "Tempo",
                                   "Time Signature",
                                   "Text",
                                   "Copyright",
                                   "Track Name",
                                   "Instrument Name",
                                   "Lyric",
                                   "Marker",
                                   "Cue Point",
                                   "Key Signature",
                                   "Program Name",
                                   "Device Name" };
    for (int id = 0; id < 128; ++id)
        EXPECT_EQ(midi::eventIdToString(id), "Note") << id;
    // The 27 labels end at 128 + 27 = 155. Raising this bound without adding a label would read
    // past the array.
    for (int id = 128; id < 155; ++id)
        EXPECT_EQ(midi::eventIdToString(id), labels[id - 128]) << id;
    // One id on either side of the table. -1 is also what getEventIdx gives for a message without
    // a row.
    EXPECT_EQ(midi::eventIdToString(-1), "");
    EXPECT_EQ(midi::eventIdToString(155), "");
}

TEST(EventIds, OnAndOffClassification)
{
    struct Case
    {
        char const* what;
        MidiMessage message;
        bool on;
        bool off;
    };
    // Pedals switch at 64: a value of 64 is on and 63 is off. A note-on with velocity 0 counts as
    // off. Volume, program and aftertouch have no pressed state, so they are neither, and off is
    // not simply the opposite of on.
    Case const cases[] = {
        { "note-on", MidiMessage::noteOn(1, 60, (juce::uint8) 1), true, false },
        { "note-on velocity 0", MidiMessage::noteOn(1, 60, (juce::uint8) 0), false, true },
        { "note-off", MidiMessage::noteOff(1, 60, (juce::uint8) 80), false, true },
        { "sustain 64", MidiMessage::controllerEvent(1, 64, 64), true, false },
        { "sustain 63", MidiMessage::controllerEvent(1, 64, 63), false, true },
        { "sostenuto 127", MidiMessage::controllerEvent(1, 66, 127), true, false },
        { "soft 0", MidiMessage::controllerEvent(1, 67, 0), false, true },
        { "volume 127", MidiMessage::controllerEvent(1, 7, 127), false, false },
        { "program", MidiMessage::programChange(1, 3), false, false },
        { "aftertouch", MidiMessage::aftertouchChange(1, 60, 0), false, false },
    };
    for (auto const& c : cases)
    {
        EXPECT_EQ(midi::isEventOn(c.message), c.on) << c.what;
        EXPECT_EQ(midi::isEventOff(c.message), c.off) << c.what;
    }
}

TEST(EventIds, CreateEventOnByRowChannelAndTemplate)
{
    // Channel and key differ from those asked for below, so a result that took more than the
    // velocity would show.
    auto const noteTemplate = MidiMessage::noteOn(5, 40, (juce::uint8) 77);
    // Taking over velocity 0 would make the new note a note-off, so the default of 100 must
    // replace it.
    auto const noteOffTemplate = MidiMessage::noteOn(5, 40, (juce::uint8) 0);
    auto const volume = MidiMessage::controllerEvent(9, 7, 90);
    auto const marker = meta(6, "Fill");
    struct Case
    {
        char const* what;
        int channel;
        int id;
        MidiMessage const* source;
        MidiMessage expected;
    };
    // The template lends its value if it is of the same kind as the id, otherwise a default is
    // used: velocity 100, a pedal at 127, the wheel centred at 8192, 500000 µs per quarter (120
    // BPM). Pan with a volume template gets 0 and not 90. Channels are clamped to 1 to 16.
    Case const cases[] = {
        { "note without template", 3, 60, nullptr, MidiMessage::noteOn(3, 60, (juce::uint8) 100) },
        { "note with note template", 1, 61, &noteTemplate, MidiMessage::noteOn(1, 61, (juce::uint8) 77) },
        { "note with velocity-0 template", 1, 61, &noteOffTemplate, MidiMessage::noteOn(1, 61, (juce::uint8) 100) },
        { "note with controller template", 1, 62, &volume, MidiMessage::noteOn(1, 62, (juce::uint8) 100) },
        { "channel 0 becomes 1", 0, 60, nullptr, MidiMessage::noteOn(1, 60, (juce::uint8) 100) },
        { "channel 17 becomes 16", 17, 60, nullptr, MidiMessage::noteOn(16, 60, (juce::uint8) 100) },
        { "sustain without template is pressed", 2, 128, nullptr, MidiMessage::controllerEvent(2, 64, 127) },
        { "soft without template", 2, 130, nullptr, MidiMessage::controllerEvent(2, 67, 127) },
        { "volume template moved to channel", 4, 132, &volume, MidiMessage::controllerEvent(4, 7, 90) },
        { "pan with volume template", 4, 134, &volume, MidiMessage::controllerEvent(4, 10, 0) },
        { "program default", 17, 131, nullptr, MidiMessage::programChange(16, 0) },
        { "pitch wheel default", 1, 135, nullptr, MidiMessage::pitchWheel(1, 8192) },
        { "bank LSB default", 1, 138, nullptr, MidiMessage::controllerEvent(1, 32, 0) },
        { "tempo default", 1, 143, nullptr, MidiMessage::tempoMetaEvent(500000) },
        { "time signature default", 1, 144, nullptr, MidiMessage::timeSignatureMetaEvent(4, 4) },
        { "marker template", 1, 150, &marker, marker },
        { "lyric default", 1, 149, nullptr, meta(5) },
        { "device name default", 1, 154, nullptr, meta(9) },
    };
    for (auto const& c : cases)
    {
        auto const message = midi::createEventOn(c.channel, c.id, c.source);
        // The raw bytes are compared too, since a description need not show what a meta event
        // holds. Timestamps are not compared.
        EXPECT_TRUE(message.getDescription() == c.expected.getDescription()
                    && juce::MemoryBlock(message.getRawData(), (size_t) message.getRawDataSize())
                           == juce::MemoryBlock(c.expected.getRawData(), (size_t) c.expected.getRawDataSize()))
            << c.what << ": " << message.getDescription();
        EXPECT_EQ(midi::getEventIdx(message), c.id) << c.what;
    }
    // 155 is the first id past the table, so what is made for it has no row.
    EXPECT_EQ(midi::getEventIdx(midi::createEventOn(1, 155, nullptr)), -1);
}

TEST(EventIds, ValuesAreReadAndCopiedWithinAKind)
{
    struct Case
    {
        char const* what;
        MidiMessage message;
        int value; // -7: left as it was
        char const* text;
    };
    // A tempo reads as beats per minute: 60000000 / 461538 gives 130. Flats are negative. The
    // denominator of a time signature is stored as a power of two, so the bytes 7 and 3 read as
    // 7/8 even without the last two bytes, while one byte is too short. 0xFD is not valid UTF-8
    // and turns into the replacement character, three bytes in the expected text.
    Case const cases[] = {
        { "note", MidiMessage::noteOn(1, 60, (juce::uint8) 99), 99, "" },
        { "aftertouch", MidiMessage::aftertouchChange(1, 60, 33), 33, "" },
        { "controller", MidiMessage::controllerEvent(1, 7, 101), 101, "" },
        { "pitch wheel", MidiMessage::pitchWheel(1, 12345), 12345, "" },
        { "program", MidiMessage::programChange(1, 42), 42, "" },
        { "tempo", MidiMessage::tempoMetaEvent(461538), 130, "" },
        { "key signature", MidiMessage::keySignatureMetaEvent(-3, false), -3, "" },
        { "time signature", MidiMessage::timeSignatureMetaEvent(6, 8), -7, "6/8" },
        { "lyric", meta(5, "la la"), -7, "la la" },
        { "device name", meta(9, "Synth"), -7, "Synth" },
        { "channel pressure", MidiMessage::channelPressureChange(1, 50), -7, "" },
        // Meta events as a file may hold them: checked before they are read.
        { "tempo of one byte", raw({ 0xFF, 0x51, 0x01, 0x07 }), -7, "" },
        { "tempo of 0", raw({ 0xFF, 0x51, 0x03, 0x00, 0x00, 0x00 }), -7, "" },
        { "time signature 4/2^161", raw({ 0xFF, 0x58, 0x04, 0x04, 0xA1, 0x18, 0x08 }), -7, "" },
        { "time signature 0/4", raw({ 0xFF, 0x58, 0x04, 0x00, 0x02, 0x18, 0x08 }), -7, "" },
        { "time signature of one byte", raw({ 0xFF, 0x58, 0x01, 0x04 }), -7, "" },
        { "time signature of two bytes", raw({ 0xFF, 0x58, 0x02, 0x07, 0x03 }), -7, "7/8" },
        { "key signature of 100 sharps", raw({ 0xFF, 0x59, 0x02, 0x64, 0x00 }), -7, "" },
        { "key signature of one byte", raw({ 0xFF, 0x59, 0x01, 0x03 }), -7, "" },
        { "lyric ending in a bad byte", raw({ 0xFF, 0x05, 0x02, 'a', 0xFD }), -7, "a\xEF\xBF\xBD" },
    };
    for (auto const& c : cases)
    {
        // The preset is a number that no row has as its reading, so it shows whether
        // getMessageValue wrote to it.
        int value = -7;
        juce::String text;
        midi::getMessageValue(c.message, value, text);
        EXPECT_EQ(value, c.value) << c.what;
        EXPECT_EQ(text, juce::String::fromUTF8(c.text)) << c.what;
    }

    auto to = MidiMessage::controllerEvent(3, 7, 1).withTimeStamp(480.0);
    EXPECT_TRUE(midi::copyMidiMessageValue(MidiMessage::controllerEvent(1, 7, 77), to));
    EXPECT_EQ(to.getControllerValue(), 77);
    EXPECT_EQ(to.getChannel(), 3);
    EXPECT_EQ(to.getTimeStamp(), 480.0);
    // Volume and pan are both controllers but not the same one, so the copy is refused and 77
    // stays.
    EXPECT_FALSE(midi::copyMidiMessageValue(MidiMessage::controllerEvent(1, 10, 5), to));
    EXPECT_EQ(to.getControllerValue(), 77);

    // Two keys are two rows but one kind: the velocity goes over and key 50 stays.
    auto note = MidiMessage::noteOn(2, 50, (juce::uint8) 10);
    EXPECT_TRUE(midi::copyMidiMessageValue(MidiMessage::noteOn(1, 70, (juce::uint8) 120), note));
    EXPECT_EQ(note.getVelocity(), 120);
    EXPECT_EQ(note.getNoteNumber(), 50);

    // 16000 does not fit in one 7-bit data byte, so the copy has to handle the full 14-bit value.
    auto wheel = MidiMessage::pitchWheel(4, 0);
    EXPECT_TRUE(midi::copyMidiMessageValue(MidiMessage::pitchWheel(1, 16000), wheel));
    EXPECT_EQ(wheel.getPitchWheelValue(), 16000);
    EXPECT_EQ(wheel.getChannel(), 4);

    auto program = MidiMessage::programChange(1, 0);
    EXPECT_TRUE(midi::copyMidiMessageValue(MidiMessage::programChange(9, 64), program));
    EXPECT_EQ(program.getProgramChangeNumber(), 64);
    EXPECT_FALSE(midi::copyMidiMessageValue(MidiMessage::noteOn(1, 1, (juce::uint8) 1), program));
}

TEST(MetaEvents, ReadersRefuseShortAndOutOfRangeEvents)
{
    using midi::TimeSignature;
    // 500000 µs is 0.5 s. The payload must have exactly three bytes: two and four are both
    // refused.
    EXPECT_EQ(midi::tempoSecondsPerQuarter(MidiMessage::tempoMetaEvent(500000)), 0.5);
    EXPECT_EQ(midi::tempoSecondsPerQuarter(raw({ 0xFF, 0x51, 0x02, 0x07, 0xA1 })), std::nullopt);
    EXPECT_EQ(midi::tempoSecondsPerQuarter(raw({ 0xFF, 0x51, 0x04, 0x07, 0xA1, 0x20, 0x00 })), std::nullopt);
    EXPECT_EQ(midi::tempoSecondsPerQuarter(MidiMessage::noteOn(1, 60, (juce::uint8) 1)), std::nullopt);

    EXPECT_EQ(midi::timeSignatureOf(MidiMessage::timeSignatureMetaEvent(6, 8)), TimeSignature(6, 8));
    // The second byte is the power of two of the denominator. 7 gives 128, which is still
    // accepted, 8 would give 256, and 0 would give a denominator of 1.
    EXPECT_EQ(midi::timeSignatureOf(raw({ 0xFF, 0x58, 0x04, 0x04, 0x07, 0x18, 0x08 })), TimeSignature(4, 128));
    EXPECT_EQ(midi::timeSignatureOf(raw({ 0xFF, 0x58, 0x04, 0x04, 0x08, 0x18, 0x08 })), std::nullopt);
    EXPECT_EQ(midi::timeSignatureOf(raw({ 0xFF, 0x58, 0x04, 0x04, 0x00, 0x18, 0x08 })), std::nullopt);

    bool minor = false;
    EXPECT_EQ(midi::keySignatureOf(MidiMessage::keySignatureMetaEvent(-3, true), minor), -3);
    EXPECT_TRUE(minor);
    // Seven sharps is still in range. The call before left minor true, so the check below shows
    // that the reader also writes it for a major key.
    EXPECT_EQ(midi::keySignatureOf(raw({ 0xFF, 0x59, 0x02, 0x07, 0x00 }), minor), 7);
    EXPECT_FALSE(minor);
    EXPECT_EQ(midi::keySignatureOf(raw({ 0xFF, 0x59, 0x02, 0xF8, 0x00 }), minor), std::nullopt); // -8
    // The second byte is the mode, 0 for major and 1 for minor, so 2 is refused.
    EXPECT_EQ(midi::keySignatureOf(raw({ 0xFF, 0x59, 0x02, 0x00, 0x02 }), minor), std::nullopt);

    // A malformed meta event fails here, while a message that is no meta event passes, as the
    // note-on below does.
    EXPECT_FALSE(midi::isSoundMetaEvent(raw({ 0xFF, 0x51, 0x01, 0x07 })));
    EXPECT_TRUE(midi::isSoundMetaEvent(meta(6, "Main A")));
    EXPECT_TRUE(midi::isSoundMetaEvent(MidiMessage::noteOn(1, 60, (juce::uint8) 1)));
}
