/*
 * Merges overrides into a copy of the environment, then lays the result out as the pointer array
 * execve takes; the strings stay owned by the vector.
 */
#include "SmokeProcess.h"

#include <algorithm>

extern char** environ;

namespace smoke_process
{
std::vector<std::string> environmentWith(std::vector<std::string> const& entries)
{
    std::vector<std::string> merged;
    for (char** e = environ; *e != nullptr; ++e)
    {
        std::string const entry(*e);
        // The name keeps its '=', so an override "PATH=/x" replaces "PATH=/bin" but leaves
        // "PATHS=/y" alone.
        auto const name = entry.substr(0, entry.find('=') + 1);
        bool const replaced = std::any_of(entries.begin(), entries.end(),
                                          [&](std::string const& x) { return x.compare(0, name.size(), name) == 0; });
        if (!replaced)
            merged.push_back(entry);
    }
    merged.insert(merged.end(), entries.begin(), entries.end());
    return merged;
}

std::vector<char*> pointersTo(std::vector<std::string>& entries)
{
    std::vector<char*> pointers;
    for (auto& entry : entries)
        pointers.push_back(entry.data());
    pointers.push_back(nullptr);
    return pointers;
}
} // namespace smoke_process
