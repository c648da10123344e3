#include "vantelo/plugins/KeptState.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace vantelo
{
namespace
{
struct Entry
{
    std::weak_ptr<AudioPlugin> plugin;
    AudioPlugin const* address;
    KeptState kept;
};

std::vector<Entry>& entries()
{
    static std::vector<Entry> kept;
    return kept;
}

/** Forgets what was kept for plug-ins that are gone (an address may be reused). */
void dropExpired()
{
    auto& list = entries();
    list.erase(std::remove_if(list.begin(), list.end(), [](Entry const& e) { return e.plugin.expired(); }), list.end());
}
} // namespace

void keepStateAside(std::shared_ptr<AudioPlugin> const& plugin, KeptState kept)
{
    dropExpired();
    if (plugin == nullptr)
        return;
    auto& list = entries();
    for (auto& entry : list)
        if (entry.address == plugin.get())
        {
            entry.kept = std::move(kept);
            return;
        }
    list.push_back({ plugin, plugin.get(), std::move(kept) });
}

KeptState const* keptStateOf(AudioPlugin const* plugin)
{
    dropExpired();
    for (auto const& entry : entries())
        if (entry.address == plugin)
            return &entry.kept;
    return nullptr;
}
} // namespace vantelo
