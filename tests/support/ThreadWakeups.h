#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include <unistd.h>

namespace testing_support
{
/** Context switches so far of the process's threads but the caller, by thread; with a
    name, only the threads of that name (as /proc shows it, at most 15 characters). */
inline std::map<std::string, long> threadSwitches(std::string const& name = {})
{
    std::map<std::string, long> switches;
    auto const self = std::to_string(::gettid());
    for (auto const& task : std::filesystem::directory_iterator("/proc/self/task"))
    {
        auto const tid = task.path().filename().string();
        if (tid == self)
            continue;
        if (!name.empty())
        {
            std::ifstream comm(task.path() / "comm");
            std::string line;
            if (!std::getline(comm, line) || line != name)
                continue;
        }
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                switches[tid] += std::stol(line.substr(line.find(':') + 1));
    }
    return switches;
}

/** Whether, within the timeout, some stretch of the given length passes in which those
    threads (see threadSwitches) wake at most `most` times between them. */
inline bool aQuietStretchComes(std::chrono::milliseconds stretch, long most, std::chrono::milliseconds timeout,
                               std::string const& name = {})
{
    auto const end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end)
    {
        auto const before = threadSwitches(name);
        std::this_thread::sleep_for(stretch);
        long woken = 0;
        for (auto const& [tid, count] : threadSwitches(name))
            if (auto const found = before.find(tid); found != before.end())
                woken += count - found->second;
        if (woken <= most)
            return true;
    }
    return false;
}
} // namespace testing_support
