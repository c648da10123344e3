/*
 * Keeps one atomic host link that follows the processor at the front of the library's list. Joins,
 * leaves and refreshes edit or read a table of links under one mutex and then publish the front
 * processor's link. Readers load the published pointer without touching the mutex or the table.
 */
#include "ombrix/HostLink.h"

#include "ombrix/Ombrix.h"

#include <algorithm>
#include <atomic>
#include <utility>
#include <vector>

namespace ombrix
{
namespace
{
std::atomic<ipc::host*> link_S { nullptr };
// The links the processors took, by processor; guarded by liveProcessorsLock().
std::vector<std::pair<PluginProcessor const*, ipc::host*>>& links()
{
    static std::vector<std::pair<PluginProcessor const*, ipc::host*>> table;
    return table;
}

// Needs liveProcessorsLock() held by the caller. There is no fallback to the second processor:
// when the front one has no entry, null is published.
void takeFirst()
{
    auto const* library = lib::instance();
    ipc::host* first = nullptr;
    if (library != nullptr && !library->m_processors.empty())
        for (auto const& [processor, host] : links())
            if (processor == library->m_processors.front())
                first = host;
    link_S.store(first, std::memory_order_release);
}
} // namespace

std::mutex& liveProcessorsLock()
{
    static std::mutex lock;
    return lock;
}

// A repeated call for one processor overwrites its entry, so the table holds at most one link per
// processor.
void setHostLink(PluginProcessor const* processor, ipc::host* host)
{
    std::lock_guard<std::mutex> guard(liveProcessorsLock());
    auto& table = links();
    auto it = std::find_if(table.begin(), table.end(), [processor](auto const& e) { return e.first == processor; });
    if (it != table.end())
        it->second = host;
    else
        table.emplace_back(processor, host);
    takeFirst();
}

void forgetHostLink(PluginProcessor const* processor)
{
    std::lock_guard<std::mutex> guard(liveProcessorsLock());
    auto& table = links();
    table.erase(std::remove_if(table.begin(), table.end(), [processor](auto const& e) { return e.first == processor; }),
                table.end());
    takeFirst();
}

void refreshHostLink()
{
    std::lock_guard<std::mutex> guard(liveProcessorsLock());
    takeFirst();
}

ipc::host* hostLink() noexcept
{
    return link_S.load(std::memory_order_acquire);
}
} // namespace ombrix
