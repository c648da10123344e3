#include "vantelo/plugins/PluginScanner.h"

#include "kormi/DurableFile.h"
#include "kormi/Strings.h"
#include "kormi/XmlHelpers.h"
#include "kormi/platform/QuitRequest.h"
#include "vantelo/resources/Folders.h"
#include "kormi/IProgress.h"
#include "vantelo/plugins/PluginsManager.h"
#include "vantelo/settings/Manager.h"
#include "vantelo/settings/Options.h"

#include <spdlog/spdlog.h>

namespace vantelo
{
namespace
{
/** Whether a blacklist entry belongs to a format, for a rescan of that format. */
bool belongsToFormat(juce::String const& entry, juce::String const& formatName)
{
    if (formatName == "AudioUnit")
        return entry.startsWithIgnoreCase("AudioUnit");
    if (formatName == "VST3")
        return entry.endsWithIgnoreCase("vst3");
    if (formatName == "VST")
        return entry.endsWithIgnoreCase("vst");
    return false;
}

/** The settings option that holds a format's search folders, or -1. */
int folderOptionOf(juce::String const& formatName)
{
    if (formatName == "VST3")
        return Settings::Id::vst3_directories;
    if (formatName == "AudioUnit")
        return Settings::Id::audio_unit_directories;
    return -1;
}

juce::String lastPathComponents(juce::StringArray const& entries)
{
    juce::StringArray names;
    for (auto const& entry : entries)
        names.add(entry.trimCharactersAtEnd("/").fromLastOccurrenceOf("/", false, false));
    return names.joinIntoString(", ");
}
} // namespace

PluginScanner::PluginScanner() = default;

PluginScanner::~PluginScanner() = default;

juce::File PluginScanner::getFile()
{
    return getAppSupportDirectory().getChildFile(fileName);
}

juce::File PluginScanner::getCrashRecordFile()
{
    return getFile().getSiblingFile(crashRecordName);
}

juce::String PluginScanner::readListFile(juce::File const& file, juce::StringPairArray& values)
{
    juce::MemoryBlock bytes;
    if (!file.loadFileAsData(bytes))
        return "it cannot be read";
    // JUCE's reader takes the bytes that follow a lead byte on trust, past the end.
    if (!kormi::isValidUTF8(bytes.getData(), bytes.getSize()))
        return "it is not UTF-8 text";
    // JUCE's reader never returns on some texts: they never reach it. It decodes the
    // bytes as loadFileAsString does.
    if (!kormi::isXmlSafeToParse(file.loadFileAsString()))
        return "it holds XML that is refused (a processing instruction or a DTD)";
    // What the bounded reader cannot read (a document cut short, which JUCE reads in
    // part, or a value JUCE cannot write on one line: it crashes on it) is refused too.
    if (auto const reason = Settings::readPropertiesFile(file, values); reason.isNotEmpty())
        return reason;
    if (!values.containsKey(pluginsKey))
        return {}; // saved before any scan: nothing is known yet
    auto const list = kormi::parseXml(values[pluginsKey]);
    if (list == nullptr || !list->getTagName().equalsIgnoreCase("KNOWNPLUGINS"))
        return "its value \"" + juce::String(pluginsKey) + "\" is no list of plug-ins";
    return {};
}

juce::String PluginScanner::checkListFile(juce::File const& file)
{
    juce::StringPairArray values(false); // key names keep their case
    return readListFile(file, values);
}

void PluginScanner::open()
{
    auto const file = getFile();
    file.getParentDirectory().createDirectory();
    m_unreadable = false;
    m_values = juce::StringPairArray(false); // key names keep their case
    m_target = file;

    if (file.existsAsFile())
    {
        if (auto const reason = readListFile(file, m_values); reason.isNotEmpty())
        {
            // The bad file goes aside, never overwritten; the list starts empty and is scanned afresh.
            auto const keep = file.getSiblingFile(file.getFileName() + ".unreadable");
            keep.deleteFile();
            bool const kept = file.moveFileTo(keep);
            spdlog::error("Failed to read the plug-ins list {0}: {1}; {2}; plug-ins are scanned afresh",
                          file.getFullPathName().toStdString(), reason.toStdString(),
                          kept ? "it is kept as " + keep.getFullPathName().toStdString()
                               : std::string("it could not be moved aside and is left in place"));
            m_unreadable = true;
            m_knownList.clear();
            m_knownList.clearBlacklistedFiles();
            m_values.clear();
            // A file that cannot be moved is never written over either.
            if (!kept)
                m_target = juce::File();
            return;
        }
    }

    // The values as the bounded reader read them; the file is not read again.
    auto const text = m_values[pluginsKey];
    if (text.isEmpty())
        return;
    auto xml = kormi::parseXml(text);
    if (xml == nullptr)
        return;

    m_knownList.clear();
    m_knownList.clearBlacklistedFiles();
    if (!xml->getTagName().equalsIgnoreCase("KNOWNPLUGINS"))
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
    if (m_target == juce::File())
    {
        spdlog::error(
            "Failed to save the plug-ins list: it was not opened, or an unreadable one is still in its place");
        return false;
    }
    // The file's own format: a VALUE per key, the list as an element of its value. The
    // other values go back as the text they were read as.
    juce::XmlElement document("PROPERTIES");
    for (int i = 0; i < m_values.size(); ++i)
    {
        auto const key = m_values.getAllKeys()[i];
        if (key == pluginsKey)
            continue;
        auto* value = document.createNewChildElement("VALUE");
        value->setAttribute("name", key);
        value->setAttribute("val", m_values.getAllValues()[i]);
    }
    auto* plugins = document.createNewChildElement("VALUE");
    plugins->setAttribute("name", pluginsKey);
    plugins->addChildElement(m_knownList.createXml().release());
    juce::TemporaryFile temp(m_target); // replaced only once the new content is complete
    if (document.writeTo(temp.getFile(), {}) && kormi::replaceTargetDurably(temp))
        return true;
    spdlog::error("Failed to save the plug-ins list {}", getFile().getFullPathName().toStdString());
    return false;
}

PluginScanner::CustomImpl* PluginScanner::installCustomScanner()
{
    auto custom = std::make_unique<CustomImpl>();
    m_pCustomScanner = custom.get();
    m_knownList.setCustomScanner(std::move(custom));
    return m_pCustomScanner;
}

// ---- Scan pass ------------------------------------------------------------------------

void PluginScanner::scan(juce::String const& formatName, bool rescan, IProgress* progress)
{
    auto const crashRecord = getCrashRecordFile();
    if (!rescan)
        juce::PluginDirectoryScanner::applyBlacklistingsFromDeadMansPedal(m_knownList, crashRecord);
    crashRecord.deleteFile();

    auto const blacklistBefore = m_knownList.getBlacklistedFiles();

    if (rescan)
    {
        auto const types = m_knownList.getTypes();
        for (int i = types.size(); --i >= 0;)
            if (types.getReference(i).pluginFormatName == formatName)
                m_knownList.removeType(types.getReference(i));
        for (auto const& entry : juce::StringArray(m_knownList.getBlacklistedFiles()))
            if (belongsToFormat(entry, formatName))
                m_knownList.removeFromBlacklist(entry);
    }

    auto* registry = PluginsManager::m_pInstance.load();
    auto* format = registry != nullptr ? registry->audioPluginFormat(formatName) : nullptr;
    auto* settings = Settings::Manager::m_pInstance.load();
    auto const option = folderOptionOf(formatName);
    if (format == nullptr || option < 0 || settings == nullptr)
        return;
    auto const xml = settings->getXmlValueWithDefault((unsigned int) option);
    if (xml == nullptr)
        return;

    std::vector<juce::String> folders;
    kormi::fromXmlElement(*xml, Settings::gSettingsOptions[option].key, folders);
    juce::FileSearchPath searchPath;
    for (auto const& folder : folders)
        if (juce::File::isAbsolutePath(folder))
            searchPath.add(juce::File(folder));
    if (folders.empty())
    {
        save();
        return;
    }

    m_directoryScanner =
        std::make_unique<juce::PluginDirectoryScanner>(m_knownList, *format, searchPath, true, crashRecord, true);
    if (m_pCustomScanner != nullptr)
    {
        m_pCustomScanner->clearCancelledFile();
        // A quit signal ends the pass at once: the worker is ended with the file it examines.
        m_pCustomScanner->setShouldStop(
            [progress] { return kormi::platform::quitRequested() || (progress != nullptr && progress->cancel()); });
    }

    ScanJob(*this, progress).runJob();
    // The directory scanner leaves the record behind empty; it names files only while
    // they are examined.
    crashRecord.deleteFile();

    if (m_pCustomScanner != nullptr)
        m_pCustomScanner->setShouldStop(nullptr);
    for (auto const& entry : m_knownList.getBlacklistedFiles())
        if (!blacklistBefore.contains(entry))
            spdlog::info("The plug-in {0} ended the scanning worker (a crash or a hang) and is blacklisted",
                         entry.toStdString());
    if (warningMessage_S)
        if (auto const warnings = collectWarnings(blacklistBefore); warnings.isNotEmpty())
            warningMessage_S(warnings);
    m_directoryScanner.reset();
}

bool PluginScanner::doNextScan(IProgress* progress)
{
    if (m_directoryScanner == nullptr)
        return false;
    auto const next = m_directoryScanner->getNextPluginFileThatWillBeScanned();
    if (progress != nullptr)
        progress->message("Scanning: " + next);
    if (next.isEmpty())
        return false;

    juce::String name;
    auto const remaining = m_directoryScanner->scanNextFile(true, name);

    if (progress != nullptr)
        progress->value((double) m_directoryScanner->getProgress());
    save();
    return remaining;
}

juce::String PluginScanner::collectWarnings(juce::StringArray const& blacklistBefore) const
{
    juce::StringArray warnings;

    juce::StringArray added;
    for (auto const& entry : m_knownList.getBlacklistedFiles())
        if (!blacklistBefore.contains(entry))
            added.add(entry);
    if (!added.isEmpty())
        warnings.add("The following files encountered fatal errors during validation:\n\n" + lastPathComponents(added));

    // A file whose examination was cancelled did not fail.
    auto failed = m_directoryScanner->getFailedFiles();
    if (m_pCustomScanner != nullptr && m_pCustomScanner->cancelledFile().isNotEmpty())
        failed.removeString(m_pCustomScanner->cancelledFile());
    if (!failed.isEmpty())
        warnings.add("The following files appeared to be plug-in files, but failed to load correctly:\n\n"
                     + lastPathComponents(failed));

    return warnings.joinIntoString("\n\n");
}

// ---- Scan job -------------------------------------------------------------------------

PluginScanner::ScanJob::ScanJob(PluginScanner& scanner, IProgress* progress)
    : juce::ThreadPoolJob("Plug-in scan"), m_scanner(scanner), m_pProgress(progress)
{
}

juce::ThreadPoolJob::JobStatus PluginScanner::ScanJob::runJob()
{
    while (!shouldExit() && !kormi::platform::quitRequested() && !(m_pProgress != nullptr && m_pProgress->cancel())
           && m_scanner.doNextScan(m_pProgress))
    {
    }
    return jobHasFinished;
}
} // namespace vantelo
