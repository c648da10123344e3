#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

namespace kormi::midi
{
/*  Event ids: the rows of the event table that filters, the MIDI editor and the
    held-event state address events by. 0..127 are the notes of those keys; the rest
    are named here. They are stored as bit numbers of events filters in settings and
    style files, so they never change.
*/
namespace EventId
{
constexpr int Sustain = 128; // controller 64
constexpr int Sostenuto = 129; // controller 66
constexpr int Soft = 130; // controller 67
constexpr int ProgramChange = 131;
constexpr int Volume = 132; // controller 7
constexpr int Expression = 133; // controller 11
constexpr int Pan = 134; // controller 10
constexpr int PitchWheel = 135;
constexpr int Modulation = 136; // controller 1
constexpr int BankSelectMSB = 137; // controller 0
constexpr int BankSelectLSB = 138; // controller 32
constexpr int Reverb1 = 139; // controller 91
constexpr int Reverb2 = 140; // controller 106
constexpr int Chorus = 141; // controller 93
constexpr int Delay = 142; // controller 107
constexpr int Tempo = 143; // meta 0x51
constexpr int TimeSig = 144; // meta 0x58
constexpr int Text = 145; // meta 0x01; 145..151 are meta 0x01..0x07
constexpr int Marker = 150; // meta 0x06
constexpr int CuePoint = 151; // meta 0x07
constexpr int KeySignature = 152; // meta 0x59
constexpr int ProgramName = 153; // meta 0x08
constexpr int DeviceName = 154; // meta 0x09
constexpr int Count = 155;
constexpr int FirstController = Sustain;
constexpr int LastController = Delay;
constexpr int FirstMeta = Tempo;
} // namespace EventId

/*  The event id of a message: the key for note-on, note-off and polyphonic
    aftertouch; the ids of EventId for the listed controllers, program change, pitch
    wheel and meta events; -1 for anything else.
*/
int getEventIdx(juce::MidiMessage const& message) noexcept;

/** "Note" for ids 0..127, the row's label for 128..154, an empty text otherwise. */
juce::String eventIdToString(int id);

/** Note-on with a velocity above 0, or controller 64, 66 or 67 at 64 or more. */
bool isEventOn(juce::MidiMessage const& message) noexcept;

/** Note-off, note-on with velocity 0, or controller 64, 66 or 67 below 64. */
bool isEventOff(juce::MidiMessage const& message) noexcept;

/*  The message that starts an event of that id on a channel (clamped to 1..16).
    Notes: a note-on with the velocity of a note template, else 100 (never 0, which
    would be a note-off). Pedals without a template: pressed (value 127).
    Other rows: a copy of a template of the same row moved to the channel, else a
    default of the kind (controller 0, program 0, pitch wheel centred, tempo 120 bpm,
    4/4, C major, an empty text). An id outside 0..154 gives JUCE's default message.
*/
juce::MidiMessage createEventOn(int channel, int id, juce::MidiMessage const* source);

/*  Copies the value part (note velocity, aftertouch or controller value, program,
    pitch-wheel value) of from into to, which must be a message of the same kind
    (same controller number for controllers). Returns false and leaves to unchanged
    otherwise. Channel, key and time stamp of to are kept.
*/
bool copyMidiMessageValue(juce::MidiMessage const& from, juce::MidiMessage& to);

/*  The value of a message: velocity for notes, data 2 for aftertouch and controllers,
    data 1 + 128 * data 2 for the pitch wheel, the program, the rounded beats per
    minute of a tempo, the sharps (positive) or flats (negative) of a key signature;
    text receives "n/d" for a time signature and the text of meta events 0x01..0x09.
    What a kind does not set is left as it was.
*/
void getMessageValue(juce::MidiMessage const& message, int& value, juce::String& text);

struct TimeSignature;

/*  Meta events come from files and may be short or out of range; JUCE's accessors
    read them unchecked. These read them checked, and give nothing for a message that
    is not of the kind or does not hold a sound value.
*/

/** Seconds per quarter note of a tempo event of three data bytes that is not 0. */
std::optional<double> tempoSecondsPerQuarter(juce::MidiMessage const& message) noexcept;

/** A time-signature event of at least two data bytes: numerator 1..255, denominator 2^1..2^7. */
std::optional<TimeSignature> timeSignatureOf(juce::MidiMessage const& message) noexcept;

/** A key-signature event of two data bytes: sharps (positive) or flats (negative), -7..7. */
std::optional<int> keySignatureOf(juce::MidiMessage const& message, bool& minor) noexcept;

/** False for a tempo, time-signature or key-signature event that the readers above refuse. */
bool isSoundMetaEvent(juce::MidiMessage const& message) noexcept;

/** The text of a text-like meta event (0x01..0x0F), decoded leniently (see kormi::textFromBytes). */
juce::String textOfMetaEvent(juce::MidiMessage const& message);
} // namespace kormi::midi
