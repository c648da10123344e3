#include "kormi/platform/ChildProcesses.h"
#include "kormi/Strings.h"

#include <csignal>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kormi::platform
{
namespace
{
/** The parent id in /proc/<pid>/stat: the second field after the command name, which
    is in parentheses and may itself hold blanks and parentheses. */
int parentOf(juce::File const& processFolder)
{
    // A command name is whatever bytes its process chose. Read as a stream: a /proc file
    // reports a size of 0, which a whole-file read (loadText) takes as a failure.
    juce::FileInputStream in(processFolder.getChildFile("stat"));
    auto const stat = in.openedOk() ? readText(in) : juce::String();
    auto const afterName = stat.fromLastOccurrenceOf(")", false, false).trim();
    auto const fields = juce::StringArray::fromTokens(afterName, " ", {});
    return fields.size() > 1 ? fields[1].getIntValue() : 0;
}

bool hasArgument(juce::File const& processFolder, juce::String const& prefix)
{
    juce::MemoryBlock cmdline;
    if (!processFolder.getChildFile("cmdline").loadFileAsData(cmdline))
        return false;
    auto const* text = static_cast<char const*>(cmdline.getData());
    for (size_t start = 0; start < cmdline.getSize();)
    {
        auto const length = strnlen(text + start, cmdline.getSize() - start);
        if (textFromBytes(text + start, length).startsWith(prefix))
            return true;
        start += length + 1;
    }
    return false;
}
} // namespace

std::vector<int> childProcessIds(juce::String const& argumentPrefix)
{
    std::vector<int> children;
    auto const self = (int) getpid();
    for (auto const& entry :
         juce::RangedDirectoryIterator(juce::File("/proc"), false, "*", juce::File::findDirectories))
    {
        auto const folder = entry.getFile();
        auto const name = folder.getFileName();
        if (!name.containsOnly("0123456789"))
            continue;
        if (parentOf(folder) != self)
            continue;
        if (argumentPrefix.isNotEmpty() && !hasArgument(folder, argumentPrefix))
            continue;
        children.push_back(name.getIntValue());
    }
    return children;
}

void endChildProcess(int pid)
{
    if (pid <= 0)
        return;
    auto const children = childProcessIds();
    if (std::find(children.begin(), children.end(), pid) == children.end())
        return;
    ::kill((pid_t) pid, SIGKILL);
    int status = 0;
    ::waitpid((pid_t) pid, &status, 0);
}

bool isChildProcessAlive(int pid)
{
    if (pid <= 0)
        return false;
    int status = 0;
    return ::waitpid((pid_t) pid, &status, WNOHANG) == 0;
}
} // namespace kormi::platform
