/*
 * Ties a set-aside state to a live plug-in without keeping that plug-in alive: both entry points
 * first drop the entries of dead plug-ins, then search by address.
 */
#include "vantelo/plugins/KeptState.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace vantelo
{
namespace
{
struct KeptEntry
{
    // Tells whether the address below still belongs to the plug-in it was stored for.
    std::weak_ptr<AudioPlugin> plugin;
    AudioPlugin const* address;
    KeptState kept;
};

std::vector<KeptEntry>& keptEntries()
{
    static std::vector<KeptEntry> kept;
    return kept;
}

/** Forgets what was kept for plug-ins that are gone (an address may be reused). */
void dropExpired()
{
    auto& list = keptEntries();
    list.erase(std::remove_if(list.begin(), list.end(), [](KeptEntry const& e) { return e.plugin.expired(); }),
               list.end());
}
} // namespace

void keepStateAside(std::shared_ptr<AudioPlugin> const& plugin, KeptState kept)
{
    dropExpired();
    if (plugin == nullptr)
        return;
    auto& list = keptEntries();
    for (auto& entry : list)
        if (entry.address == plugin.get())
        {
            entry.kept = std::move(kept);
            return;
        }
    list.push_back({ plugin, plugin.get(), std::move(kept) });
}

// The pointer leads into the vector, so a later call that adds or drops entries can invalidate it.
KeptState const* keptStateOf(AudioPlugin const* plugin)
{
    dropExpired();
    for (auto const& entry : keptEntries())
        if (entry.address == plugin)
            return &entry.kept;
    return nullptr;
}
} // namespace vantelo
