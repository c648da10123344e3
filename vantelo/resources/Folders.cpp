#include "vantelo/resources/Folders.h"

#include "kormi/platform/Folders.h"
#include "vantelo/settings/FreeKeys.h"
#include "vantelo/settings/Manager.h"

namespace vantelo
{
char const* const kDefaultHelpUrl = "https://vantelo.example/help/";

namespace
{
juce::File firstExisting(juce::File const& preferred, juce::File const& fallback)
{
    if (preferred.exists())
        return preferred;
    if (fallback.exists())
        return fallback;
    return preferred;
}
} // namespace

juce::File getAppSupportDirectory()
{
    auto folder = kormi::platform::applicationSupportFolder("vantelo");
    folder.createDirectory();
    return folder;
}

juce::File getResourcesDirectory()
{
    auto overridden = kormi::platform::folderFromEnvironment("VANTELO_RESOURCES_DIR");
    if (overridden != juce::File())
        return overridden;
    return kormi::platform::executableFolder().getSiblingFile("Resources");
}

juce::File getDevRoot()
{
#if JUCE_MAC
    constexpr int componentsToDrop = 5;
#else
    constexpr int componentsToDrop = 4;
#endif
    auto folder = juce::File::getSpecialLocation(juce::File::currentExecutableFile);
    for (int i = 0; i < componentsToDrop; ++i)
        folder = folder.getParentDirectory();
    return folder;
}

juce::File getPolvaneDirectory()
{
    return firstExisting(getResourcesDirectory().getChildFile("Polvane Audio"),
                         getDevRoot().getChildFile("Setup").getChildFile("Polvane Audio"));
}

juce::File getNerualPiDirectory()
{
    return firstExisting(getResourcesDirectory().getChildFile("NeuralPi"),
                         getDevRoot().getChildFile("Setup").getChildFile("NeuralPi"));
}

juce::URL getHelpUrl(juce::String const& page)
{
    juce::String base = kDefaultHelpUrl;
    if (auto* manager = Settings::Manager::m_pInstance.load())
        base = manager->getProperties().getValue(Settings::FreeKey::help_url, kDefaultHelpUrl);
    return juce::URL(base + page);
}
} // namespace vantelo
