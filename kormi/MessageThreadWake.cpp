#include "kormi/MessageThreadWake.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>
#include <utility>

#if JUCE_LINUX
#include <juce_events/native/juce_linux_EventLoopInternal.h>
#include <sys/eventfd.h>
#endif

namespace kormi
{
namespace
{
// Constant-initialised, never destroyed: wake() may run on any thread at any time.
std::atomic<bool> awake_S { false };
std::atomic<int> ringFd_S { -1 };

/*  Guards the hub and its client list, and is held through a pass over the clients, so
    that a client made or destroyed on another thread never meets a pass half-way.
    Recursive: a client's poll() may make or destroy clients. wake() never takes it.
*/
std::recursive_mutex& hubMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}
} // namespace

/*  Lives while any client does, everything under hubMutex(); its timer and its ring
    run on the message thread. The event descriptor outlives it (a late wake() from
    another thread may still write to it) and is reused by the next hub.
*/
class MessageThreadWake::Hub : private juce::Timer
{
public:
    static Hub& acquire()
    {
        if (m_pInstance_S == nullptr)
            m_pInstance_S = new Hub();
        return *m_pInstance_S;
    }

    static Hub* instance() noexcept { return m_pInstance_S; }

    void add(Client* client)
    {
        m_clients.push_back(client);
        // Work handed over before this client (or any hub) existed rang nobody.
        kick();
    }

    void remove(Client* client)
    {
        m_clients.erase(std::remove(m_clients.begin(), m_clients.end(), client), m_clients.end());
        if (!m_clients.empty())
            return;
        if (m_polling)
            m_releaseAfterPoll = true;
        else
            delete this;
    }

    bool ticking() const { return isTimerRunning(); }

private:
    Hub()
    {
#if JUCE_LINUX
        if (ringFd_S.load() < 0)
            ringFd_S.store(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
        // The message loop exists with the message manager; without one nothing rings
        // (and no timer ticks either), so the hub keeps its timer as the only wake-up.
        if (ringFd_S.load() >= 0 && juce::MessageManager::getInstanceWithoutCreating() != nullptr && !ringRegistered())
            juce::LinuxEventLoop::registerFdCallback(ringFd_S.load(), [this](int fd) { onRing(fd); });
        m_rings = ringRegistered();
#endif
    }

    ~Hub() override
    {
        stopTimer();
#if JUCE_LINUX
        // The message loop may have gone and come back meanwhile (a plug-in's shut-down
        // among them): only a callback it still holds is ours to take back.
        if (m_rings && ringRegistered())
            juce::LinuxEventLoop::unregisterFdCallback(ringFd_S.load());
#endif
        m_pInstance_S = nullptr;
    }

#if JUCE_LINUX
    static bool ringRegistered()
    {
        auto const fds = juce::LinuxEventLoopInternal::getRegisteredFds();
        return std::find(fds.begin(), fds.end(), ringFd_S.load()) != fds.end();
    }
#endif

    void kick()
    {
        awake_S.store(true);
        if (!isTimerRunning())
            startTimer(PERIOD_MS);
    }

#if JUCE_LINUX
    void onRing(int fd)
    {
        eventfd_t count = 0;
        (void) ::eventfd_read(fd, &count);
        std::lock_guard<std::recursive_mutex> lock(hubMutex());
        auto const busy = pollAll();
        if (releasedAfterPoll())
            return;
        if (busy)
        {
            if (!isTimerRunning())
                startTimer(PERIOD_MS);
        }
        else
        {
            settle();
        }
    }
#endif

    void timerCallback() override
    {
        std::lock_guard<std::recursive_mutex> lock(hubMutex());
        auto const busy = pollAll();
        if (releasedAfterPoll())
            return;
        if (!busy)
            settle();
    }

    /** Every client's poll(), each once, even when one of them removes another. */
    bool pollAll()
    {
        m_polling = true;
        bool busy = false;
        auto const clients = m_clients;
        for (auto* client : clients)
            if (std::find(m_clients.begin(), m_clients.end(), client) != m_clients.end())
                busy = client->poll() || busy;
        m_polling = false;
        return busy;
    }

    /** After a pass: when its last client went during it, the hub goes now. */
    bool releasedAfterPoll()
    {
        if (!std::exchange(m_releaseAfterPoll, false) || !m_clients.empty())
            return false;
        delete this;
        return true;
    }

    /*  Nothing was done on this pass: lower the flag, then look once more, so that a
        hand-over racing the lowering is either seen here or rings again. Without a
        ring the timer keeps going.
    */
    void settle()
    {
#if JUCE_LINUX
        // Should the ring's callback have been taken from the message loop, the timer
        // stays the wake-up: nothing handed over is left waiting.
        m_rings = m_rings && ringRegistered();
#endif
        if (!m_rings)
            return;
        awake_S.store(false);
        for (auto* client : m_clients)
            if (client->pending())
            {
                kick();
                return;
            }
        stopTimer();
    }

    static inline Hub* m_pInstance_S = nullptr;
    std::vector<Client*> m_clients;
    bool m_rings = false;
    bool m_polling = false;
    bool m_releaseAfterPoll = false;
};

MessageThreadWake::Client::Client()
{
    std::lock_guard<std::recursive_mutex> lock(hubMutex());
    Hub::acquire().add(this);
}

MessageThreadWake::Client::~Client()
{
    std::lock_guard<std::recursive_mutex> lock(hubMutex());
    if (auto* hub = Hub::instance())
        hub->remove(this);
}

MessageThreadWake::Hold::Hold()
{
    hubMutex().lock();
}

MessageThreadWake::Hold::~Hold()
{
    hubMutex().unlock();
}

void MessageThreadWake::wake() noexcept
{
    if (awake_S.exchange(true))
        return;
#if JUCE_LINUX
    if (auto const fd = ringFd_S.load(); fd >= 0)
        (void) ::eventfd_write(fd, 1);
#endif
}

bool MessageThreadWake::isTicking()
{
    std::lock_guard<std::recursive_mutex> lock(hubMutex());
    auto const* hub = Hub::instance();
    return hub != nullptr && hub->ticking();
}
} // namespace kormi
