#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

namespace kormi::midi
{
/*  One event of a MessageSequence: a MIDI message whose time stamp is its tick, the
    link to its partner (the off event of an on event, the on event of an off event;
    null when unmatched) and a flags word.

    Holders are allocated one by one and owned by their sequence, so a holder's address
    stays valid while the sequence grows or is sorted; it dies only when the sequence
    deletes it (deleteEventIf, clear, destruction). removeEvent hands ownership to the
    caller.

    Threads: the model is edited on the message thread; the playback engine reads
    holders and writes the played mark on the audio thread under the audio-block lock.
*/
struct EventHolder
{
    // Bit 0 of m_flags: the engine has played this note (chord switch, retrigger).
    static constexpr uint32_t FLAG_PLAYED = 1u;

    EventHolder() = default;
    explicit EventHolder(juce::MidiMessage const& message) : m_message(message) {}
    explicit EventHolder(juce::MidiMessage&& message) noexcept : m_message(std::move(message)) {}

    double tick() const noexcept { return m_message.getTimeStamp(); }
    void setTick(double tick) noexcept { m_message.setTimeStamp(tick); }

    bool isPlayed() const noexcept { return (m_flags & FLAG_PLAYED) != 0; }
    void setPlayed(bool played) noexcept { m_flags = played ? (m_flags | FLAG_PLAYED) : (m_flags & ~FLAG_PLAYED); }

    juce::MidiMessage m_message;
    EventHolder* m_pMatched = nullptr;
    uint32_t m_flags = 0;
};

/*  Tells whether an event is to be treated as absent, e.g. events about to be deleted
    that an overlap test must not see.
*/
class IEventHolderExists
{
public:
    virtual ~IEventHolderExists() = default;
    virtual bool exists(EventHolder const* holder) const = 0;
};

/** Reports exactly one stored holder (none when it was given null). */
class SingleEventHolderExists : public IEventHolderExists
{
public:
    explicit SingleEventHolderExists(EventHolder const* holder) noexcept : m_pHolder(holder) {}
    bool exists(EventHolder const* holder) const override { return holder != nullptr && holder == m_pHolder; }

private:
    EventHolder const* m_pHolder;
};
} // namespace kormi::midi
