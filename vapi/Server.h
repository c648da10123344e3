#pragma once

#include "kormi/Highlander.h"
#include "vapi/BadMessageLog.h"
#include "vapi/Document.h"
#include "vapi/Endpoint.h"
#include "vapi/Model.h"

#include <juce_core/juce_core.h>

#include <array>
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
    JSON tree mirroring the arranger, its pads, the resource browsers, the resources in
    use, the playback cursor and the progress window, sends the whole tree to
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
    /*  Names the application's port in place of PORT (read where the application makes
        its server): a test run gives each launch a port of its own, so a copy of the
        application running beside it neither takes the port nor answers the test.
        Unset, empty or not a port number, PORT holds.
    */
    static constexpr char const* PORT_ENV = "VANTELO_REMOTE_PORT";
    /** Nesting of a client message beyond this is refused as not JSON. */
    static constexpr int MAX_MESSAGE_DEPTH = 8;

    // Paths of notifications: zero-terminated node ids from the document down.
    static constexpr uint32_t N_DOCUMENT[] = { 0 };
    static constexpr uint32_t N_ARRANGER[] = { document::arranger::id, 0 };
    static constexpr uint32_t N_PADS[] = { document::pads::id, 0 };
    static constexpr uint32_t N_PROGRESS[] = { document::progress::id, 0 };
    static constexpr uint32_t N_RESOURCES[] = { document::resources::id, 0 };
    static constexpr uint32_t N_ACTIVE_SECTION[] = { document::resources::id, document::resources::object::style::id,
                                                     0 };
    static constexpr uint32_t N_ACTIVE_BANK_MEMORY[] = { document::resources::id, document::resources::object::bank::id,
                                                         0 };
    static constexpr uint32_t N_BROWSERS[] = { document::browsers::id, 0 };
    static constexpr int PADS = 4;
    /** A listing holds at most this many entries. */
    static constexpr size_t MAX_LISTING = 10000;
    /** A file a client names is never larger than this. */
    static constexpr int64_t MAX_FILE_BYTES = int64_t(64) << 20;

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
        to the handler of the document it names. A bad one gets one log line (through
        badMessages(), so a flood writes a bounded number) and is dropped; nothing is
        ever answered.
    */
    void messageReceived(std::string_view payload);
    /** One arranger command: {"id": field id, "value": ...}. */
    void handle(document::arranger& doc, Json const& command);
    /** One browsers command: {"id": browser id, "value": {"id": 42, "value": folder}}. */
    void handle(document::browsers& doc, Json const& command);
    /*  Lists the folder a stored path names for the kind into the browser's record:
        first its sub-folders, then its files with the kind's extensions, in the file
        system's order, leaving out entries whose canonical path lies outside the kind's
        folders, at most MAX_LISTING. Reads the disk outside every lock; the record is
        swapped in under the notification lock. False, with "API: Refused path {0}" and
        the record untouched, when the folder lies outside the kind's folders.
    */
    bool populateBrowser(document::browser_object& browser, int kind, std::string const& directory);
    /** Lowers the listing limit (tests); MAX_LISTING by default. Before start. */
    void setListingLimit(size_t limit) noexcept { m_listingLimit = limit; }

    /** One resources command: {"id": resource id, "value": {"id": field id, "value": ...}}. */
    void handle(document::resources& doc, Json const& command);

    /*  The file a client names for the kind, checked: the stored path resolved, made
        canonical (links followed), inside one of the kind's folders, a regular file
        with one of the kind's extensions and at most MAX_FILE_BYTES. Anything else
        logs "API: Refused path {0}" and gives "". Never opens the file.
    */
    std::string containedFile(int kind, std::string const& stored);

    /*  The notification lock: the records are written and the frames built under it.
        A producer that makes several changes at once may hold it around them.
    */
    juce::CriticalSection& notificationLock() noexcept;
    /** The log of bad client messages: the intake and the documents' handlers write there. */
    BadMessageLog& badMessages() noexcept { return m_badMessages; }
    /** The memory the tree's pool holds, in bytes. */
    size_t treeBytes();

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

    /*  Copies pad index (0 to 3; any other is ignored) into its record and, with notify,
        queues that pad's node. The file is already in its stored form: the caller
        converts it where the pad is assigned, never on the audio thread.
    */
    void populatePad(int index, PadState const& pad, bool notify);
    void onPadAssigned(int index, PadState const& pad) { populatePad(index, pad, true); }
    void onPadDeassigned(int index) { populatePad(index, PadState {}, true); }
    /** Any thread, the audio thread included: no lock, no allocation. */
    void onPadStatusChanged(int index, int32_t status) noexcept;

    /*  The progress window's state; a null argument leaves its field alone. Two or more
        arguments notify the whole document at the top, one notifies that field alone.
        While the server is not running the records change and nothing is sent; the
        next start shows visible false, value 0 and can_cancel false. Any thread.
    */
    void progress(bool const* visible, char const* title, char const* message, double const* value,
                  bool const* canCancel);

    /*  The style record from the model's style (null: none). section is the index of
        the section to show active, -1 to keep the shown one; with onlySection only that
        changes. Takes the notification lock; the caller queues.
    */
    void populateStyle(StyleState const* style, int32_t section, bool onlySection);
    /** The bank record (null: none); with onlyActive only "memory_active" changes. */
    void populateBank(BankState const* bank, bool onlyActive);
    // The model's resource callbacks, on the thread of the change.
    void onStyleChanged(StyleState const& style);
    /** present false for no section; index and successor -1 when not in the style's
        list (successor -1 also when the section has none), successorKnown false when
        the successor is not in the list. */
    void onSectionChanged(bool present, int32_t index, int32_t successor, bool successorKnown = true);
    void onPresetChanged(std::string const& path);
    void onLyricsChanged(std::string const& path);
    void onBankSet(BankState const& bank);
    /** A memory was recalled: slot of the active bank that holds it, -1 when none. */
    void onMemorySet(int32_t slot);
    /** A memory of the active bank was assigned or removed. */
    void onBankMemoriesChanged(BankState const& bank);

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
    /** Builds every document node into the root, or refreshes them (notification lock). */
    void buildNodes();
    /** Rebuilds the tree into an emptied pool once refreshes have grown it (notification lock). */
    void compactTree();
    /** populateBrowser, the refusal logged or not (a start with no folders yet is quiet). */
    bool listFolder(document::browser_object& browser, int kind, std::string const& directory, bool logRefusal);
    /** Queues pad index's node; its status is taken when the node is built. */
    void queuePad(int index);
    /** Sends one frame to every open connection (notification thread). */
    void broadcast(std::string&& text);

    Model& m_model;
    uint16_t const m_requestedPort;
    BadMessageLog m_badMessages;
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

    // Pad status, written by any thread; one bit per pad in m_padsChanged.
    std::array<std::atomic<int32_t>, PADS> m_padStatus {};
    std::atomic<uint32_t> m_padsChanged { 0 };

    std::atomic<size_t> m_listingLimit { MAX_LISTING };
    /** The pool is rebuilt when it grows past this (notification lock). */
    size_t m_compactAbove = 0;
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
