#include "vantelo/resources/ContentKeys.h"

#include "kormi/crypto/KeyFile.h"
#include "kormi/platform/Folders.h"
#include "vantelo/settings/FreeKeys.h"
#include "vantelo/settings/Manager.h"

#include <spdlog/spdlog.h>

#include <memory>
#include <mutex>

namespace vantelo
{
namespace
{
std::mutex gLock;
std::shared_ptr<juce::StringArray const> gTable;
juce::File gTableFile;

std::shared_ptr<juce::StringArray const> table()
{
    auto const keyFile = ContentKeys::file();
    std::lock_guard<std::mutex> lock(gLock);
    if (gTable != nullptr && gTableFile == keyFile)
        return gTable;

    auto keys = std::make_shared<juce::StringArray>(kormi::crypto::readKeyFile(keyFile));
    if (keys->isEmpty())
        spdlog::error("Content key file {0} is missing or empty: protected resources cannot be read",
                      keyFile.getFullPathName().toStdString());
    gTable = std::move(keys);
    gTableFile = keyFile;
    return gTable;
}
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
    auto const keys = table();
    if (index < 0 || keys->isEmpty())
        return {};
    return (*keys)[index % keys->size()];
}

int ContentKeys::size()
{
    return table()->size();
}

void ContentKeys::reload()
{
    std::lock_guard<std::mutex> lock(gLock);
    gTable.reset();
}
} // namespace vantelo
