#include "vantelo/resources/ContentKeys.h"

#include "kormi/crypto/KeyFile.h"
#include "kormi/platform/Folders.h"
#include "vantelo/settings/FreeKeys.h"
#include "vantelo/settings/Manager.h"

#include <spdlog/spdlog.h>

namespace vantelo
{
namespace
{
kormi::crypto::CachedKeyFile gKeys([](juce::File const& keyFile) {
    spdlog::error("Content key file {0} is missing or empty: protected resources cannot be read",
                  keyFile.getFullPathName().toStdString());
});
} // namespace

juce::File ContentKeys::file()
{
    auto const fallback = kormi::platform::applicationSupportFolder("vantelo").getChildFile("content.keys");
    if (auto* manager = Settings::Manager::m_pInstance.load())
    {
        auto const path = manager->getProperties().getValue(Settings::FreeKey::content_keys_file);
        if (path.isNotEmpty() && juce::File::isAbsolutePath(path))
            return juce::File(path);
    }
    return fallback;
}

juce::String ContentKeys::entry(int index)
{
    return gKeys.entry(file(), index);
}

int ContentKeys::size()
{
    return gKeys.size(file());
}

void ContentKeys::reload()
{
    gKeys.reload();
}
} // namespace vantelo
