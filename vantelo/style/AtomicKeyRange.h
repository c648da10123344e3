#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>

namespace vantelo
{
/*  A MIDI key range (start, end excluded) kept as one atomic 64-bit word: the start in
    the high half, the end in the low half. The message thread stores a new range in one
    step and the MIDI thread routing a note loads it whole, so a note is never routed by
    a range with the new start and the old end. Reads and writes like a juce::Range<int>.
*/
class AtomicKeyRange
{
public:
    AtomicKeyRange(juce::Range<int> range) noexcept : m_word(pack(range)) {}
    AtomicKeyRange(AtomicKeyRange const& other) noexcept : m_word(other.m_word.load(std::memory_order_relaxed)) {}

    AtomicKeyRange& operator=(juce::Range<int> range) noexcept
    {
        store(range);
        return *this;
    }
    AtomicKeyRange& operator=(AtomicKeyRange const& other) noexcept
    {
        store(other.load());
        return *this;
    }

    juce::Range<int> load() const noexcept { return unpack(m_word.load(std::memory_order_relaxed)); }
    void store(juce::Range<int> range) noexcept { m_word.store(pack(range), std::memory_order_relaxed); }
    operator juce::Range<int>() const noexcept { return load(); }

    int getStart() const noexcept { return load().getStart(); }
    int getEnd() const noexcept { return load().getEnd(); }

    friend bool operator==(AtomicKeyRange const& a, juce::Range<int> b) noexcept { return a.load() == b; }
    friend bool operator==(AtomicKeyRange const& a, AtomicKeyRange const& b) noexcept { return a.load() == b.load(); }

private:
    static uint64_t pack(juce::Range<int> range) noexcept
    {
        return ((uint64_t) (uint32_t) range.getStart() << 32) | (uint64_t) (uint32_t) range.getEnd();
    }
    static juce::Range<int> unpack(uint64_t word) noexcept
    {
        // Range's constructor orders its two ends; stored ranges are already ordered.
        return juce::Range<int>((int) (uint32_t) (word >> 32), (int) (uint32_t) word);
    }

    std::atomic<uint64_t> m_word;
    static_assert(std::atomic<uint64_t>::is_always_lock_free);
};
} // namespace vantelo
