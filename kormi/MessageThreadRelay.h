#pragma once

#include "kormi/MessageThreadWake.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>

namespace kormi
{
/*  Carries reports from any thread to the message thread without allocating, freeing,
    locking or posting on the reporting thread, which may be the audio thread.

    Each kind of report is a bit (0 to MAX_REPORTS - 1) with a message-thread action,
    set before any report of it can arrive. report(bit) on the message thread runs the
    action at once and lowers a mark of that bit left by another thread, so an older
    report waiting is never shown after the newer one. On any other thread it only
    raises the mark and wakes the message thread through MessageThreadWake (lock-free;
    only the first report after a quiet time rings), which runs the marked actions, each
    once however many reports it gathered, lowest bit first. While reports keep coming
    they are gathered every MessageThreadWake::PERIOD_MS; a relay with nothing marked
    costs nothing, no timer of its own runs.

    A value that goes with a report is the caller's: stored in an atomic before
    report(), read by the action. Made, given its actions and destroyed on the message
    thread.
*/
class MessageThreadRelay : private MessageThreadWake::Client
{
public:
    static constexpr int MAX_REPORTS = 32;

    MessageThreadRelay();
    ~MessageThreadRelay() override;
    MessageThreadRelay(MessageThreadRelay const&) = delete;
    MessageThreadRelay& operator=(MessageThreadRelay const&) = delete;

    /** Message thread, before reports of the bit come: what a report of it does. */
    void setAction(int bit, std::function<void()> action);

    /** Any thread (see the class comment); a bit outside 0 to MAX_REPORTS - 1 does nothing. */
    void report(int bit);

    /** Message thread: runs the marked actions now (what the wake-up does). */
    void deliver() { deliverMarked(); }

    /** Whether a report of the bit waits for its delivery. Any thread. */
    bool isPending(int bit) const noexcept;

private:
    bool deliverMarked();
    bool poll() override { return deliverMarked(); }
    bool pending() const override { return m_pending.load() != 0; }

    std::array<std::function<void()>, MAX_REPORTS> m_actions;
    std::atomic<uint32_t> m_pending { 0 };
};
} // namespace kormi
