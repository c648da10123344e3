#include "ombrix/HostLink.h"

#include "ombrix/Ombrix.h"
#include "ombrix/PluginProcessor.h"

#include <atomic>

namespace ombrix
{
namespace
{
std::atomic<ipc::host*> link_S { nullptr };
} // namespace

std::mutex& liveProcessorsLock()
{
    static std::mutex lock;
    return lock;
}

void refreshHostLink()
{
    std::lock_guard<std::mutex> guard(liveProcessorsLock());
    auto const* library = lib::instance();
    ipc::host* first = nullptr;
    if (library != nullptr && ! library->m_processors.empty())
        first = library->m_processors.front()->host();
    link_S.store(first, std::memory_order_release);
}

ipc::host* hostLink() noexcept
{
    return link_S.load(std::memory_order_acquire);
}
} // namespace ombrix
