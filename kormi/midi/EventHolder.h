#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace kormi::midi
{
class EventHolderBatch;

/*  One event of a MessageSequence: a MIDI message whose time stamp is its tick, the
    link to its partner (the off event of an on event, the on event of an off event;
    null when unmatched) and a flags word.

    Holders are owned by their sequence, each one on its own, so a holder's address
    stays valid while the sequence grows or is sorted; it dies only when the sequence
    deletes it (deleteEventIf, clear, destruction). removeEvent hands ownership to the
    caller. A holder is either its own allocation or a slot of a block that a batch
    made many holders in (EventHolderBatch); `delete` frees either kind, and a block
    goes with the last of its holders.

    Threads: the model is edited on the message thread; the playback engine reads
    holders and writes the played mark on the audio thread under the audio-block lock.
*/
struct EventHolder final
{
    // Bit 0 of m_flags: the engine has played this note (chord switch, retrigger).
    static constexpr uint32_t FLAG_PLAYED = 1u;

    EventHolder() = default;
    explicit EventHolder(juce::MidiMessage const& message) : m_message(message) {}
    explicit EventHolder(juce::MidiMessage&& message) noexcept : m_message(std::move(message)) {}

    // Holders on the heap carry a word in front of them: their block, or null for a
    // holder of its own. `delete` frees either kind. The plain form stays out of line:
    // a caller that saw the global allocation inside it would take the class's delete on
    // a new-expression's unwinding path for a mismatched pair.
    [[gnu::noinline]] static void* operator new(std::size_t size);
    static void* operator new(std::size_t size, EventHolderBatch& batch);
    static void operator delete(void* memory) noexcept;
    static void operator delete(void* memory, EventHolderBatch& batch) noexcept;

    /** Deletes every holder of the range, as `delete` would one by one. */
    static void deleteAll(EventHolder* const* first, EventHolder* const* last) noexcept;

    double tick() const noexcept { return m_message.getTimeStamp(); }
    void setTick(double tick) noexcept { m_message.setTimeStamp(tick); }

    bool isPlayed() const noexcept { return (m_flags & FLAG_PLAYED) != 0; }
    void setPlayed(bool played) noexcept { m_flags = played ? (m_flags | FLAG_PLAYED) : (m_flags & ~FLAG_PLAYED); }

    juce::MidiMessage m_message;
    EventHolder* m_pMatched = nullptr;
    uint32_t m_flags = 0;

private:
    friend class EventHolderBatch;
    struct Block;
};

/*  Makes holders in blocks instead of one allocation each, for reading many events at
    once (a file's track): a block holds from 32 holders, doubling up to 1024, and is
    freed when its last holder is deleted. Slots are not reused: a block keeps the room
    of the holders deleted before the last one, and the slots the batch did not use are
    given back when the batch goes.
    A batch is used on one thread; its holders may be deleted on any.
*/
class EventHolderBatch
{
public:
    EventHolderBatch() = default;
    ~EventHolderBatch();
    EventHolderBatch(EventHolderBatch const&) = delete;
    EventHolderBatch& operator=(EventHolderBatch const&) = delete;

    std::unique_ptr<EventHolder> make(juce::MidiMessage&& message);
    std::unique_ptr<EventHolder> make(juce::MidiMessage const& message);

private:
    friend struct EventHolder;
    void* slot();

    EventHolder::Block* m_pBlock = nullptr;
    size_t m_capacity = 0;
    size_t m_used = 0;
    size_t m_nextCapacity = 32;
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
