#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace vantelo
{
/*  Copies the output of a child process into the log: the log sink's listeners (the
    console's log view) get it in chunks of up to 16 bytes, each handed over as 17
    zero-terminated bytes. The chunks are dropped while the sink's dispatch is off.

    The thread ends by itself at the end of the child's output (what a child that has
    ended left in the pipe is still read) or when there is no child. An exit request is
    seen between reads only, so stopThread's time-out bounds a read that waits.
*/
class ChildProcessThread : public juce::Thread
{
public:
    static constexpr int CHUNK_BYTES = 16;

    ChildProcessThread() : juce::Thread("ChildProcessThread") {}
    /** Releases the child process (its pipe is closed, the process is not killed), then the thread. */
    ~ChildProcessThread() override;

    void run() override;

    /** Closes the child's read stream and pipe; call with the thread stopped. */
    void releaseChildProcess() { m_pChildProcess.reset(); }

    std::unique_ptr<juce::ChildProcess> m_pChildProcess;
};
} // namespace vantelo
