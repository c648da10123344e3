/*
 * Runs the remote-control server: it builds one JSON tree of the application's state, sends the
 * whole tree when a client connects and changed nodes afterwards, and passes incoming messages to
 * the command handlers. Two threads do the work, one for the endpoint's loop and one that drains
 * the notification queue. Callbacks write the records and queue builders under the notification
 * lock; the cursor goes through atomics instead, so its caller takes no lock. start() builds the
 * tree before it opens the endpoint, and halt() joins both threads before it drops the endpoint
 * they use.
 */
#include "vapi/Server.h"

#include <juce_events/juce_events.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <spdlog/spdlog.h>

#include <cstring>
#include <utility>

namespace vapi
{
namespace
{
namespace server_detail
{
/*  Whether a decoded string is well-formed UTF-8. The parser checks a frame's own bytes,
    but decodes escapes after that check: "\uDC00", a lone low surrogate, comes out as
    bytes that are not UTF-8.
*/
bool wellFormed(char const* s, rapidjson::SizeType n)
{
    struct Sink
    {
        void Put(char) {}
    } sink;
    rapidjson::MemoryStream in(s, n);
    // Goes by length, since a decoded string may contain zero bytes. A sequence cut off at the end
    // reads a zero from the stream where a continuation byte is due, and fails.
    while (in.Tell() < n)
        if (!rapidjson::UTF8<>::Validate(in, sink))
            return false;
    return true;
}

/*  Forwards the parser's events to a document and refuses nesting beyond a depth, so
    that a deep message is refused early instead of being built, and strings (keys too)
    that are not UTF-8.
*/
struct DepthLimit
{
    using Ch = char;
    using Document = rapidjson::GenericDocument<rapidjson::UTF8<>, Allocator>;

    Document& doc;
    int maxDepth;
    // Objects and arrays now open, counted together.
    int depth = 0;

    bool Null() { return doc.Null(); }
    bool Bool(bool b) { return doc.Bool(b); }
    bool Int(int i) { return doc.Int(i); }
    bool Uint(unsigned u) { return doc.Uint(u); }
    bool Int64(int64_t i) { return doc.Int64(i); }
    bool Uint64(uint64_t u) { return doc.Uint64(u); }
    bool Double(double d) { return doc.Double(d); }
    bool RawNumber(Ch const* s, rapidjson::SizeType n, bool copy) { return doc.RawNumber(s, n, copy); }
    // Returning false makes the reader stop with an error, so one bad string refuses the whole
    // message.
    bool String(Ch const* s, rapidjson::SizeType n, bool copy) { return wellFormed(s, n) && doc.String(s, n, copy); }
    bool Key(Ch const* s, rapidjson::SizeType n, bool copy) { return wellFormed(s, n) && doc.Key(s, n, copy); }
    // With maxDepth 3, three nested levels pass and a fourth opening bracket stops the parse
    // before the document is given the new level.
    bool StartObject() { return ++depth <= maxDepth && doc.StartObject(); }
    bool EndObject(rapidjson::SizeType n)
    {
        --depth;
        return doc.EndObject(n);
    }
    bool StartArray() { return ++depth <= maxDepth && doc.StartArray(); }
    bool EndArray(rapidjson::SizeType n)
    {
        --depth;
        return doc.EndArray(n);
    }
};
} // namespace server_detail
} // namespace

//==============================================================================
// Frames

std::string writeFrame(uint32_t const* path, Json const& node)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    // Counts the opened wrappers so that the same number is closed after the node. The path 5, 7,
    // 0 with the node {"id":1,"value":true} gives
    // {"id":5,"value":{"id":7,"value":{"id":1,"value":true}}}.
    size_t depth = 0;
    for (auto const* id = path; id != nullptr && *id != 0; ++id, ++depth)
    {
        writer.StartObject();
        writer.Key(key::id);
        writer.Uint(*id);
        writer.Key(key::value);
    }
    node.Accept(writer);
    for (; depth > 0; --depth)
        writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

//==============================================================================
// Lifecycle

server::server(Model& model, uint16_t port)
    : juce::Thread("vapi"), m_model(model), m_requestedPort(port), m_allocator(m_pool),
      m_pNThread(std::make_unique<nthread>(*this)), m_spAlive(std::make_shared<server*>(this))
{
}

server::~server()
{
    // Nobody reaches the server from here on.
    server* self = this;
    // Clears m_pInstance only while it still points to this server, so another one registered
    // there stays.
    m_pInstance.compare_exchange_strong(self, nullptr);
    // Detaching comes before the rest because a running callback may use the lock and the queue;
    // detach() returns once none runs any more. Then the serving flags are cleared and halt()
    // joins the threads.
    if (m_attached)
        m_model.detach(*this);
    {
        juce::ScopedLock lock(m_pNThread->m_lock);
        m_serving = false;
        m_cursorServing = false;
    }
    halt();
    // Commands still waiting for the message thread find the server gone.
    m_spAlive.reset();
}

juce::CriticalSection& server::notificationLock() noexcept
{
    return m_pNThread->m_lock;
}

size_t server::treeBytes()
{
    juce::ScopedLock lock(m_pNThread->m_lock);
    return m_pool.Capacity();
}

uint16_t server::port() const noexcept
{
    return isRunning() && m_pEndpoint != nullptr ? m_pEndpoint->port() : 0;
}

void server::adapt(int)
{
    bool const on = (m_model.enabledOption() & 1) != 0;
    // While running, the address is not read again: a changed address takes effect after the
    // server has been switched off and on.
    auto const state = m_state.load();
    if (on)
    {
        if (state == State::running)
            return;
        auto const address = m_model.addressOption();
        if (!isLocalAddress(address))
        {
            spdlog::error("Failed starting API Server. IP {0} is no longer valid", address);
            return;
        }
        start(address);
        return;
    }
    if (state == State::idle)
        return;
    spdlog::info("API Server has stopped");
    {
        // Clearing the flags and the queue under one hold of the lock leaves no gap in which a
        // callback could queue again. halt() is called after the release, since the notification
        // thread may need the lock to finish.
        juce::ScopedLock lock(m_pNThread->m_lock);
        m_serving = false;
        m_cursorServing = false;
        m_pNThread->m_queue.clear();
    }
    halt();
    m_state = State::off;
}

bool server::isLocalAddress(std::string const& text) const
{
    if (!Endpoint::isListenableIPv4(text))
        return false;
    juce::IPAddress const wanted(text);
    for (auto const& address : juce::IPAddress::getAllAddresses(false))
        if (address.compare(wanted) == 0)
            return true;
    return false;
}

void server::start(std::string const& address)
{
    // Whatever a failed loop left behind goes first.
    halt();

    // The tree has to exist before m_serving is set, because the callbacks' builders refresh nodes
    // and pass no parent to append to.
    buildTree();
    // The model stays attached when the server is switched off and when listen() fails; the
    // destructor is what detaches it, so a restart must not attach twice.
    if (!m_attached)
    {
        m_model.attach(*this);
        m_attached = true;
    }

    Endpoint::Handlers handlers;
    handlers.opened = [this](Endpoint::ConnectionId c) { connectionOpened(c); };
    handlers.closed = [this](Endpoint::ConnectionId c) { connectionClosed(c); };
    // The sender is not kept: a command gets no reply of its own, and its effect reaches the
    // clients as notifications.
    handlers.message = [this](Endpoint::ConnectionId, std::string_view payload) { messageReceived(payload); };
    handlers.droppedBinary = [this](Endpoint::ConnectionId, size_t bytes) {
        m_badMessages.warn("API: Dropped a binary frame of {0} bytes: messages are text", bytes);
    };
    handlers.acceptOrigin = [this](std::string_view origin) { return acceptOrigin(origin); };
    m_pEndpoint = std::make_unique<Endpoint>(std::move(handlers));

    std::string error;
    if (!m_pEndpoint->listen(address, m_requestedPort, error))
    {
        spdlog::error("Failed starting API Server on {0}:{1}: {2}", address, m_requestedPort, error);
        m_pEndpoint.reset();
        m_state = State::off;
        return;
    }
    {
        // Set before the threads start, so the first connection's connectionOpened() finds the
        // server serving and queues the full tree.
        juce::ScopedLock lock(m_pNThread->m_lock);
        m_serving = true;
        m_cursorServing = true;
    }
    // Must come before startThread(): run() may fail at once and set the state to off, which a
    // later store here would overwrite.
    m_state = State::running;
    m_pNThread->startThread();
    startThread();
}

void server::run()
{
    std::string error;
    if (!m_pEndpoint->run(error))
    {
        spdlog::error("API Server stopped after an error: {0}", error);
        {
            // The thread cannot join itself, so this path stops the serving and leaves the
            // endpoint and the notification thread to the next halt(), which start() calls first.
            juce::ScopedLock lock(m_pNThread->m_lock);
            m_serving = false;
            m_cursorServing = false;
            m_pNThread->m_queue.clear();
        }
        m_state = State::off;
    }
}

void server::halt()
{
    if (m_pEndpoint != nullptr && isThreadRunning())
    {
        // A closing handshake gets its time; a client that does not answer is cut off.
        m_pEndpoint->closeAll();
        if (!waitForThreadToExit(2000))
            m_pEndpoint->stop();
    }
    waitForThreadToExit(-1);
    m_pNThread->signalThreadShouldExit();
    // nthread::notify() hides the thread's own notify(), hence the qualified call; it ends the
    // wait() in run() without waiting for the poll interval.
    m_pNThread->juce::Thread::notify();
    m_pNThread->waitForThreadToExit(-1);
    {
        juce::ScopedLock lock(m_connectionLock);
        m_connections.clear();
    }
    // Both threads use the endpoint, the one to run it, the other to send, so it goes only after
    // both have ended.
    m_pEndpoint.reset();
    m_badMessages.flush();
}

void server::connectionOpened(Endpoint::ConnectionId connection)
{
    {
        // Added to the list before the tree is queued, so that the broadcast reaches the new
        // client. The other clients receive the same full document again.
        juce::ScopedLock lock(m_connectionLock);
        m_connections.push_back(connection);
    }
    juce::ScopedLock lock(m_pNThread->m_lock);
    if (m_serving)
        m_pNThread->notify(N_DOCUMENT, [this] { return static_cast<Json*>(&m_tree); });
}

void server::connectionClosed(Endpoint::ConnectionId connection)
{
    juce::ScopedLock lock(m_connectionLock);
    std::erase(m_connections, connection);
}

bool server::acceptOrigin(std::string_view origin) const
{
    for (auto const& allowed : m_model.allowedOrigins())
        if (allowed == origin)
            return true;
    return false;
}

void server::post(std::function<void(Model&)> call)
{
    // Holding a weak pointer lets a command outlive the server: if it is gone when the message
    // thread gets here, the call is dropped.
    std::weak_ptr<server*> alive = m_spAlive;
    juce::MessageManager::callAsync([alive, call = std::move(call)] {
        if (auto self = alive.lock())
            call((*self)->m_model);
    });
}

//==============================================================================
// Tree and notifications

void server::buildTree()
{
    // The model is read into locals and the folders are listed before the notification lock is
    // taken, so neither runs under it.
    auto const state = m_model.state();
    auto const now = m_model.cursor();
    std::array<PadState, PADS> padStates;
    for (int i = 0; i < PADS; ++i)
        padStates[(size_t) i] = m_model.pad(i);
    auto const style = m_model.style();
    auto const bank = m_model.bank();
    auto const presetFile = m_model.presetFile();
    auto const lyricsFile = m_model.lyricsFile();
    {
        auto& b = m_browsers.m_value;
        for (auto* record : { &b.m_styles.m_value, &b.m_programs.m_value, &b.m_presets.m_value, &b.m_banks.m_value,
                              &b.m_songs.m_value, &b.m_audio.m_value, &b.m_lyrics.m_value, &b.m_patterns.m_value })
        {
            // By count: GCC 12 reads the copy of a one-character literal here as overlapping.
            record->m_currentDirectory.m_value.assign(1, '/');
            record->m_files.m_value.clear();
        }
        listFolder(b.m_styles.m_value, document::browsers::object::styles::kind, "/", false);
        listFolder(b.m_programs.m_value, document::browsers::object::programs::kind, "/", false);
        listFolder(b.m_presets.m_value, document::browsers::object::presets::kind, "/", false);
        listFolder(b.m_banks.m_value, document::browsers::object::banks::kind, "/", false);
        listFolder(b.m_songs.m_value, document::browsers::object::songs::kind, "/", false);
        listFolder(b.m_audio.m_value, document::browsers::object::audio::kind, "/", false);
        listFolder(b.m_lyrics.m_value, document::browsers::object::lyrics::kind, "/", false);
        listFolder(b.m_patterns.m_value, document::browsers::object::patterns::kind, "/", false);
    }
    juce::ScopedLock lock(m_pNThread->m_lock);
    auto& a = m_arranger.m_value;
    a.m_playing.m_value = state.playing;
    a.m_recording.m_value = false;
    a.m_splitNoteNumber.m_value = state.splitNoteNumber;
    a.m_tempo.m_value = state.tempo;
    a.m_tempoLocked.m_value = state.tempoLockOption & 1;
    a.m_timeSignature.m_value = { state.numerator, state.denominator };
    a.m_transposition.m_value = state.transposition;
    a.m_octave.m_value = state.octave;
    a.m_syncroStart.m_value = (state.syncro & 1) != 0;
    a.m_syncroStop.m_value = (state.syncro & 2) != 0;
    // The document states the opposite of the model's flags: bass and arranger chords are on while
    // manual bass and percussion-only are off.
    a.m_chordsBass.m_value = !state.manualBassFlag;
    a.m_chordsArranger.m_value = !state.percussionOnly;
    a.m_chordsMemory.m_value = state.chordsLocked;
    a.m_fadeIn.m_value = state.fadeState == 1;
    a.m_fadeOut.m_value = state.fadeState == 2;
    // populatePad() takes the lock again, which a juce::CriticalSection allows the thread that
    // holds it.
    for (int i = 0; i < PADS; ++i)
        populatePad(i, padStates[(size_t) i], false);
    populateStyle(&style, style.sectionActive, false);
    m_resources.m_value.m_preset.m_value.m_file.m_value = presetFile;
    populateBank(&bank, false);
    m_resources.m_value.m_lyrics.m_value.m_file.m_value = lyricsFile;
    m_cursor.m_value = { now.timestamp, now.beat, now.measure, now.rmeasure, now.loops };
    auto& p = m_progress.m_value;
    p.m_visible.m_value = false;
    p.m_value.m_value = 0.0;
    p.m_canCancel.m_value = false;
    buildNodes();
}

void server::buildNodes()
{
    // On the first build m_tree becomes null, so children() creates the nodes; on a restart the
    // nodes are there and get refreshed in place.
    if (m_arranger.m_pNode == nullptr)
        m_tree.SetNull();
    object::children(m_tree, m_allocator, m_arranger, m_pads, m_browsers, m_resources, m_cursor, m_progress);
}

namespace
{
namespace server_detail
{
template <class... Records>
void forget(Records const&... records)
{
    ((records.m_pNode = nullptr), ...);
}

template <class Pad>
void forgetPad(Pad const& pad)
{
    forget(pad, pad.m_value.m_file, pad.m_value.m_assigned, pad.m_value.m_status);
}

template <class Browser>
void forgetBrowser(Browser const& browser)
{
    forget(browser, browser.m_value.m_currentDirectory, browser.m_value.m_files);
}

// Rebuilding is cheap next to a tree that keeps growing: a refresh of a text or an
// array takes new memory from the pool, which gives nothing back until cleared.
constexpr size_t kCompactFloor = 1 << 20;
} // namespace server_detail
} // namespace

void server::compactTree()
{
    using namespace server_detail;
    // The threshold is twice the size after the last rebuild, but at least 1,048,576 bytes: a
    // rebuilt tree of 700,000 sets 1,400,000, while one of 300,000 leaves the floor in force.
    if (m_pool.Size() <= std::max(m_compactAbove, kCompactFloor))
        return;
    auto const& a = m_arranger.m_value;
    // A record with a node must be listed in these calls. One that kept its pointer would be
    // refreshed by toJSON() in memory the pool has given up, so a new field needs its entry here.
    forget(m_arranger, a.m_playing, a.m_recording, a.m_splitNoteNumber, a.m_tempo, a.m_tempoLocked, a.m_timeSignature,
           a.m_tapReset, a.m_transposition, a.m_octave, a.m_syncroStart, a.m_syncroStop, a.m_chordsBass,
           a.m_chordsArranger, a.m_chordsMemory, a.m_fadeIn, a.m_fadeOut, a.m_midiPanic);
    auto const& padRecords = m_pads.m_value;
    forget(m_pads);
    forgetPad(padRecords.m_pad0);
    forgetPad(padRecords.m_pad1);
    forgetPad(padRecords.m_pad2);
    forgetPad(padRecords.m_pad3);
    auto const& b = m_browsers.m_value;
    forget(m_browsers);
    forgetBrowser(b.m_styles);
    forgetBrowser(b.m_programs);
    forgetBrowser(b.m_presets);
    forgetBrowser(b.m_banks);
    forgetBrowser(b.m_songs);
    forgetBrowser(b.m_audio);
    forgetBrowser(b.m_lyrics);
    forgetBrowser(b.m_patterns);
    auto const& r = m_resources.m_value;
    auto const& style = r.m_style.m_value;
    auto const& bank = r.m_bank.m_value;
    forget(m_resources, r.m_style, r.m_preset, r.m_bank, r.m_lyrics, style.m_file, style.m_sections,
           style.m_sectionActive, style.m_sectionSuccessor, style.m_memories, style.m_memoryActive,
           r.m_preset.m_value.m_file, bank.m_file, bank.m_memories, bank.m_memoryActive, r.m_lyrics.m_value.m_file);
    forget(m_cursor);
    auto const& p = m_progress.m_value;
    forget(m_progress, p.m_visible, p.m_title, p.m_message, p.m_value, p.m_canCancel, p.m_cancel);
    // The tree points into the pool, so it is dropped first; null also makes children() build
    // instead of refresh.
    m_tree.SetNull();
    m_pool.Clear();
    buildNodes();
    m_compactAbove = 2 * m_pool.Size();
}

template <class F, class V>
void server::setField(F& field, V value)
{
    juce::ScopedLock lock(m_pNThread->m_lock);
    // A change that comes while the server is off is dropped; the next start() reads the model
    // again.
    if (!m_serving)
        return;
    // The builder reads the record when it runs, not now: tempo 125 and then 130, both set before
    // the queue is drained, give two frames with 130.
    field.m_value = value;
    m_pNThread->notify(N_ARRANGER, [this, &field] { return object::toJSON(&field, nullptr, m_allocator); });
}

void server::onPlay()
{
    setField(m_arranger.m_value.m_playing, true);
}
void server::onStop()
{
    setField(m_arranger.m_value.m_playing, false);
}
void server::onPercussionOnlyChanged(bool const& percussionOnly)
{
    setField(m_arranger.m_value.m_chordsArranger, !percussionOnly);
}
void server::onChordsLockedChanged(bool const& locked)
{
    setField(m_arranger.m_value.m_chordsMemory, locked);
}
void server::onManualBassChanged(bool const& manualBass)
{
    setField(m_arranger.m_value.m_chordsBass, !manualBass);
}
void server::onTempoChanged(int const& tempo)
{
    setField(m_arranger.m_value.m_tempo, (int32_t) tempo);
}
void server::onTempoLocked(int const& option)
{
    setField(m_arranger.m_value.m_tempoLocked, (int32_t) (option & 1));
}
void server::onTranspositionChanged(int const& semitones)
{
    setField(m_arranger.m_value.m_transposition, (int32_t) semitones);
}
void server::onSplitNoteNumberChanged(int const& note)
{
    setField(m_arranger.m_value.m_splitNoteNumber, (int32_t) note);
}
void server::onOctaveChanged(int const& octave)
{
    setField(m_arranger.m_value.m_octave, (int32_t) octave);
}

void server::onSyncroChanged(unsigned const& flags)
{
    juce::ScopedLock lock(m_pNThread->m_lock);
    if (!m_serving)
        return;
    auto& a = m_arranger.m_value;
    // Both flags arrive together but only a changed one is sent: from 1 to 3, start stays and just
    // stop goes out.
    if (bool const on = (flags & 1) != 0; on != a.m_syncroStart.m_value)
        setField(a.m_syncroStart, on);
    if (bool const on = (flags & 2) != 0; on != a.m_syncroStop.m_value)
        setField(a.m_syncroStop, on);
}

void server::onCursorChanged(CursorValues const& values) noexcept
{
    if (!m_cursorServing.load(std::memory_order_acquire))
        return;
    // A sequence lock with one writer: the number is odd while the values are being written and
    // even when they are whole, as in 6, 7, 8. No mutex is taken, so the audio thread does not
    // wait for a reader. Two writers at once would break the scheme.
    auto const sequence = m_cursorSequence.load(std::memory_order_relaxed);
    m_cursorSequence.store(sequence + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    m_cursorTimestamp.store(values.timestamp, std::memory_order_relaxed);
    m_cursorBeat.store(values.beat, std::memory_order_relaxed);
    m_cursorMeasure.store(values.measure, std::memory_order_relaxed);
    m_cursorRMeasure.store(values.rmeasure, std::memory_order_relaxed);
    m_cursorLoops.store(values.loops, std::memory_order_relaxed);
    m_cursorSequence.store(sequence + 2, std::memory_order_release);
    m_cursorChanged.store(true, std::memory_order_release);
}

void server::takeCursor()
{
    // Called under the notification lock.
    document::cursor::object values;
    for (;;)
    {
        // Retries until the number is even and the same before and after the copy. Seeing 6 and
        // then 8 means a write fell in between, and the values may be from two positions.
        auto const before = m_cursorSequence.load(std::memory_order_acquire);
        if ((before & 1) != 0)
            continue;
        values.timestamp = m_cursorTimestamp.load(std::memory_order_relaxed);
        values.beat = m_cursorBeat.load(std::memory_order_relaxed);
        values.measure = m_cursorMeasure.load(std::memory_order_relaxed);
        values.rmeasure = m_cursorRMeasure.load(std::memory_order_relaxed);
        values.loops = m_cursorLoops.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (m_cursorSequence.load(std::memory_order_relaxed) == before)
            break;
    }
    m_cursor.m_value = values;
}

void server::broadcast(std::string&& text)
{
    auto const frame = std::make_shared<std::string const>(std::move(text));
    juce::ScopedLock lock(m_connectionLock);
    for (auto const connection : m_connections)
        m_pEndpoint->send(connection, frame);
}

server::nthread::nthread(server& owner) : juce::Thread("vapi.notifications"), m_server(owner) {}

server::nthread::~nthread()
{
    stopThread(-1);
}

void server::nthread::notify(uint32_t const* path, std::function<Json*()> builder)
{
    // Callers that already hold the lock take it again here. The builder is called later by run(),
    // under the same lock, so what it captured must still exist then.
    juce::ScopedLock lock(m_lock);
    m_queue.push_back({ path, std::move(builder) });
    juce::Thread::notify();
}

void server::nthread::run()
{
    // onCursorChanged() and onPadStatusChanged() set atomics without waking the thread, so it has
    // to look at them by itself; a queued notification ends the wait early.
    constexpr int kCursorPollMs = 10;
    while (!threadShouldExit())
    {
        wait(kCursorPollMs);
        if (threadShouldExit())
            break;
        m_server.m_badMessages.flushIfDue();
        // However many cursor changes came since the last look, one frame is queued, with the
        // position takeCursor() reads when the builder runs.
        if (m_server.m_cursorChanged.exchange(false, std::memory_order_acq_rel))
        {
            notify(N_DOCUMENT, [this] {
                m_server.takeCursor();
                return object::toJSON(&m_server.m_cursor, nullptr, m_server.m_allocator);
            });
        }
        if (auto changed = m_server.m_padsChanged.exchange(0, std::memory_order_acq_rel); changed != 0)
            for (int i = 0; i < PADS; ++i)
                if ((changed & (1u << i)) != 0)
                    m_server.queuePad(i);
        for (;;)
        {
            // The lock covers building and writing one frame and is released before broadcast(),
            // so callbacks do not wait for the sending.
            std::string text;
            {
                juce::ScopedLock lock(m_lock);
                if (m_queue.empty())
                    break;
                // Done before the builder runs: compaction replaces the nodes, so a node pointer
                // obtained earlier would no longer be valid.
                m_server.compactTree();
                auto notification = std::move(m_queue.front());
                m_queue.pop_front();
                if (!notification.builder)
                    continue;
                auto const* node = notification.builder();
                if (node == nullptr)
                    continue;
                text = writeFrame(notification.path, *node);
            }
            m_server.broadcast(std::move(text));
        }
    }
}

//==============================================================================
// Intake

void server::messageReceived(std::string_view payload)
{
    using namespace server_detail;
    DepthLimit::Document message;
    // The reader takes a zero byte as the end of the text, so a frame with one would be judged by
    // its first part alone.
    bool parsed = std::memchr(payload.data(), 0, payload.size()) == nullptr;
    if (parsed)
    {
        // Populate() makes the document from the events this feeds it; parsed carries the outcome
        // out. The iterative flag keeps nested input off the call stack.
        auto generate = [&](DepthLimit::Document& doc) {
            DepthLimit limit { doc, MAX_MESSAGE_DEPTH };
            rapidjson::MemoryStream stream(payload.data(), payload.size());
            rapidjson::Reader reader;
            // Every string of a message is checked as UTF-8 here, once: a frame's bytes may
            // be anything, and the model makes paths of them.
            parsed =
                !reader.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag>(stream, limit)
                     .IsError();
            return parsed;
        };
        message.Populate(generate);
    }
    if (!parsed)
    {
        m_badMessages.warn("API: No json format message received");
        return;
    }
    if (!message.IsObject())
        return m_badMessages.isFalse("Message Object", "IsObject");
    // Const iterators on both sides: rapidjson compares a const iterator with a mutable
    // one ambiguously under C++20's reversed operators.
    auto const& fields = std::as_const(message);
    auto const id = fields.FindMember(key::id);
    if (id == fields.MemberEnd())
        return m_badMessages.missing("Message Object", key::id);
    auto const value = fields.FindMember(key::value);
    if (value == fields.MemberEnd())
        return m_badMessages.missing("Message Object", key::value);
    if (!id->value.IsInt())
        return m_badMessages.isFalse("Message Object \"id\"", "IsInt");
    if (!value->value.IsObject())
        return m_badMessages.isFalse("Message Object \"value\"", "IsObject");
    if (id->value.GetInt() == (int) document::arranger::id)
        handle(m_arranger, value->value);
    else if (id->value.GetInt() == (int) document::resources::id)
        handle(m_resources, value->value);
    else if (id->value.GetInt() == (int) document::browsers::id)
        handle(m_browsers, value->value);
    // Every other id, the read-only documents included, is dropped silently.
}
} // namespace vapi
