#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vapi
{
/*  The WebSocket side of the remote-control server: one listening socket on an IPv4
    address, its connections and the asio event loop that serves them (no TLS).

    This header is all the rest of the project sees of websocketpp: the library is not
    C++20-clean, so the one source file that includes it is compiled as C++17.

    Threads: listen() and the constructor on the owner's thread; run() on the thread
    that serves the network (every handler runs there, one at a time); send(),
    closeAll() and stop() on any thread.

    Bounds: a message over MAX_MESSAGE_BYTES closes its connection with 1009, a text
    frame that is not UTF-8 with 1007; at most MAX_CONNECTIONS connections,
    handshakes in progress counted with them (more are answered 503); a connection
    with more than MAX_UNSENT_BYTES waiting to be sent is closed with 1008. A
    handshake that carries an Origin header is answered 403 unless acceptOrigin allows
    it. The library's log keeps only connect, disconnect and fail lines, written to spdlog.
*/
class Endpoint
{
public:
    using ConnectionId = uint64_t;

    static constexpr size_t MAX_MESSAGE_BYTES = 64 * 1024;
    /** Room for a stage's controllers and screens (50 clients under load) with some spare. */
    static constexpr size_t MAX_CONNECTIONS = 64;
    static constexpr size_t MAX_UNSENT_BYTES = 4 * 1024 * 1024;

    struct Handlers
    {
        std::function<void(ConnectionId)> opened;
        std::function<void(ConnectionId)> closed;
        /** A whole text or binary message, as received. */
        std::function<void(ConnectionId, std::string_view)> message;
        /** A binary message, dropped (messages are text), with its size in bytes; empty: one log line each. */
        std::function<void(ConnectionId, size_t)> droppedBinary;
        /** Called with the Origin header of a handshake that has one. */
        std::function<bool(std::string_view)> acceptOrigin;
    };

    explicit Endpoint(Handlers handlers);
    /** Stops the loop if it runs; the caller has joined the thread that ran it. */
    ~Endpoint();

    Endpoint(Endpoint const&) = delete;
    Endpoint& operator=(Endpoint const&) = delete;

    /*  Whether text is one IPv4 address as asio reads it ("0.0.0.0" is refused: the
        server listens on one address, never on all).
    */
    static bool isListenableIPv4(std::string const& text);

    /*  Opens, binds (reuse-address on) and listens on address:port; port 0 takes an
        ephemeral port. False with a reason in error when any step fails.
    */
    bool listen(std::string const& address, uint16_t port, std::string& error);
    /** The port listened on, 0 before listen(). */
    uint16_t port() const noexcept;

    /*  Serves until stop() or until nothing is left to serve after closeAll(). An error
        of the loop ends it with the reason in error and false.
    */
    bool run(std::string& error);

    /** Stops listening and closes every connection with 1001 (going away). */
    void closeAll();
    /** Ends run() at once. */
    void stop();

    /*  Hands one text frame to the loop for the connection. False when the connection
        is unknown or has too much unsent (it is then closed). The loop drops the frame
        when the connection is no longer open by then. Never throws.
    */
    bool send(ConnectionId connection, std::shared_ptr<std::string const> const& text);

private:
    class Impl;
    std::unique_ptr<Impl> m_pImpl;
};
} // namespace vapi
