#include "vantelo/engine/ChildProcessThread.h"

#include "kormi/log/LogSink.h"

#include <vector>

namespace vantelo
{
ChildProcessThread::~ChildProcessThread()
{
    stopThread(2000);
    releaseChildProcess();
}

void ChildProcessThread::run()
{
    while (!threadShouldExit())
    {
        std::vector<char> chunk(CHUNK_BYTES + 1, 0);
        // A child that has already ended may still have output in the pipe: it is read
        // to the end rather than dropped.
        if (m_pChildProcess == nullptr)
            return;
        if (m_pChildProcess->readProcessOutput(chunk.data(), CHUNK_BYTES) < 1)
            return;
        // The sink drops the chunk itself while its dispatch is off.
        if (auto* sink = kormi::LogSink::instance())
            sink->log_net(chunk);
    }
}
} // namespace vantelo
