#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace vantelo
{
/*  Holder of the known plug-ins: the list of plug-in types found by scanning, with its
    blacklist, and the properties file "vantelo.plugins" that stores it under the value
    "Plugins" (the XML of juce::KnownPluginList::createXml). Message thread.
*/
class PluginScanner
{
public:
    static constexpr const char* pluginsKey = "Plugins";
    static constexpr const char* fileName = "vantelo.plugins";

    PluginScanner();
    ~PluginScanner();

    /** "vantelo.plugins" in the application-support folder. */
    static juce::File getFile();
    /** The options the known-plug-ins file is made with (XML, never saved on a timer). */
    static juce::PropertiesFile::Options getOptions();

    /*  Opens "vantelo.plugins" (creating its folder when missing) and rebuilds the known
        list from its value "Plugins": cleared first; refilled only when the value is XML
        whose root is "KNOWNPLUGINS" (any case), child by child ("BLACKLISTED" adds its
        "id" to the blacklist; a child that is no description is skipped).
    */
    void open();

    /** Writes the known list into "Plugins" and saves the file (replaced once complete). False on failure. */
    bool save();

    juce::KnownPluginList& getKnownList() noexcept { return m_knownList; }
    juce::KnownPluginList const& getKnownList() const noexcept { return m_knownList; }
    juce::PropertiesFile* getPropertiesFile() const noexcept { return m_properties.get(); }

private:
    juce::KnownPluginList m_knownList;
    std::unique_ptr<juce::PropertiesFile> m_properties;
};
} // namespace vantelo
