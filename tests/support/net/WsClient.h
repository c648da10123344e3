#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace testing_support
{
/*  A minimal WebSocket client over a blocking loopback socket, for tests and
    benchmarks that need the exact bytes a server sends, or to send what a well-behaved
    client library would refuse to. Frames from the server are expected unmasked and
    unfragmented. Not thread-safe: one thread per client.
*/
class WsClient
{
public:
    struct Frame
    {
        int opcode = 0; // 1 text, 2 binary, 8 close
        std::string payload;
        /** For a close frame: its status code (0 when it carried none). */
        int closeCode() const;
    };

    WsClient() = default;
    ~WsClient();
    WsClient(WsClient const&) = delete;
    WsClient& operator=(WsClient const&) = delete;

    /*  Connects to 127.0.0.1:port and makes the opening handshake with the extra header
        lines given (each ending in "\r\n"). Returns the HTTP status of the answer (101
        when the connection is open), or -1 when the server cannot be reached.
    */
    int connect(uint16_t port, std::string const& extraHeaders = {}, int timeoutMs = 2000);
    /** Sends one masked frame; false when the socket is gone. */
    bool send(std::string const& payload, int opcode = 1);
    /** The next frame, or nothing when none came within the time or the socket closed. */
    std::optional<Frame> receive(int timeoutMs = 2000);
    /** Whether the server closed the socket (reads give nothing more) within the time. */
    bool waitForEnd(int timeoutMs = 2000);
    void close();

private:
    bool fill(size_t bytes, int64_t deadlineMs);
    int m_socket = -1;
    std::string m_buffer;
};

/** The next frame's text; "<none>" when none comes within timeoutMs, "<opcode N>" for another kind. */
std::string nextText(WsClient& client, int timeoutMs = 2000);
} // namespace testing_support
