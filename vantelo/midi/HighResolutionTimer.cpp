#include "vantelo/midi/HighResolutionTimer.h"

namespace vantelo
{
namespace
{
/** Lateness after which the timer gives up making up missed ticks. */
constexpr double kStallMs = 1000.0;
} // namespace

class HighResolutionTimer::Thread final : public juce::Thread
{
public:
    explicit Thread(HighResolutionTimer& owner) : juce::Thread(THREAD_NAME), m_owner(owner) {}
    void run() override { m_owner.run(); }

private:
    HighResolutionTimer& m_owner;
};

HighResolutionTimer::HighResolutionTimer(MidiTime& time) : m_time(time), m_thread(std::make_unique<Thread>(*this))
{
    m_thread->startThread(juce::Thread::Priority::highest);
}

HighResolutionTimer::~HighResolutionTimer()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_periodMs = 0.0;
        m_exit = true;
    }
    m_wake.notify_all();
    m_thread->stopThread(-1);
}

void HighResolutionTimer::startTimer(double periodMs)
{
    if (!(periodMs > 0.0))
    {
        stopTimer();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_periodMs > 0.0)
            m_anchorMs += (double) m_ticks * m_periodMs;
        else
            m_anchorMs = m_time.getMillisecondCounterHiRes();
        m_ticks = 0;
        m_periodMs = periodMs;
    }
    m_wake.notify_all();
}

void HighResolutionTimer::stopTimer()
{
    std::unique_lock<std::mutex> lock(m_lock);
    m_periodMs = 0.0;
    m_wake.notify_all();
    if (juce::Thread::getCurrentThread() != m_thread.get())
        m_wake.wait(lock, [this] { return !m_inCallback; });
}

double HighResolutionTimer::getTimerInterval() const noexcept
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_periodMs;
}

void HighResolutionTimer::run()
{
    std::unique_lock<std::mutex> lock(m_lock);
    while (!m_exit)
    {
        if (!(m_periodMs > 0.0))
        {
            m_wake.wait(lock);
            continue;
        }
        double const due = m_anchorMs + (double) (m_ticks + 1) * m_periodMs;
        double const now = m_time.getMillisecondCounterHiRes();
        if (now < due)
        {
            m_time.waitUntil(m_wake, lock, due);
            continue;
        }
        if (now - due > kStallMs)
        {
            m_anchorMs = now;
            m_ticks = 0;
        }
        else
        {
            ++m_ticks;
        }
        m_inCallback = true;
        lock.unlock();
        hiResTimerCallback();
        lock.lock();
        m_inCallback = false;
        m_wake.notify_all();
    }
}
} // namespace vantelo
