#include "kormi/GC.h"

namespace kormi
{
GC::~GC()
{
    stopTimer();
    std::vector<std::unique_ptr<Waiting>> remaining;
    {
        const juce::ScopedLock sl(m_lock);
        remaining.swap(m_waiting);
    }
}

void GC::add(std::unique_ptr<Waiting> object)
{
    if (object == nullptr)
        return;
    const juce::ScopedLock sl(m_lock);
    m_waiting.push_back(std::move(object));
    if (!isTimerRunning())
        startTimer(intervalMs);
}

size_t GC::size() const
{
    const juce::ScopedLock sl(m_lock);
    return m_waiting.size();
}

void GC::timerCallback()
{
    // Ask under the lock, delete outside it: a destructor may add() again.
    std::vector<std::unique_ptr<Waiting>> ready;
    {
        const juce::ScopedLock sl(m_lock);
        for (auto it = m_waiting.begin(); it != m_waiting.end();)
        {
            if ((*it)->mayBeDeleted())
            {
                ready.push_back(std::move(*it));
                it = m_waiting.erase(it);
            }
            else
                ++it;
        }
        if (m_waiting.empty())
            stopTimer();
    }
}
} // namespace kormi
