#pragma once

#include "kormi/MessageThreadWake.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <memory>
#include <vector>

namespace ombrix
{
class Entity;

/*  Carries change notifications from any thread (in practice the audio thread) to the
    message thread. Each message names its entity by weak reference and the parameter
    by id; the message thread, woken by the first post after a quiet time
    (kormi::MessageThreadWake), drains the queue and makes the entity's calls
    (parameterChanged, then the listeners unless muted at that moment). A message for
    an entity deleted meanwhile does nothing. An empty queue costs no wake-up.

    The slots are allocated once; post() never allocates and takes only a spin lock
    held for a few instructions, and its wake-up is lock-free. When the queue is full
    the message is dropped (the value itself is already stored).

    One instance lives while any entity lives (HighlanderRef).
*/
class NotificationQueue
{
public:
    enum class Kind : int
    {
        IntParameter,
        FloatParameter,
        Bypass
    };

    NotificationQueue();
    ~NotificationQueue();

    /** Any thread; returns false when the queue was full. */
    bool post(Entity* entity, Kind kind, unsigned id, bool bypass = false);

    /** Message thread: makes the calls of every queued message now. */
    void drain();

    static constexpr int capacity = 4096;

private:
    struct Slot
    {
        juce::WeakReference<Entity> entity;
        Kind kind = Kind::FloatParameter;
        unsigned id = 0;
        bool bypass = false;
    };

    /** The queue's wake-up: made and destroyed whole under a MessageThreadWake::Hold, since
        the first entity (and so the queue) may be made on a host's thread while the
        message thread passes over the clients. */
    class Wake final : public kormi::MessageThreadWake::Client
    {
    public:
        explicit Wake(NotificationQueue& queue) : m_queue(queue) {}
        /** Drains; true when something was queued. */
        bool poll() override;
        bool pending() const override { return m_queue.m_fifo.getNumReady() > 0; }

    private:
        NotificationQueue& m_queue;
    };

    juce::AbstractFifo m_fifo { capacity };
    std::vector<Slot> m_slots;
    juce::SpinLock m_writeLock;
    std::unique_ptr<Wake> m_pWake; // last: made once the rest is, gone before it goes
};
} // namespace ombrix
