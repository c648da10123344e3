#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/*  The child processes of this process, for a coordinator that must make sure a worker
    it gave up on is gone. JUCE's child-process coordinator closes its pipes but never
    ends the process itself, so a worker stuck in foreign code would outlive it.

    Our own layer over /proc; on a system without it the list is empty and nothing is
    ended. Callable on any thread.
*/
namespace kormi::platform
{
/** The ids of this process's living (or not yet reaped) children that were started
    with an argument beginning with argumentPrefix; every child when the prefix is empty. */
std::vector<int> childProcessIds(juce::String const& argumentPrefix = {});

/** Ends a child process of this one at once (SIGKILL) and reaps it. A pid that is not
    a child of this process is left alone. */
void endChildProcess(int pid);

/** Whether a child process of this one is still there (running or stopped). A child
    that has ended is reaped, so its id must not be used again afterwards. */
bool isChildProcessAlive(int pid);
} // namespace kormi::platform
