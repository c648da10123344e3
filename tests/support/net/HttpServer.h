#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace testing_support
{
/*  A small HTTP/1.0 server on 127.0.0.1 (a free port) for the network tests. It serves
    one connection at a time on its own thread, answers each request with what the
    handler returns, and closes the connection. It listens on the loopback address
    only, serves at most 64 connections and never holds one longer than 3 seconds.
*/
class HttpServer
{
public:
    struct Request
    {
        juce::String method, path;
        juce::StringPairArray headers; // names in lower case
    };

    struct Reply
    {
        int status = 200;
        std::string body;
        juce::String contentType = "application/json";
        /** Accept the request and answer nothing until the client gives up. */
        bool silent = false;
        /** Send the body in this many pieces, pausing between them (a slow download). */
        int pieces = 1;
        int pauseMs = 0;
        /** Without it the reply names no Content-Length: the body ends when the connection closes. */
        bool withLength = true;
    };

    using Handler = std::function<Reply(Request const&)>;

    explicit HttpServer(Handler handler);
    ~HttpServer();

    int port() const noexcept { return m_port; }
    /** "http://127.0.0.1:<port>" followed by the path. */
    juce::String url(juce::String const& path = {}) const;
    /** The requests served so far. */
    std::vector<Request> requests() const;

private:
    class Thread;
    Handler m_handler;
    juce::StreamingSocket m_listener;
    int m_port = 0;
    mutable std::mutex m_lock;
    std::vector<Request> m_requests;
    std::unique_ptr<Thread> m_thread;

    void serve(juce::StreamingSocket& connection);
};
} // namespace testing_support
