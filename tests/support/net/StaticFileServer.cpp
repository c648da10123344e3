#include "support/net/StaticFileServer.h"

namespace testing_support
{
StaticFileServer::StaticFileServer(juce::File folder)
{
    // Port 0: the server binds a free port and names it in its first line, which is also
    // the signal that it listens. Only standard output is piped (request logs go to
    // standard error, dropped), so the pipe never fills.
    juce::StringArray command { "/usr/bin/python3", "-u",        "-m",          "http.server",           "0",
                                "--bind",           "127.0.0.1", "--directory", folder.getFullPathName() };
    if (!m_process.start(command, juce::ChildProcess::wantStdOut))
        return;

    std::string line;
    char c = 0;
    while (line.size() < 512 && m_process.readProcessOutput(&c, 1) == 1 && c != '\n')
        line.push_back(c);
    // "Serving HTTP on 127.0.0.1 port 40123 (http://127.0.0.1:40123/) ..."
    auto const text = juce::String(line);
    if (text.startsWith("Serving HTTP on 127.0.0.1 port "))
        m_port = text.fromFirstOccurrenceOf(" port ", false, false).getIntValue();
}

StaticFileServer::~StaticFileServer()
{
    if (m_process.isRunning())
        m_process.kill();
    m_process.waitForProcessToFinish(2000);
}

juce::String StaticFileServer::url(juce::String const& path) const
{
    return "http://127.0.0.1:" + juce::String(m_port) + path;
}
} // namespace testing_support
