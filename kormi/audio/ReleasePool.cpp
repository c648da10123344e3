#include "kormi/audio/ReleasePool.h"

namespace kormi
{
ReleasePool::~ReleasePool()
{
    stopTimer();
    std::vector<std::shared_ptr<void>> released;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        released.swap(m_objects);
    }
}

void ReleasePool::add(std::shared_ptr<void> object)
{
    if (object == nullptr)
        return;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_objects.push_back(std::move(object));
    }
    if (!isTimerRunning() && juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        startTimer(COLLECT_INTERVAL_MS_S);
}

size_t ReleasePool::collect()
{
    // Destructors run outside the mutex, so one that adds to the pool cannot deadlock.
    std::vector<std::shared_ptr<void>> released;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (auto it = m_objects.begin(); it != m_objects.end();)
        {
            // A count of 1 cannot rise again: no other holder is left to copy it.
            if (it->use_count() == 1)
            {
                released.push_back(std::move(*it));
                it = m_objects.erase(it);
            }
            else
                ++it;
        }
    }
    return released.size();
}

size_t ReleasePool::size() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_objects.size();
}

void ReleasePool::timerCallback()
{
    collect();
}
} // namespace kormi
