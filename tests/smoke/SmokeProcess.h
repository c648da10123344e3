#pragma once

// What the launches of the application share before they fork.

#include <string>
#include <vector>

namespace smoke_process
{
/** This process's environment with entries ("NAME=value") replacing or adding to it. */
std::vector<std::string> environmentWith(std::vector<std::string> const& entries);

/** Pointers to the strings of entries, null-terminated, for execve (valid while entries lives unchanged). */
std::vector<char*> pointersTo(std::vector<std::string>& entries);
} // namespace smoke_process
