#pragma once

#include <atomic>
#include <memory>
#include <mutex>

/*  Single-instance registration.

    Highlander<T>: T derives from it; the constructor registers the object as the one
    live instance in m_pInstance and the destructor clears the registration, but only
    while it still names this object (a newer instance registered meanwhile stays
    reachable). Code reaches the instance through m_pInstance and tests it for null
    where the instance may be missing. Registration and lookup may happen on any
    thread; the pointer is atomic, the lifetime is the owner's business.

    HighlanderRef<T>: the shared variant. addRef() returns the live instance held by a
    shared pointer, creating it when no holder keeps one; the instance dies with its
    last holder and is created again on demand.
*/
template <class T>
class Highlander
{
public:
    Highlander() noexcept { m_pInstance.store(static_cast<T*>(this)); }

    virtual ~Highlander()
    {
        T* self = static_cast<T*>(this);
        m_pInstance.compare_exchange_strong(self, nullptr);
    }

    Highlander(const Highlander&) = delete;
    Highlander& operator=(const Highlander&) = delete;

    /** The live instance, or null. */
    static T* instance() noexcept { return m_pInstance.load(); }

    static inline std::atomic<T*> m_pInstance { nullptr };
};

template <class T>
class HighlanderRef
{
public:
    /** The one shared instance, created when no holder keeps one alive. Thread-safe. */
    static std::shared_ptr<T> addRef()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (auto sp = m_wpInstance.lock())
            return sp;
        auto sp = std::make_shared<T>();
        m_wpInstance = sp;
        return sp;
    }

    /** The live instance without creating one; null when nobody holds it. */
    static std::shared_ptr<T> get()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_wpInstance.lock();
    }

private:
    static inline std::mutex m_lock;
    static inline std::weak_ptr<T> m_wpInstance;
};
