#pragma once

#include "kormi/Highlander.h"
#include "vapi/Document.h"
#include "vapi/Endpoint.h"
#include "vapi/Model.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vapi
{
/*  The remote-control server: a WebSocket server (port 7977 by default) that keeps a
    JSON tree mirroring the arranger and the playback cursor, sends the whole tree to
    every client whenever one connects, every change as a notification, and applies
    the commands clients send.

    Safe by default: it listens only while option 81 has bit 0 set, and only on one of
    the machine's own IPv4 addresses given by option 82 (never "0.0.0.0", never IPv6).

    Threads
    - Message thread: the constructor, adapt(), the destructor; the model's operations
      that commands cause, posted there in arrival order.
    - "vapi": the network loop with every endpoint handler, the intake and checks of
      client messages (messageReceived, handle).
    - "vapi.notifications": builds the nodes and frames, and sends them.
    - Any thread: the on... callbacks. onCursorChanged is called on the audio thread:
      it takes no lock and allocates nothing (the notification thread polls it every
      10 ms at most); the others store under the notification lock and queue.

    States: idle (made), running (listening, notification thread running), off (no
    loop, connections closed, notification thread stopped, callbacks queue nothing).
    adapt() moves between them; running again after off starts afresh (a new endpoint,
    the tree refreshed from the model, the model attached once only).
*/
class server : public juce::Thread, public Highlander<server>, public document
{
public:
    class nthread;

    static constexpr uint16_t PORT = 7977;
    /** Nesting of a client message beyond this is refused as not JSON. */
    static constexpr int MAX_MESSAGE_DEPTH = 8;

    // Paths of notifications: zero-terminated node ids from the document down.
    static constexpr uint32_t N_DOCUMENT[] = { 0 };
    static constexpr uint32_t N_ARRANGER[] = { document::arranger::id, 0 };

    /** port 0 listens on an ephemeral port (tests); see port(). */
    explicit server(Model& model, uint16_t port = PORT);
    /*  Message thread. Clears the registration and detaches from the model, ends the
        network loop and joins its thread, then joins the notification thread; commands
        still waiting for the message thread are dropped.
    */
    ~server() override;

    /** Applies options 81 and 82 (see the class comment); the argument is not used. */
    void adapt(int unused = 0);

    bool isRunning() const noexcept { return m_state.load() == State::running; }
    /** The port listened on while running, else 0. */
    uint16_t port() const noexcept;

    /*  One client message ("vapi" thread): parses and checks it, then hands the value
        to the handler of the document it names. A bad one gets one log line and is
        dropped; nothing is ever answered.
    */
    void messageReceived(std::string_view payload);
    /** One arranger command: {"id": field id, "value": ...}. */
    void handle(document::arranger& doc, Json const& command);

    /*  The notification lock: the records are written and the frames built under it.
        A producer that makes several changes at once may hold it around them.
    */
    juce::CriticalSection& notificationLock() noexcept;

    // The model's callbacks, on the thread of the change.
    void onPlay();
    void onStop();
    void onSyncroChanged(unsigned const& flags);
    void onPercussionOnlyChanged(bool const& percussionOnly);
    void onChordsLockedChanged(bool const& locked);
    void onManualBassChanged(bool const& manualBass);
    void onTempoChanged(int const& tempo);
    void onTempoLocked(int const& option);
    void onTranspositionChanged(int const& semitones);
    void onSplitNoteNumberChanged(int const& note);
    void onOctaveChanged(int const& octave);
    /** Audio thread, at a beat start: no lock, no allocation. */
    void onCursorChanged(CursorValues const& values) noexcept;

private:
    enum class State
    {
        idle,
        running,
        off
    };

    void start(std::string const& address);
    void run() override;
    /** Ends the loop (closing the connections first), joins both threads. */
    void halt();
    void connectionOpened(Endpoint::ConnectionId connection);
    void connectionClosed(Endpoint::ConnectionId connection);
    bool isLocalAddress(std::string const& text) const;
    bool acceptOrigin(std::string_view origin) const;
    /** Runs call on the message thread, in order, unless the server is gone by then. */
    void post(std::function<void(Model&)> call);
    /** Fills the records from the model and builds or refreshes the tree. */
    void buildTree();
    template <class F, class V>
    void setField(F& field, V value);
    void queue(uint32_t const* path, std::function<Json*()> builder);
    void takeCursor();
    /** Sends one frame to every open connection (notification thread). */
    void broadcast(std::string&& text);

    Model& m_model;
    uint16_t const m_requestedPort;
    std::atomic<State> m_state { State::idle };
    std::unique_ptr<Endpoint> m_pEndpoint;
    std::vector<Endpoint::ConnectionId> m_connections;
    juce::CriticalSection m_connectionLock;
    Allocator m_pool { 65536 };
    rapidjson::GenericDocument<rapidjson::UTF8<>, Allocator> m_tree { rapidjson::kObjectType, &m_pool };
    Allocator& m_allocator;
    std::unique_ptr<nthread> m_pNThread;
    bool m_attached = false;
    /** Set while running: callbacks store and queue only then. Written under the notification lock. */
    bool m_serving = false;
    /** Message thread: posted commands run only while this lives. */
    std::shared_ptr<server*> m_spAlive;

    // The cursor's latest values, written by the audio thread: a sequence counter, odd
    // while a write is in progress, lets the reader take a consistent copy.
    std::atomic<uint32_t> m_cursorSequence { 0 };
    std::atomic<double> m_cursorTimestamp { 0.0 };
    std::atomic<int32_t> m_cursorBeat { 1 };
    std::atomic<int32_t> m_cursorMeasure { 1 };
    std::atomic<int32_t> m_cursorRMeasure { 1 };
    std::atomic<int32_t> m_cursorLoops { 0 };
    std::atomic<bool> m_cursorChanged { false };
    std::atomic<bool> m_cursorServing { false };
};

/*  The notification thread: takes the queued notifications in order, runs each builder
    and writes the frame under the notification lock, then sends it to every
    connection. Between notifications it looks at the cursor flag every 10 ms at most.
*/
class server::nthread : public juce::Thread
{
public:
    struct Notification
    {
        uint32_t const* path = nullptr;
        std::function<Json*()> builder;
    };

    explicit nthread(server& owner);
    ~nthread() override;

    /** Appends and wakes the thread; the caller holds m_lock or not, either works. */
    void notify(uint32_t const* path, std::function<Json*()> builder);
    void run() override;

    server& m_server;
    /** The notification lock: the queue, the records and the tree. */
    juce::CriticalSection m_lock;
    std::deque<Notification> m_queue;
};
} // namespace vapi
