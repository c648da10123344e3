#pragma once

#include <algorithm>
#include <vector>

/*  Keeps a static registry of every live instance of T, in construction order.
    Lock is a JUCE critical-section type: juce::CriticalSection where instances come
    and go on several threads, juce::DummyCriticalSection where they live on one.
    Readers of m_instances take m_lock (a ScopedLockType) for as long as they iterate.
*/
template <class T, class Lock>
class InstancesContainer
{
public:
    using ScopedLockType = typename Lock::ScopedLockType;

    InstancesContainer()
    {
        const ScopedLockType sl(m_lock);
        m_instances.push_back(static_cast<T*>(this));
    }

    virtual ~InstancesContainer()
    {
        const ScopedLockType sl(m_lock);
        m_instances.erase(std::remove(m_instances.begin(), m_instances.end(), static_cast<T*>(this)),
                          m_instances.end());
    }

    InstancesContainer(const InstancesContainer&) : InstancesContainer() {}
    InstancesContainer& operator=(const InstancesContainer&) { return *this; }

    static inline Lock m_lock;
    static inline std::vector<T*> m_instances;
};
