/*
 * Computes the shift of a played key and rewrites the note number of a message in place. A
 * sounding note-on takes its shift from the arguments through noteOnShift; other messages take the
 * one stored for their held key, so a release passes only after the owner has recorded the
 * note-on.
 */
#include "vantelo/arranger/RtTransposition.h"

#include "vantelo/settings/Options.h"

namespace vantelo
{
RtTransposition::RtTransposition(int channels, int const* transposition, int const* octave, int (*split)())
    : Host(channels), m_pTransposition(transposition), m_pOctave(octave), m_pSplit(split)
{
}

RtTransposition::~RtTransposition() = default;

int RtTransposition::noteOnShift(int key, int transposition, int octave) const
{
    // With option 69 the octave moves only the keys from the split upward.
    auto shift = 12 * octave;
    // Split 60, transposition 2, octave 1: key 59 gets 2, key 60 gets 14.
    if (Settings::getBool(Settings::Id::octave_to_melody_only) && m_pSplit != nullptr && m_pSplit() > key)
        shift = 0;
    return transposition + shift;
}

bool RtTransposition::getMessageWithTransposition(juce::MidiMessage& message, int transposition, int octave)
{
    // A note-on with velocity 0 is a release in MIDI, so it is not matched here and takes the
    // recorded shift below.
    if (message.isNoteOn(false))
    {
        auto const key = message.getNoteNumber();
        auto const moved = key + noteOnShift(key, transposition, octave);
        if (moved < 0 || moved > 127)
            return false;
        message.setNoteNumber(moved);
        return true;
    }

    if (message.getRawDataSize() < 2)
        return false;
    auto const* data = message.getRawData();
    auto const status = (int) data[0];
    auto slot = status < 0xF0 ? (status & 0x0F) + 1 : 0;
    if (slot >= (int) m_channels.size())
        slot = 0;
    auto const event = (int) data[1];
    if (event >= kormi::midi::EventsState::EVENTS_COUNT_S)
        return false;

    auto const& record = m_channels[(size_t) slot];
    if (record.m_counts[(size_t) event] < 1)
        return false;
    if (message.isNoteOnOrOff() || message.isAftertouch())
    {
        auto const shift = record.m_events[(size_t) event].m_transposition;
        // Key 5 with shift -12 gives -7, wrapped to 121.
        message.setNoteNumber(((event + shift) % 128 + 128) % 128);
    }
    return true;
}
} // namespace vantelo
