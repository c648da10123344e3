#include "support/net/HttpServer.h"

#include <cerrno>

namespace testing_support
{
namespace
{
constexpr int kMaxConnections = 64;
constexpr int kConnectionLimitMs = 3000;

/*  Sends all of data: StreamingSocket::write is one send(), which a signal can interrupt
    before or after part of it went, and a lost part would shorten a body whose end is the
    connection's close. The socket is non-blocking once read without waiting (JUCE switches
    it for such a read), so a full send buffer answers "try again": wait until it drains.
    False when the connection fails.
*/
bool writeAll(juce::StreamingSocket& connection, char const* data, size_t size)
{
    while (size > 0)
    {
        auto const sent = connection.write(data, static_cast<int>(size));
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        {
            if (connection.waitUntilReady(false, 1000) != 1)
                return false; // failed, or a client that reads nothing for a second
            continue;
        }
        if (sent < 0)
            return false;
        data += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}
} // namespace

class HttpServer::Thread : public juce::Thread
{
public:
    explicit Thread(HttpServer& owner) : juce::Thread("Test HTTP server"), m_owner(owner) {}

    void run() override
    {
        for (int served = 0; served < kMaxConnections && !threadShouldExit(); ++served)
        {
            std::unique_ptr<juce::StreamingSocket> connection(m_owner.m_listener.waitForNextConnection());
            if (connection == nullptr || threadShouldExit())
                return;
            m_owner.serve(*connection);
        }
    }

private:
    HttpServer& m_owner;
};

HttpServer::HttpServer(Handler handler) : m_handler(std::move(handler))
{
    if (m_listener.createListener(0, "127.0.0.1"))
        m_port = m_listener.getBoundPort();
    jassert(m_port > 0);
    m_thread = std::make_unique<Thread>(*this);
    m_thread->startThread();
}

HttpServer::~HttpServer()
{
    m_thread->signalThreadShouldExit();
    m_listener.close();
    m_thread->stopThread(4000);
}

juce::String HttpServer::url(juce::String const& path) const
{
    return "http://127.0.0.1:" + juce::String(m_port) + path;
}

std::vector<HttpServer::Request> HttpServer::requests() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_requests;
}

void HttpServer::serve(juce::StreamingSocket& connection)
{
    auto const deadline = juce::Time::getMillisecondCounter() + kConnectionLimitMs;
    auto timeLeft = [deadline] { return static_cast<int>(deadline - juce::Time::getMillisecondCounter()); };

    std::string head;
    char buffer[1024];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536 && timeLeft() > 0)
    {
        if (connection.waitUntilReady(true, juce::jmin(100, timeLeft())) != 1)
            continue;
        auto const n = connection.read(buffer, sizeof(buffer), false);
        if (n <= 0)
            return;
        head.append(buffer, static_cast<size_t>(n));
    }

    Request request;
    auto lines = juce::StringArray::fromLines(juce::String(head).upToFirstOccurrenceOf("\r\n\r\n", false, false));
    auto const first = juce::StringArray::fromTokens(lines[0], " ", "");
    request.method = first[0];
    request.path = first[1];
    for (int i = 1; i < lines.size(); ++i)
        request.headers.set(lines[i].upToFirstOccurrenceOf(":", false, false).trim().toLowerCase(),
                            lines[i].fromFirstOccurrenceOf(":", false, false).trim());
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_requests.push_back(request);
    }

    auto const reply = m_handler(request);
    if (reply.silent)
    {
        // Hold the connection until the client closes it or the limit passes.
        while (timeLeft() > 0 && !m_thread->threadShouldExit())
            if (connection.waitUntilReady(true, juce::jmin(50, timeLeft())) == 1
                && connection.read(buffer, 1, false) <= 0)
                return;
        return;
    }

    std::string answer =
        "HTTP/1.0 " + std::to_string(reply.status) + " X\r\nContent-Type: " + reply.contentType.toStdString()
        + (reply.withLength ? "\r\nContent-Length: " + std::to_string(reply.body.size()) : std::string())
        + "\r\nConnection: close\r\n\r\n";
    if (!writeAll(connection, answer.data(), answer.size()))
        return;
    auto const pieces = juce::jmax(1, reply.pieces);
    auto const pieceSize = (reply.body.size() + static_cast<size_t>(pieces) - 1) / static_cast<size_t>(pieces);
    for (size_t offset = 0; offset < reply.body.size() && timeLeft() > 0 && !m_thread->threadShouldExit();
         offset += pieceSize)
    {
        auto const size = std::min(pieceSize, reply.body.size() - offset);
        if (!writeAll(connection, reply.body.data() + offset, size))
            return;
        if (reply.pauseMs > 0)
            juce::Thread::sleep(reply.pauseMs);
    }
}
} // namespace testing_support
