#include "vantelo/plugins/PluginScanner.h"

#include "kormi/XmlHelpers.h"
#include "vantelo/Folders.h"

#include <spdlog/spdlog.h>

namespace vantelo
{
PluginScanner::PluginScanner() = default;

PluginScanner::~PluginScanner() = default;

juce::File PluginScanner::getFile()
{
    return getAppSupportDirectory().getChildFile(fileName);
}

juce::PropertiesFile::Options PluginScanner::getOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "vantelo";
    options.filenameSuffix = ".plugins";
    options.osxLibrarySubFolder = "Application Support/vantelo";
    options.folderName = {};
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = -1;
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    return options;
}

void PluginScanner::open()
{
    auto const file = getFile();
    file.getParentDirectory().createDirectory();
    m_properties = std::make_unique<juce::PropertiesFile>(file, getOptions());

    auto const text = m_properties->getValue(pluginsKey);
    if (text.isEmpty())
        return;
    auto xml = kormi::parseXml(text);
    if (xml == nullptr)
        return;

    m_knownList.clear();
    m_knownList.clearBlacklistedFiles();
    if (! xml->getTagName().equalsIgnoreCase("KNOWNPLUGINS"))
        return;

    for (auto* child : xml->getChildIterator())
    {
        if (child->getTagName().equalsIgnoreCase("BLACKLISTED"))
        {
            m_knownList.addToBlacklist(child->getStringAttribute("id"));
            continue;
        }
        juce::PluginDescription description;
        if (description.loadFromXml(*child))
            m_knownList.addType(description);
    }
}

bool PluginScanner::save()
{
    if (m_properties == nullptr)
        return false;
    auto xml = m_knownList.createXml();
    m_properties->setValue(pluginsKey, xml.get());
    if (m_properties->save())
        return true;
    spdlog::error("Failed to save the plug-ins list {}", getFile().getFullPathName().toStdString());
    return false;
}
} // namespace vantelo
