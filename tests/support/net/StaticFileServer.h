#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace testing_support
{
/*  Python's stock file server (/usr/bin/python3 -m http.server) serving one folder on
    127.0.0.1, on a free port the server picks itself. The constructor returns once the
    server said it listens (ok() false when it never did); the destructor stops it.
    Paths map to files below the folder; a query is ignored.
*/
class StaticFileServer
{
public:
    explicit StaticFileServer(juce::File folder);
    ~StaticFileServer();

    bool ok() const noexcept { return m_port > 0; }
    int port() const noexcept { return m_port; }
    /** "http://127.0.0.1:<port>" followed by the path. */
    juce::String url(juce::String const& path = {}) const;

private:
    juce::ChildProcess m_process;
    int m_port = 0;
};
} // namespace testing_support
