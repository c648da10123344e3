/*
 * Translates between JUCE MIDI messages and event ids: getEventIdx goes from message to id,
 * createEventOn from id to message. Both rest on one table for the ids from 128 up and on
 * metaType, so a controller or meta event has its number in one place. The checked readers of
 * tempo, time signature and key signature serve getMessageValue as well as isSoundMetaEvent, so
 * both refuse the same events. Nothing here keeps state between calls.
 */
#include "kormi/midi/Events.h"

#include "kormi/Strings.h"
#include "kormi/midi/TimeSignature.h"

#include <cmath>

namespace kormi::midi
{
namespace
{
// One row for an id from 128 up. The row's index is the id minus 128, so id 135 finds row 7, the
// pitch wheel.
struct Row
{
    int controller; // -1 for rows that are not controllers
    // EventsFilter derives its XML attribute names from this text too, so a changed label would no
    // longer match filters already stored.
    char const* label;
};

// Rows 128..154, in id order.
Row const rows_S[EventId::Count - 128] = {
    { 64, "Sustain" },
    { 66, "Sostenuto" },
    { 67, "Soft" },
    { -1, "Program Change" },
    { 7, "Volume" },
    { 11, "Expression" },
    { 10, "Pan" },
    { -1, "Pitch Wheel" },
    { 1, "Modulation Wheel" },
    { 0, "Bank Select(MSB)" },
    { 32, "Bank Select(LSB)" },
    { 91, "Reverb1" },
    { 106, "Reverb2" },
    { 93, "Chorus" },
    { 107, "Delay" },
    { -1, "Tempo" },
    { -1, "Time Signature" },
    { -1, "Text" },
    { -1, "Copyright" },
    { -1, "Track Name" },
    { -1, "Instrument Name" },
    { -1, "Lyric" },
    { -1, "Marker" },
    { -1, "Cue Point" },
    { -1, "Key Signature" },
    { -1, "Program Name" },
    { -1, "Device Name" },
};

// Searches the table backwards, from controller number to id: 7 gives 132. The program change and
// pitch wheel rows lie inside the searched range, but their -1 equals no controller number.
int controllerId(int controller) noexcept
{
    for (int id = EventId::FirstController; id <= EventId::LastController; ++id)
        if (rows_S[id - 128].controller == controller)
            return id;
    return -1;
}

// The meta-event type of a meta row, -1 for other rows.
int metaType(int id) noexcept
{
    if (id == EventId::Tempo)
        return 0x51;
    if (id == EventId::TimeSig)
        return 0x58;
    // These ids run in step with the meta types: 145 gives 1 and 150 gives 6.
    if (id >= EventId::Text && id <= EventId::CuePoint)
        return id - EventId::Text + 1;
    if (id == EventId::KeySignature)
        return 0x59;
    if (id == EventId::ProgramName)
        return 0x08;
    if (id == EventId::DeviceName)
        return 0x09;
    return -1;
}

// Picks out the controllers that have an on and an off state, split at value 64; other controllers
// are neither on nor off.
bool isPedal(juce::MidiMessage const& message) noexcept
{
    if (!message.isController())
        return false;
    auto const number = message.getControllerNumber();
    return number == 64 || number == 66 || number == 67;
}

// Rebuilds the message from a copy of its raw bytes with one byte replaced, so the status byte,
// its channel and the time stamp stay. Byte 0 is the status: index 2 is a velocity or controller
// value, index 1 a program number.
juce::MidiMessage withValueByte(juce::MidiMessage const& message, int byteIndex, int value)
{
    if (byteIndex >= message.getRawDataSize())
        return message;
    juce::MemoryBlock bytes(message.getRawData(), (size_t) message.getRawDataSize());
    // A data byte above 127 would have its top bit set and read as a status byte, hence the clamp.
    static_cast<juce::uint8*>(bytes.getData())[byteIndex] = (juce::uint8) juce::jlimit(0, 127, value);
    return juce::MidiMessage(bytes.getData(), (int) bytes.getSize(), message.getTimeStamp());
}

// Expects an id of 128..154, which createEventOn has checked. The order of the tests matters:
// program change and pitch wheel lie within the controller range but have -1 as their controller,
// so they must be taken out first.
juce::MidiMessage defaultMessage(int channel, int id)
{
    if (id == EventId::ProgramChange)
        return juce::MidiMessage::programChange(channel, 0);
    if (id == EventId::PitchWheel)
        return juce::MidiMessage::pitchWheel(channel, 8192);
    // The pedals come before the general controller test, which would match them too and give 0, a
    // released pedal.
    if (id >= EventId::Sustain && id <= EventId::Soft)
        return juce::MidiMessage::controllerEvent(channel, rows_S[id - 128].controller, 127);
    if (id <= EventId::LastController)
        return juce::MidiMessage::controllerEvent(channel, rows_S[id - 128].controller, 0);
    if (id == EventId::Tempo)
        return juce::MidiMessage::tempoMetaEvent(500000); // 120 beats per minute
    if (id == EventId::TimeSig)
        return juce::MidiMessage::timeSignatureMetaEvent(4, 4);
    if (id == EventId::KeySignature)
        return juce::MidiMessage::keySignatureMetaEvent(0, false);
    // What remains are the text types; id 153, for example, gives an empty text of type 8.
    return juce::MidiMessage::textMetaEvent(metaType(id), {});
}
} // namespace

int getEventIdx(juce::MidiMessage const& message) noexcept
{
    if (message.isNoteOnOrOff() || message.isAftertouch())
        return message.getNoteNumber();
    if (message.isController())
        return controllerId(message.getControllerNumber());
    if (message.isProgramChange())
        return EventId::ProgramChange;
    if (message.isPitchWheel())
        return EventId::PitchWheel;
    if (message.isMetaEvent())
    {
        auto const type = message.getMetaEventType();
        // A type without a row, such as end of track (0x2F), runs through the loop and ends at -1.
        for (int id = EventId::FirstMeta; id < EventId::Count; ++id)
            if (metaType(id) == type)
                return id;
    }
    return -1;
}

juce::String eventIdToString(int id)
{
    if (id >= 0 && id < 128)
        return "Note";
    if (id >= 128 && id < EventId::Count)
        return rows_S[id - 128].label;
    return {};
}

bool isEventOn(juce::MidiMessage const& message) noexcept
{
    // With false, JUCE does not count a note-on of velocity 0; isEventOff passes true and does
    // count it, so a note message is exactly one of the two.
    if (message.isNoteOn(false))
        return true;
    return isPedal(message) && message.getControllerValue() >= 64;
}

bool isEventOff(juce::MidiMessage const& message) noexcept
{
    if (message.isNoteOff(true))
        return true;
    return isPedal(message) && message.getControllerValue() < 64;
}

juce::MidiMessage createEventOn(int channel, int id, juce::MidiMessage const* source)
{
    channel = juce::jlimit(1, 16, channel);
    if (id < 0 || id >= EventId::Count)
        return {};

    if (id < 128)
    {
        juce::uint8 velocity = 100;
        // The template's key need not be id: only its velocity is used. A note-off with a release
        // velocity above 0 lends that one.
        if (source != nullptr && source->isNoteOnOrOff() && source->getVelocity() > 0)
            velocity = source->getVelocity();
        return juce::MidiMessage::noteOn(channel, id, velocity);
    }

    // A template of another row is ignored and the default is used. A copied template keeps its
    // time stamp, while messages built anew are stamped 0.
    if (source != nullptr && getEventIdx(*source) == id)
    {
        auto copy = *source;
        // JUCE reports channel 0 for messages that have none, such as meta events; those are
        // copied as they are.
        if (copy.getChannel() != 0)
            copy.setChannel(channel);
        return copy;
    }
    return defaultMessage(channel, id);
}

bool copyMidiMessageValue(juce::MidiMessage const& from, juce::MidiMessage& to)
{
    if ((from.isNoteOnOrOff() && to.isNoteOnOrOff()) || (from.isAftertouch() && to.isAftertouch()))
    {
        // Byte 2 holds the velocity of a note and the pressure of an aftertouch, so one raw read
        // serves both kinds.
        to = withValueByte(to, 2, from.getRawData()[2]);
        return true;
    }
    if (from.isController() && to.isController() && from.getControllerNumber() == to.getControllerNumber())
    {
        to = withValueByte(to, 2, from.getControllerValue());
        return true;
    }
    if (from.isProgramChange() && to.isProgramChange())
    {
        to = withValueByte(to, 1, from.getProgramChangeNumber());
        return true;
    }
    if (from.isPitchWheel() && to.isPitchWheel())
    {
        // The wheel's value spans two data bytes, so the message is built anew; the factory stamps
        // it 0, and the old time stamp has to be put back.
        auto const timeStamp = to.getTimeStamp();
        to = juce::MidiMessage::pitchWheel(to.getChannel(), from.getPitchWheelValue()).withTimeStamp(timeStamp);
        return true;
    }
    return false;
}

void getMessageValue(juce::MidiMessage const& message, int& value, juce::String& text)
{
    if (message.isNoteOnOrOff())
        value = message.getVelocity();
    else if (message.isAftertouch())
        value = message.getAfterTouchValue();
    else if (message.isController())
        value = message.getControllerValue();
    else if (message.isPitchWheel())
        value = message.getPitchWheelValue();
    else if (message.isProgramChange())
        value = message.getProgramChangeNumber();
    else if (message.isTempoMetaEvent())
    {
        // 500000 microseconds per quarter are 0.5 seconds, which gives 60 / 0.5 = 120. A refused
        // tempo leaves value alone.
        if (auto const seconds = tempoSecondsPerQuarter(message))
            value = (int) std::lround(60.0 / *seconds);
    }
    else if (message.isKeySignatureMetaEvent())
    {
        // The reader needs somewhere to put the mode, but it is not passed on: C major and A minor
        // both give 0.
        bool minor = false;
        if (auto const key = keySignatureOf(message, minor))
            value = *key;
    }
    else if (message.isTimeSignatureMetaEvent())
    {
        if (auto const signature = timeSignatureOf(message))
            text = signature->toString();
    }
    else if (message.isTextMetaEvent() && message.getMetaEventType() <= 0x09)
        text = textOfMetaEvent(message);
}

namespace
{
/** The data bytes of a meta event of that type, or null when the message is not one. */
uint8_t const* metaData(juce::MidiMessage const& message, int type, int& length) noexcept
{
    if (!message.isMetaEvent() || message.getMetaEventType() != type)
        return nullptr;
    // Written only on a match, so the readers test the pointer before they trust the length.
    length = message.getMetaEventLength();
    return message.getMetaEventData();
}
} // namespace

std::optional<double> tempoSecondsPerQuarter(juce::MidiMessage const& message) noexcept
{
    int length = 0;
    auto const* d = metaData(message, 0x51, length);
    if (d == nullptr || length != 3)
        return std::nullopt;
    // Three bytes, highest first: 07 A1 20 is 500000, returned as 0.5 seconds.
    auto const microseconds = (uint32_t(d[0]) << 16) | (uint32_t(d[1]) << 8) | uint32_t(d[2]);
    // Zero would make getMessageValue divide by 0.
    if (microseconds == 0)
        return std::nullopt;
    return microseconds / 1000000.0;
}

std::optional<TimeSignature> timeSignatureOf(juce::MidiMessage const& message) noexcept
{
    int length = 0;
    auto const* d = metaData(message, 0x58, length);
    if (d == nullptr || length < 2 || d[0] == 0 || d[1] < 1 || d[1] > 7)
        return std::nullopt;
    // The second byte is the power of two of the denominator: bytes 6 and 3 give 6/8.
    return TimeSignature(d[0], 1 << d[1]);
}

std::optional<int> keySignatureOf(juce::MidiMessage const& message, bool& minor) noexcept
{
    int length = 0;
    auto const* d = metaData(message, 0x59, length);
    if (d == nullptr || length != 2)
        return std::nullopt;
    // The byte is signed: 0xFD is -3, three flats. Without the narrow cast it would be 253 and
    // fail the range test.
    auto const sharps = (int) (int8_t) d[0];
    if (sharps < -7 || sharps > 7 || d[1] > 1)
        return std::nullopt;
    // Set only once both bytes have passed; on a refusal the caller's minor is unchanged.
    minor = d[1] == 1;
    return sharps;
}

bool isSoundMetaEvent(juce::MidiMessage const& message) noexcept
{
    bool minor = false;
    // JUCE gives type -1 for a message that is not a meta event, so such messages reach the
    // default and count as sound.
    switch (message.getMetaEventType())
    {
        case 0x51: return tempoSecondsPerQuarter(message).has_value();
        case 0x58: return timeSignatureOf(message).has_value();
        case 0x59: return keySignatureOf(message, minor).has_value();
        default: return true;
    }
}

juce::String textOfMetaEvent(juce::MidiMessage const& message)
{
    if (!message.isTextMetaEvent())
        return {};
    return textFromBytes(message.getMetaEventData(), (size_t) message.getMetaEventLength());
}
} // namespace kormi::midi
