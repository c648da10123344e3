// Compiled as C++17 on its own (see Endpoint.h): the one file that includes websocketpp.
#include "vapi/Endpoint.h"

#include <websocketpp/config/asio_no_tls.hpp>
#include <websocketpp/server.hpp>

#include <spdlog/spdlog.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace vapi
{
namespace endpoint_detail
{
/*  websocketpp's logger interface, writing to spdlog instead of a stream: the access
    log keeps connect, disconnect and fail lines, the error log nothing.
*/
template <typename Concurrency, typename Names>
class SpdlogLogger
{
public:
    using level = websocketpp::log::level;

    // Without a channel mask m_static keeps its default of all bits set, so no channel is ruled
    // out in advance.
    SpdlogLogger(websocketpp::log::channel_type_hint::value hint = websocketpp::log::channel_type_hint::access)
        : m_error(hint == websocketpp::log::channel_type_hint::error)
    {
    }
    SpdlogLogger(level channels,
                 websocketpp::log::channel_type_hint::value hint = websocketpp::log::channel_type_hint::access)
        : m_static(channels), m_error(hint == websocketpp::log::channel_type_hint::error)
    {
    }
    // Written by hand because std::atomic cannot be copied, which would leave the class without a
    // copy constructor. The copy takes the channels enabled at that moment and is independent
    // afterwards.
    SpdlogLogger(SpdlogLogger const& other)
        : m_static(other.m_static), m_dynamic(other.m_dynamic.load()), m_error(other.m_error)
    {
    }

    // The library's logger interface has this call; there is no stream to set, as the output goes
    // to spdlog.
    void set_ostream(std::ostream*) {}
    void set_channels(level channels)
    {
        // None is zero, and OR-ing zero would change nothing, so it is handled apart and switches
        // all channels off. Otherwise channels are added to those already on, limited to m_static:
        // with a mask of 0x0f, asking for 0x18 enables only 0x08.
        if (channels == Names::none)
            m_dynamic = 0;
        else
            m_dynamic |= (channels & m_static);
    }
    void clear_channels(level channels) { m_dynamic &= ~channels; }
    void write(level channel, std::string const& message) { write(channel, message.c_str()); }
    void write(level channel, char const* message)
    {
        if (!dynamic_test(channel))
            return;
        // The message is passed as an argument and not as the format string, so braces in it are
        // printed as they are.
        if (m_error)
            spdlog::warn("API: {0}", message);
        else
            spdlog::info("API: {0}", message);
    }
    constexpr bool static_test(level channel) const { return (channel & m_static) != 0; }
    bool dynamic_test(level channel) { return (channel & m_dynamic.load()) != 0; }

private:
    level m_static = 0xffffffff;
    std::atomic<level> m_dynamic { 0 };
    bool m_error;
};

// The library reads its types from this struct. Only the two loggers differ from the stock asio
// configuration; the other aliases repeat the base's.
struct Config : public websocketpp::config::asio
{
    using type = Config;
    using base = websocketpp::config::asio;
    using concurrency_type = base::concurrency_type;
    using request_type = base::request_type;
    using response_type = base::response_type;
    using message_type = base::message_type;
    using con_msg_manager_type = base::con_msg_manager_type;
    using endpoint_msg_manager_type = base::endpoint_msg_manager_type;
    using alog_type = SpdlogLogger<concurrency_type, websocketpp::log::alevel>;
    using elog_type = SpdlogLogger<concurrency_type, websocketpp::log::elevel>;
    using rng_type = base::rng_type;

    // The transport layer has a configuration of its own and is handed the endpoint's loggers, so
    // it must name the same logger types. Inheriting the base's version unchanged would leave it
    // with the stock ones.
    struct transport_config : public base::transport_config
    {
        using concurrency_type = type::concurrency_type;
        using alog_type = type::alog_type;
        using elog_type = type::elog_type;
        using request_type = type::request_type;
        using response_type = type::response_type;
        using socket_type = websocketpp::transport::asio::basic_socket::endpoint;
    };
    using transport_type = websocketpp::transport::asio::endpoint<transport_config>;

    static const size_t max_message_size = Endpoint::MAX_MESSAGE_BYTES;
};

using Server = websocketpp::server<Config>;
using Handle = websocketpp::connection_hdl;
} // namespace endpoint_detail

// Owns the library's server and translates its connection handles into the numeric ids the rest of
// the program uses. A connection passes through validate, which reserves a place, then opened,
// which gives it an id, and finally closed; a handshake that breaks off ends in failed. Those run
// on the loop's thread, but send() looks connections up from other threads, hence m_lock.
class Endpoint::Impl
{
public:
    using Server = endpoint_detail::Server;
    using Handle = endpoint_detail::Handle;

    explicit Impl(Handlers handlers) : m_handlers(std::move(handlers))
    {
        // set_access_channels only adds to what is enabled, so the library's default channels have
        // to be cleared first.
        m_server.clear_access_channels(websocketpp::log::alevel::all);
        m_server.set_access_channels(websocketpp::log::alevel::connect | websocketpp::log::alevel::disconnect
                                     | websocketpp::log::alevel::fail);
        m_server.clear_error_channels(websocketpp::log::elevel::all);
        // Creates the event loop; listening, running and posting work all depend on it.
        m_server.init_asio();
        // Lets the port be bound again soon after a restart, while old connections still linger in
        // the system.
        m_server.set_reuse_addr(true);
        m_server.set_max_message_size(MAX_MESSAGE_BYTES);
        // Both times are in milliseconds. A client that stalls in its handshake fails after 5
        // seconds, and failed() then gives back the place it held.
        m_server.set_open_handshake_timeout(5000);
        m_server.set_close_handshake_timeout(1000);
        m_server.set_validate_handler([this](Handle h) { return validate(h); });
        m_server.set_open_handler([this](Handle h) { opened(h); });
        m_server.set_close_handler([this](Handle h) { closed(h); });
        m_server.set_fail_handler([this](Handle h) { failed(h); });
        m_server.set_message_handler([this](Handle h, Server::message_ptr message) {
            // Messages are text. A text frame's UTF-8 is checked by the library (a bad one
            // closes the connection with 1007); a binary frame's bytes never are, so it
            // is dropped here and the connection stays open for the next message.
            auto const id = idOf(h);
            if (message->get_opcode() != websocketpp::frame::opcode::text)
            {
                if (m_handlers.droppedBinary)
                    m_handlers.droppedBinary(id, message->get_payload().size());
                else
                    spdlog::warn("API: Dropped a binary frame of {0} bytes: messages are text",
                                 message->get_payload().size());
                return;
            }
            // Id 0 means the handle is not in the table. The view points into the library's
            // message and ends with this call, so a handler that needs the text later must copy
            // it.
            if (id != 0 && m_handlers.message)
                m_handlers.message(id, std::string_view(message->get_payload()));
        });
    }

    bool validate(Handle h)
    {
        websocketpp::lib::error_code ec;
        auto con = m_server.get_con_from_hdl(h, ec);
        if (ec)
            return false;
        // A missing header reads as an empty string, so a client that sends no Origin passes. If
        // one is sent and no acceptOrigin handler is set, the handshake is refused.
        auto const& origin = con->get_request().get_header("Origin");
        if (!origin.empty() && !(m_handlers.acceptOrigin && m_handlers.acceptOrigin(origin)))
        {
            con->set_status(websocketpp::http::status_code::forbidden);
            return false;
        }
        // An accepted handshake counts from now on, before it has finished opening: many
        // handshakes at once cannot pass the cap together.
        std::lock_guard<std::mutex> lock(m_lock);
        // Checked and reserved under one lock. With 60 open connections and 4 handshakes in
        // progress the sum is 64, and the next client gets a 503.
        if (m_connections.size() + m_handshakes.size() >= MAX_CONNECTIONS)
        {
            con->set_status(websocketpp::http::status_code::service_unavailable);
            return false;
        }
        m_handshakes.insert(h);
        return true;
    }

    /** A handshake that failed (after validate accepted it, or refused there) no longer counts. */
    void failed(Handle h)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Erasing a handle that was never inserted does nothing, so refused handshakes need no
        // special case.
        m_handshakes.erase(h);
    }

    void opened(Handle h)
    {
        ConnectionId id = 0;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            // Incremented before use, so the first id is 1 and 0 stays free to mean unknown.
            // Moving the handle from one container to the other under the same lock keeps the sum
            // that validate checks unchanged.
            id = ++m_lastId;
            m_handshakes.erase(h);
            m_connections.emplace(id, Entry { h, std::make_shared<std::atomic<size_t>>(0) });
        }
        // Called after the lock is released: the handler may call send(), which takes the same
        // non-recursive mutex.
        if (m_handlers.opened)
            m_handlers.opened(id);
    }

    void closed(Handle h)
    {
        // Looked up before the lock below, since idOf takes it itself. The entry is gone before
        // the handler runs, so a send() to this id from there returns false.
        ConnectionId id = idOf(h);
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_connections.erase(id);
        }
        if (id != 0 && m_handlers.closed)
            m_handlers.closed(id);
    }

    ConnectionId idOf(Handle const& h)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Handles are weak pointers, which have no ==: two are the same when neither orders before
        // the other by owner. This also works once the connection object has expired. The scan is
        // linear, over at most MAX_CONNECTIONS entries.
        for (auto const& [id, entry] : m_connections)
            if (!entry.handle.owner_before(h) && !h.owner_before(entry.handle))
                return id;
        return 0;
    }

    /** Loop thread: a client that does not read what it is sent is let go. */
    void closeSlow(Handle const& h)
    {
        websocketpp::lib::error_code ec;
        auto con = m_server.get_con_from_hdl(h, ec);
        // Several sends may each post this call for one connection; once the first has begun the
        // close, the state is no longer open and the others do nothing.
        if (!ec && con->get_state() == websocketpp::session::state::open)
            con->close(websocketpp::close::status::policy_violation, "Too much unsent", ec);
    }

    Handlers m_handlers;
    Server m_server;
    // Guards m_connections, m_handshakes and m_lastId. It is not held while a handler is called.
    std::mutex m_lock;
    struct Entry
    {
        Handle handle;
        /** Bytes handed to the loop and not yet given to the connection. */
        std::shared_ptr<std::atomic<size_t>> queued;
    };
    std::map<ConnectionId, Entry> m_connections;
    /** Handshakes accepted by validate and not yet opened or failed (under m_lock). */
    std::set<Handle, std::owner_less<Handle>> m_handshakes;
    ConnectionId m_lastId = 0;
    // Atomic because port() may be read on another thread than the one that called listen().
    std::atomic<uint16_t> m_port { 0 };
};

Endpoint::Endpoint(Handlers handlers) : m_pImpl(std::make_unique<Impl>(std::move(handlers))) {}

Endpoint::~Endpoint()
{
    // An exception leaving a destructor would end the program, so a failing stop is swallowed.
    // Posted work holds a plain pointer to Impl, which is why the loop's thread must be joined
    // before this runs.
    try
    {
        m_pImpl->m_server.stop();
    }
    catch (...)
    {
    }
}

bool Endpoint::isListenableIPv4(std::string const& text)
{
    asio::error_code ec;
    auto const address = asio::ip::make_address_v4(text, ec);
    return !ec && !address.is_unspecified();
}

bool Endpoint::listen(std::string const& address, uint16_t port, std::string& error)
{
    asio::error_code ec;
    auto const ip = asio::ip::make_address_v4(address, ec);
    if (ec)
    {
        error = ec.message();
        return false;
    }
    auto& server = m_pImpl->m_server;
    server.listen(asio::ip::tcp::endpoint(ip, port), ec);
    if (!ec)
    {
        // With port 0 the system picks the number, so the real one is read back from the socket.
        auto const local = server.get_local_endpoint(ec);
        if (!ec)
            m_pImpl->m_port = local.port();
    }
    if (!ec)
    {
        websocketpp::lib::error_code wec;
        // Only queues the first accept: clients are served once run() is going.
        server.start_accept(wec);
        if (wec)
        {
            error = wec.message();
            return false;
        }
        return true;
    }
    error = ec.message();
    return false;
}

uint16_t Endpoint::port() const noexcept
{
    return m_pImpl->m_port;
}

bool Endpoint::run(std::string& error)
{
    // Blocks the calling thread. An exception that leaves the loop is turned into text here and
    // does not reach the thread's top, where it would end the program.
    try
    {
        m_pImpl->m_server.run();
        return true;
    }
    catch (std::exception const& e)
    {
        error = e.what();
    }
    catch (...)
    {
        error = "unknown error";
    }
    return false;
}

void Endpoint::closeAll()
{
    auto* impl = m_pImpl.get();
    asio::post(impl->m_server.get_io_service(), [impl] {
        websocketpp::lib::error_code ec;
        if (impl->m_server.is_listening())
            impl->m_server.stop_listening(ec);
        // The handles are copied first so that m_lock is free while the library works, since its
        // handlers take that lock.
        std::vector<Impl::Handle> handles;
        {
            std::lock_guard<std::mutex> lock(impl->m_lock);
            for (auto const& entry : impl->m_connections)
                handles.push_back(entry.second.handle);
        }
        for (auto const& h : handles)
        {
            auto con = impl->m_server.get_con_from_hdl(h, ec);
            if (!ec && con->get_state() == websocketpp::session::state::open)
                con->close(websocketpp::close::status::going_away, "", ec);
        }
    });
}

void Endpoint::stop()
{
    // Open connections get no close frame this way; closeAll() is the orderly end.
    m_pImpl->m_server.stop();
}

bool Endpoint::send(ConnectionId id, std::shared_ptr<std::string const> const& text)
{
    auto* impl = m_pImpl.get();
    Impl::Handle h;
    std::shared_ptr<std::atomic<size_t>> queued;
    {
        std::lock_guard<std::mutex> lock(impl->m_lock);
        auto const it = impl->m_connections.find(id);
        if (it == impl->m_connections.end())
            return false;
        // Both are copied under the lock, so the entry may be erased afterwards. The handle does
        // not keep the connection alive.
        h = it->second.handle;
        queued = it->second.queued;
    }
    // The connection's state and its own send buffer belong to the loop's thread: the
    // frame is handed there, and only the bytes on their way are counted here.
    if (queued->load() > MAX_UNSENT_BYTES)
    {
        asio::post(impl->m_server.get_io_service(), [impl, h] { impl->closeSlow(h); });
        return false;
    }
    auto const size = text->size();
    // Counted before posting: otherwise the loop could subtract first and wrap the unsigned
    // counter. The text is shared and not copied, so one string can be handed to many connections.
    queued->fetch_add(size);
    asio::post(impl->m_server.get_io_service(), [impl, h, text, queued, size] {
        // Comes before any return, so a dropped frame is taken off the count as well.
        queued->fetch_sub(size);
        websocketpp::lib::error_code ec;
        auto con = impl->m_server.get_con_from_hdl(h, ec);
        if (ec || con->get_state() != websocketpp::session::state::open)
            return;
        // Adds what the connection still buffers to what is on its way behind this frame. With
        // 4,000,000 bytes buffered and 200,000 queued the sum passes the limit of 4,194,304: the
        // frame is dropped and the connection closed.
        if (con->get_buffered_amount() + queued->load() > MAX_UNSENT_BYTES)
            return impl->closeSlow(h);
        con->send(*text, websocketpp::frame::opcode::text);
    });
    // True means handed to the loop, not delivered.
    return true;
}
} // namespace vapi
