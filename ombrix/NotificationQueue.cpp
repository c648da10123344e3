/*
 * Hands parameter and bypass changes from the posting thread to the message thread. post() fills
 * one slot and wakes the message thread, where Wake::poll() runs drain() to empty the queue and
 * make the entities' calls. m_fifo only hands out indices; the messages themselves lie in m_slots.
 */
#include "ombrix/NotificationQueue.h"

#include "ombrix/Entity.h"

namespace ombrix
{
NotificationQueue::NotificationQueue() : m_slots(static_cast<size_t>(capacity))
{
    kormi::MessageThreadWake::Hold const hold;
    m_pWake = std::make_unique<Wake>(*this);
}

NotificationQueue::~NotificationQueue()
{
    kormi::MessageThreadWake::Hold const hold;
    m_pWake.reset();
}

bool NotificationQueue::post(Entity* entity, Kind kind, unsigned id, bool bypass)
{
    {
        // juce::AbstractFifo allows a single writer at a time, so posting threads take turns here.
        juce::SpinLock::ScopedLockType lock(m_writeLock);
        auto scope = m_fifo.write(1);
        // The FIFO keeps one slot free, so the queue is full at 4095 messages.
        if (scope.blockSize1 < 1)
            return false;
        auto& slot = m_slots[static_cast<size_t>(scope.startIndex1)];
        slot.entity = entity; // the entity made its shared pointer at construction: no allocation
        slot.kind = kind;
        slot.id = id;
        slot.bypass = bypass;
    }
    kormi::MessageThreadWake::wake();
    return true;
}

bool NotificationQueue::Wake::poll()
{
    if (!pending())
        return false;
    m_queue.drain();
    return true;
}

void NotificationQueue::drain()
{
    for (;;)
    {
        Slot taken;
        {
            // The scope ends before the entity is called, so a listener that posts finds this slot
            // free again. The reference is cleared inside it, while no writer can reuse the slot.
            auto scope = m_fifo.read(1);
            if (scope.blockSize1 < 1)
                return;
            auto& slot = m_slots[static_cast<size_t>(scope.startIndex1)];
            taken = slot;
            slot.entity = nullptr;
        }
        auto* entity = taken.entity.get();
        if (entity == nullptr)
            continue;
        switch (taken.kind)
        {
            case Kind::IntParameter:
                if (auto* p = entity->intParameter(taken.id))
                {
                    entity->parameterChanged(p);
                    entity->notifyListeners(p);
                }
                break;
            case Kind::FloatParameter:
                if (auto* p = entity->floatParameter(taken.id))
                {
                    entity->parameterChanged(p);
                    entity->notifyListeners(p);
                }
                break;
            case Kind::Bypass: entity->notifyBypass(taken.bypass); break;
        }
    }
}
} // namespace ombrix
