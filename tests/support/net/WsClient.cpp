/*
 * Speaks the client side of WebSocket over a plain TCP socket to the loopback address. `connect`
 * sends the upgrade request and reads the answer's header. After that `send` writes masked frames
 * and `receive` parses incoming ones. Incoming bytes for both the handshake and the frames pass
 * through `fill` into `m_buffer`, and each reader erases only what it consumed, so surplus bytes
 * wait for the next call. Time limits are turned into one absolute deadline per call, shared by
 * all its waits.
 */
#include "support/net/WsClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <random>

namespace testing_support
{
namespace ws_client
{
// Steady clock, so a change of the system time can't stretch or cut a deadline.
static int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

static bool writeAll(int socket, char const* data, size_t size)
{
    while (size > 0)
    {
        // `send` may take only part of the data, hence the loop. MSG_NOSIGNAL turns a write to a
        // closed peer into an error return instead of a SIGPIPE that would end the process.
        auto const sent = ::send(socket, data, size, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        size -= (size_t) sent;
    }
    return true;
}
} // namespace ws_client

int WsClient::Frame::closeCode() const
{
    if (opcode != 8 || payload.size() < 2)
        return 0;
    // The code is big-endian: bytes 0x03 0xE8 give 1000. The unsigned casts keep a byte of 0x80 or
    // above from being sign-extended.
    return ((unsigned char) payload[0] << 8) | (unsigned char) payload[1];
}

WsClient::~WsClient()
{
    close();
}

void WsClient::close()
{
    if (m_socket >= 0)
        ::close(m_socket);
    // Resetting both members makes a second `close` harmless and keeps a later `connect` from
    // reading bytes of the old connection.
    m_socket = -1;
    m_buffer.clear();
}

int WsClient::connect(uint16_t port, std::string const& extraHeaders, int timeoutMs)
{
    close();
    m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
    if (m_socket < 0)
        return -1;
    int one = 1;
    ::setsockopt(m_socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
    {
        close();
        return -1;
    }
    std::string const request = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port)
                                + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                  "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"
                                + extraHeaders + "\r\n";
    if (!ws_client::writeAll(m_socket, request.data(), request.size()))
        return -1;
    auto const deadline = ws_client::nowMs() + timeoutMs;
    size_t end = std::string::npos;
    // Asks for one byte more than is buffered, so each pass waits for new data of whatever length
    // and then searches again for the blank line.
    while ((end = m_buffer.find("\r\n\r\n")) == std::string::npos)
        if (!fill(m_buffer.size() + 1, deadline))
            return -1;
    // The status follows the nine characters of "HTTP/1.1 ", so "HTTP/1.1 101" yields 101.
    auto const status = m_buffer.size() > 12 ? std::atoi(m_buffer.c_str() + 9) : -1;
    // Frames the server sent right behind its header stay in the buffer for `receive`.
    m_buffer.erase(0, end + 4);
    return status;
}

// Waits until `m_buffer` holds at least `bytes` in total, not that many more. On failure, whatever
// arrived stays buffered.
bool WsClient::fill(size_t bytes, int64_t deadlineMs)
{
    char chunk[65536];
    while (m_buffer.size() < bytes)
    {
        auto const left = deadlineMs - ws_client::nowMs();
        if (left <= 0 || m_socket < 0)
            return false;
        pollfd p { m_socket, POLLIN, 0 };
        if (::poll(&p, 1, (int) left) <= 0)
            return false;
        auto const got = ::recv(m_socket, chunk, sizeof(chunk), 0);
        if (got <= 0)
            return false;
        m_buffer.append(chunk, (size_t) got);
    }
    return true;
}

bool WsClient::send(std::string const& payload, int opcode)
{
    if (m_socket < 0)
        return false;
    std::string frame;
    // The top bit marks the frame as final; text (opcode 1) gives 0x81.
    frame.push_back((char) (0x80 | opcode));
    auto const size = payload.size();
    if (size < 126)
        frame.push_back((char) (0x80 | size));
    else if (size < 65536)
    {
        // 126 announces a 16-bit big-endian length: 300 bytes become 0xFE 0x01 0x2C, the mask bit
        // included.
        frame.push_back((char) (0x80 | 126));
        frame.push_back((char) (size >> 8));
        frame.push_back((char) size);
    }
    else
    {
        frame.push_back((char) (0x80 | 127));
        for (int shift = 56; shift >= 0; shift -= 8)
            frame.push_back((char) (size >> shift));
    }
    static thread_local std::mt19937 random { std::random_device {}() };
    char mask[4];
    for (auto& m : mask)
        m = (char) random();
    frame.append(mask, 4);
    auto const start = frame.size();
    frame += payload;
    for (size_t i = 0; i < size; ++i)
        frame[start + i] = (char) (frame[start + i] ^ mask[i % 4]);
    return ws_client::writeAll(m_socket, frame.data(), frame.size());
}

// Nothing is erased until the whole frame is there, so after a timeout the next call starts again
// at the same frame's first byte.
std::optional<WsClient::Frame> WsClient::receive(int timeoutMs)
{
    auto const deadline = ws_client::nowMs() + timeoutMs;
    if (!fill(2, deadline))
        return std::nullopt;
    auto const* bytes = reinterpret_cast<unsigned char const*>(m_buffer.data());
    Frame frame;
    frame.opcode = bytes[0] & 0x0f;
    uint64_t size = bytes[1] & 0x7f;
    size_t header = 2;
    if (size == 126)
        header = 4;
    else if (size == 127)
        header = 10;
    if (!fill(header, deadline))
        return std::nullopt;
    // `fill` may have reallocated the buffer, so the pointer must be fetched again.
    bytes = reinterpret_cast<unsigned char const*>(m_buffer.data());
    if (header > 2)
    {
        size = 0;
        for (size_t i = 2; i < header; ++i)
            size = (size << 8) | bytes[i];
    }
    if (!fill(header + size, deadline))
        return std::nullopt;
    frame.payload = m_buffer.substr(header, size);
    m_buffer.erase(0, header + size);
    return frame;
}

// Reads straight from the socket and discards the data, so frames still in transit are lost to
// `receive`. A read error counts as the end, just like an orderly close.
bool WsClient::waitForEnd(int timeoutMs)
{
    auto const deadline = ws_client::nowMs() + timeoutMs;
    char chunk[4096];
    for (;;)
    {
        if (m_socket < 0)
            return true;
        auto const left = deadline - ws_client::nowMs();
        if (left <= 0)
            return false;
        pollfd p { m_socket, POLLIN, 0 };
        if (::poll(&p, 1, (int) left) <= 0)
            return false;
        if (::recv(m_socket, chunk, sizeof(chunk), 0) <= 0)
            return true;
    }
}
std::string nextText(WsClient& client, int timeoutMs)
{
    auto const frame = client.receive(timeoutMs);
    if (!frame)
        return "<none>";
    return frame->opcode == 1 ? frame->payload : "<opcode " + std::to_string(frame->opcode) + ">";
}
} // namespace testing_support
