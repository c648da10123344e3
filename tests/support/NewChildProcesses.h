#pragma once

#include "kormi/platform/ChildProcesses.h"

#include <algorithm>
#include <vector>

namespace testing_support
{
/*  The child processes of this process that were not there when this was made: what the
    code under test started and left behind, running or ended and never reaped. Children
    that earlier tests of the same process left (JUCE's ChildProcess never reaps a child
    it stopped waiting for, so a zombie stays for the life of the process) are not
    counted, so a check holds in a whole-program run as it does alone.
*/
class NewChildProcesses
{
public:
    NewChildProcesses() : m_before(kormi::platform::childProcessIds()) {}

    std::vector<int> operator()() const
    {
        std::vector<int> added;
        for (auto const pid : kormi::platform::childProcessIds())
            if (std::find(m_before.begin(), m_before.end(), pid) == m_before.end())
                added.push_back(pid);
        return added;
    }

private:
    std::vector<int> m_before;
};
} // namespace testing_support
