#include "kormi/midi/EventHolder.h"

#include <algorithm>
#include <atomic>
#include <cstddef>

namespace kormi::midi
{
namespace
{
// The word in front of a holder on the heap: its block, or null.
constexpr size_t kWord = sizeof(void*);
static_assert(alignof(EventHolder) <= kWord);

constexpr size_t kSlot = (kWord + sizeof(EventHolder) + kWord - 1) / kWord * kWord;
} // namespace

/*  A block's header; its slots follow. `live` counts the slots not given back: the
    holders made in the block and not yet deleted, and the slots its batch has not
    used yet.
*/
struct EventHolder::Block
{
    std::atomic<size_t> live;

    static constexpr size_t header() noexcept { return (sizeof(Block) + kWord - 1) / kWord * kWord; }

    static Block* create(size_t capacity)
    {
        void* memory = ::operator new(header() + capacity * kSlot);
        return ::new (memory) Block { capacity };
    }

    /** The holder's place in slot `index`, its word set to this block. */
    void* holderAt(size_t index) noexcept
    {
        auto* slot = reinterpret_cast<std::byte*>(this) + header() + index * kSlot;
        *reinterpret_cast<Block**>(slot) = this;
        return slot + kWord;
    }

    static Block* of(void const* holder) noexcept
    {
        return *reinterpret_cast<Block* const*>(static_cast<std::byte const*>(holder) - kWord);
    }

    /** Gives back `count` slots; the last one frees the block. */
    void release(size_t count) noexcept
    {
        if (live.fetch_sub(count, std::memory_order_acq_rel) == count)
        {
            this->~Block();
            ::operator delete(this);
        }
    }
};

void* EventHolder::operator new(std::size_t size)
{
    auto* memory = static_cast<std::byte*>(::operator new(kWord + size));
    *reinterpret_cast<Block**>(memory) = nullptr;
    return memory + kWord;
}

void* EventHolder::operator new(std::size_t, EventHolderBatch& batch)
{
    return batch.slot();
}

void EventHolder::operator delete(void* memory) noexcept
{
    if (memory == nullptr)
        return;
    if (auto* block = Block::of(memory))
        block->release(1);
    else
        ::operator delete(static_cast<std::byte*>(memory) - kWord);
}

void EventHolder::operator delete(void* memory, EventHolderBatch&) noexcept
{
    // A holder whose construction threw: its slot goes back.
    operator delete(memory);
}

void EventHolder::deleteAll(EventHolder* const* first, EventHolder* const* last) noexcept
{
    // The holders of one block mostly come in a row: one release for the row.
    Block* block = nullptr;
    size_t count = 0;
    for (; first != last; ++first)
    {
        auto* holder = *first;
        auto* own = Block::of(holder);
        if (own == nullptr)
        {
            delete holder;
            continue;
        }
        holder->~EventHolder();
        if (own != block)
        {
            if (block != nullptr)
                block->release(count);
            block = own;
            count = 0;
        }
        ++count;
    }
    if (block != nullptr)
        block->release(count);
}

EventHolderBatch::~EventHolderBatch()
{
    // A full block may be gone already, with its last holder.
    if (m_pBlock != nullptr && m_used < m_capacity)
        m_pBlock->release(m_capacity - m_used);
}

void* EventHolderBatch::slot()
{
    if (m_pBlock == nullptr || m_used == m_capacity)
    {
        // The full block is left to its holders.
        m_pBlock = EventHolder::Block::create(m_nextCapacity);
        m_capacity = m_nextCapacity;
        m_used = 0;
        m_nextCapacity = std::min<size_t>(m_nextCapacity * 2, 1024);
    }
    return m_pBlock->holderAt(m_used++);
}

std::unique_ptr<EventHolder> EventHolderBatch::make(juce::MidiMessage&& message)
{
    return std::unique_ptr<EventHolder>(new (*this) EventHolder(std::move(message)));
}

std::unique_ptr<EventHolder> EventHolderBatch::make(juce::MidiMessage const& message)
{
    return std::unique_ptr<EventHolder>(new (*this) EventHolder(message));
}
} // namespace kormi::midi
