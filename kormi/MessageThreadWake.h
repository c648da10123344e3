#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <utility>

namespace kormi
{
/*  The one wake-up of the message thread for work that other threads hand over through
    atomics: relays, queue watchers, drains. Nothing polls while nothing waits.

    A thread that has handed something over (raised a flag, pushed into a fixed queue)
    calls wake(). Its first call after a quiet time writes to an event descriptor the
    message loop watches (eight bytes to an eventfd: no allocation, no lock of ours, no
    waiting); later calls only see an atomic flag already raised. On the message thread
    the ring calls every client's poll() at once, then a shared timer keeps calling them
    every PERIOD_MS while any poll() reports work; the first tick on which none does,
    and no client is pending() after the flag is lowered again, stops the timer until
    the next wake(). So a burst of hand-overs costs one write, and an idle program has
    no timer of these running at all.

    wake() is safe on any thread at any time, the audio thread included, before the
    first client and after the last: what it cannot ring at once is found when a client
    registers. A client is best made and destroyed on the message thread; another thread
    (never the audio thread) may do it too: it waits for a pass over the clients that is
    under way, so it must not hold a lock that a client's poll() takes.
*/
class MessageThreadWake
{
public:
    static constexpr int PERIOD_MS = 16;

    class Client
    {
    public:
        /** Registers with the wake-up, which looks for work soon after. */
        Client();
        /** Unregisters; once it returns, poll() and pending() are not called any more. */
        virtual ~Client();
        Client(Client const&) = delete;
        Client& operator=(Client const&) = delete;

        /** Message thread: does what was handed over; true when it did something or work
            remains, which keeps the ticks coming. */
        virtual bool poll() = 0;
        /** Message thread: whether something waits, without doing it. */
        virtual bool pending() const = 0;
    };

    /*  A client made of two functions: pending tells whether work waits (cheap: atomics),
        work does it; poll() runs work when pending holds. Both run on the message thread.
    */
    class Task : public Client
    {
    public:
        Task(std::function<bool()> pendingWork, std::function<void()> work)
            : m_pending(std::move(pendingWork)), m_work(std::move(work))
        {
        }

        bool poll() override
        {
            if (!m_pending())
                return false;
            m_work();
            return true;
        }
        bool pending() const override { return m_pending(); }

    private:
        std::function<bool()> const m_pending;
        std::function<void()> const m_work;
    };

    /*  Holds off every pass over the clients while it lives. A client is registered by
        its base's constructor, before the rest of it is made, and unregistered by its
        base's destructor, after the rest of it is gone: one made or destroyed on another
        thread than the message thread is made (or destroyed) whole under a Hold, so that
        no pass meets it half made. The same thread may take it again; it must not hold a
        lock that a client's poll() takes.
    */
    class Hold
    {
    public:
        Hold();
        ~Hold();
        Hold(Hold const&) = delete;
        Hold& operator=(Hold const&) = delete;
    };

    /** Any thread: something was handed over to a client. */
    static void wake() noexcept;

    /** Message thread: whether the shared timer runs (it runs only while there is work). */
    static bool isTicking();

private:
    class Hub;
};
} // namespace kormi
