/*
 * Checks how the plug-ins manager builds its registry from files on disk: the plug-ins list, the
 * SoundFont list and folders, and the DPI awareness file. The tests mostly write a file, call
 * makeManager so that initialise reads it, and then compare the manager's members or what is on
 * disk afterwards. Anything a manager reads must therefore be in place before it is made. The
 * table tests share one folder across their cases, so each case first clears or rewrites the files
 * it depends on.
 */
#include "PluginsFixture.h"

#include "support/LogCapture.h"
#include "support/Watchdog.h"

#include "kormi/XmlHelpers.h"
#include "vantelo/resources/Folders.h"
#include "vantelo/plugins/NativePluginFormat.h"

#include <gtest/gtest.h>

using namespace vantelo;
using vantelo::testing::describe;

namespace
{
/** Writes the plug-ins list file in its format: one VALUE per key, a value that is XML as its element. */
void writeListFile(std::initializer_list<std::pair<juce::String, juce::String>> values)
{
    juce::XmlElement document("PROPERTIES");
    for (auto const& [key, value] : values)
    {
        auto* entry = document.createNewChildElement("VALUE");
        entry->setAttribute("name", key);
        // Text that parses becomes a child element, anything else a "val" attribute: "<PLUGINS/>"
        // is nested, "plain text" is stored as it is. The new parent takes ownership of the child,
        // hence the release.
        if (auto xml = kormi::parseXml(value))
            entry->addChildElement(xml.release());
        else
            entry->setAttribute("val", value);
    }
    // A failed ASSERT leaves only this helper; the calling test is marked as failed but runs on.
    ASSERT_TRUE(PluginScanner::getFile().getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE(document.writeTo(PluginScanner::getFile(), {}));
}

void writePluginsValue(juce::String const& value)
{
    writeListFile({ { PluginScanner::pluginsKey, value } });
}

// Builds the text through JUCE's own list class, so that the tests read the same element names and
// attributes the scanner would meet.
juce::String knownXml(std::initializer_list<juce::PluginDescription> types, juce::StringArray const& blacklisted = {})
{
    juce::KnownPluginList list;
    for (auto const& type : types)
        list.addType(type);
    for (auto const& id : blacklisted)
        list.addToBlacklist(id);
    return list.createXml()->toString();
}

// Joins format and name, so that one comparison checks order, format and name together, as in
// "VST3:Zed".
std::vector<std::string> namesOf(juce::Array<juce::PluginDescription> const& descriptions)
{
    std::vector<std::string> names;
    for (auto const& d : descriptions)
        names.push_back((d.pluginFormatName + ":" + d.name).toStdString());
    return names;
}

// The built kinds only: the amp model is not built, so it is never offered.
const std::vector<std::string> nativeNames = { "RUVI:Reverb",     "RUVI:Chorus",      "RUVI:Delay",         "RUVI:EQ",
                                               "RUVI:Compressor", "RUVI:Audio Loops", "RUVI:VCA Compressor" };

// Native descriptions are expected after the scanned ones and in a fixed order. The argument is a
// copy, so a case's own list is not changed.
std::vector<std::string> withNatives(std::vector<std::string> names)
{
    names.insert(names.end(), nativeNames.begin(), nativeNames.end());
    return names;
}

class PluginsRegistryTest : public vantelo::testing::PluginsFixture
{};
} // namespace

TEST_F(PluginsRegistryTest, DescriptionsListFromTheKnownPluginsFile)
{
    struct Case
    {
        const char* what;
        juce::String pluginsValue; // empty: no file
        bool legacyBundle;
        std::vector<std::string> expected;
    };
    // These four show both sort keys ignoring case. "Alpha" and "alpha" form one group, "beta" and
    // "BETA" the next; inside them "a" comes before "B" and "Apple" before "Zed". A sort by
    // character code would put "B" before "a" and split the manufacturers into four groups.
    const auto a = describe("VST3", "Zed", 0, 11, "/p/zed.vst3", "beta");
    const auto b = describe("VST3", "B", 0, 12, "/p/b.vst3", "Alpha");
    const auto c = describe("VST3", "Apple", 0, 13, "/p/apple.vst3", "BETA");
    const auto d = describe("VST3", "a", 0, 14, "/p/a.vst3", "alpha");
    // Differs from the DLS name of the next test in letter case alone, and must stay an ordinary
    // entry.
    const auto lower = describe("VST3", "dlsmusicdevice", 0, 15, "/p/dls.vst3", "Apple");

    const Case cases[] = {
        { "no file", {}, false, nativeNames },
        { "manufacturers equal but for case sort as one", knownXml({ a, b, c, d }), false,
          withNatives({ "VST3:a", "VST3:B", "VST3:Apple", "VST3:Zed" }) },
        { "the legacy sampler's bundle puts it first", knownXml({ a, b }), true,
          withNatives({ "VST3:PLXSampler", "VST3:B", "VST3:Zed" }) },
        { "another root empties the list", "<PLUGINS>" + knownXml({ a }) + "</PLUGINS>", false, nativeNames },
        { "not XML", "plain text", false, nativeNames },
        { "a child that is no description is skipped", "<KNOWNPLUGINS><JUNK name=\"x\"/></KNOWNPLUGINS>", false,
          nativeNames },
        { "the DLS name in other letter case is a plug-in like any", knownXml({ lower }), false,
          withNatives({ "VST3:dlsmusicdevice" }) },
    };

    auto const legacyBundle = polvane().getChildFile("VST3/PLXSampler.vst3");
    for (auto const& test : cases)
    {
        SCOPED_TRACE(test.what);
        // Files outlive a case, so without this the "no file" case, or one run after another,
        // could read an earlier list.
        PluginScanner::getFile().deleteFile();
        if (test.pluginsValue.isNotEmpty())
            writePluginsValue(test.pluginsValue);
        // The bundle only has to exist as a folder: an empty directory is enough for the sampler
        // to be listed.
        if (test.legacyBundle)
            ASSERT_TRUE(legacyBundle.createDirectory());
        else
            legacyBundle.deleteRecursively();

        auto& manager = makeManager();
        EXPECT_EQ(namesOf(manager.m_descriptions), test.expected);
        // Holds for every row, the lower-case DLS name included.
        EXPECT_TRUE(manager.m_dlsDescription.name.isEmpty());
    }
}

TEST_F(PluginsRegistryTest, LegacySamplerDescriptionAndDlsDescription)
{
    // Both special entries are set up at once: the sampler found by its folder, and a DLS device
    // taken from the known list.
    ASSERT_TRUE(polvane().getChildFile("VST3/PLXSampler.vst3").createDirectory());
    writePluginsValue(knownXml({ describe("AudioUnit", "DLSMusicDevice", 0, 21, "dls", "Apple") }));
    auto& manager = makeManager();

    // Index 0 is where the sampler is put, ahead of the sorted plug-ins.
    auto const& legacy = manager.m_descriptions.getReference(0);
    EXPECT_EQ(legacy.pluginFormatName, "VST3");
    EXPECT_EQ(legacy.manufacturerName, "Polvane Audio");
    EXPECT_EQ(legacy.uniqueId, 1107673949);
    EXPECT_EQ(legacy.deprecatedUid, 0);
    EXPECT_TRUE(legacy.isInstrument);
    EXPECT_EQ(legacy.numOutputChannels, 2);
    // Compared as files rather than as text, so the way the path is written does not decide the
    // result.
    EXPECT_EQ(juce::File(legacy.fileOrIdentifier), polvane().getChildFile("VST3/PLXSampler.vst3"));

    EXPECT_EQ(manager.m_dlsDescription.name, "DLSMusicDevice") << "the exact name is kept as the DLS description";
    EXPECT_EQ(manager.m_dlsDescription.uniqueId, 21);
}

TEST_F(PluginsRegistryTest, BlacklistSaveAndSecondInitialise)
{
    auto const known = describe("VST3", "Kept", 0, 31, "/p/kept.vst3");
    // The second key is foreign to the scanner. Its text mixes quotes with markup and is not a
    // well-formed document, so it goes into an attribute and has to survive escaping in both
    // directions.
    writeListFile({ { PluginScanner::pluginsKey, knownXml({ known }, { "/p/crashed.vst3", "/p/hung.vst3" }) },
                    { "other", "kept as \"text\" <a/>" } });
    auto& manager = makeManager();

    auto& list = manager.m_scanner.getKnownList();
    EXPECT_EQ(list.getBlacklistedFiles(), juce::StringArray({ "/p/crashed.vst3", "/p/hung.vst3" }));
    EXPECT_EQ(list.getNumTypes(), 1);

    // makeManager has already initialised this manager once and then added the counting format. A
    // second call must leave the count at 3 instead of adding VST3 and RUVI again.
    manager.initialise(true);
    ASSERT_EQ(manager.m_formats.size(), 3u) << "VST3 and RUVI once, and the test's counting format";
    EXPECT_EQ(manager.m_formats[0]->getName(), "VST3");
    EXPECT_EQ(manager.m_formats[1]->getName(), "RUVI");
    // Lookup returns the very object the manager owns, not another format of the same name.
    EXPECT_EQ(manager.audioPluginFormat("RUVI"), manager.m_formats[1].get());
    EXPECT_EQ(manager.audioPluginFormat("ruvi"), nullptr) << "format names compare exactly";
    EXPECT_EQ(manager.audioPluginFormat("AudioUnit"), nullptr);

    // One type was read and one is added, so the list read back below must hold 2.
    list.addType(describe("VST3", "Added", 0, 32, "/p/added.vst3"));
    ASSERT_TRUE(manager.m_scanner.save());
    // Dropping the manager ensures that what is checked next comes from the file and not from
    // memory.
    m_plugins.reset();
    auto& reread = makeManager();
    EXPECT_EQ(reread.m_scanner.getKnownList().getNumTypes(), 2);
    EXPECT_EQ(reread.m_scanner.getKnownList().getBlacklistedFiles().size(), 2);
    juce::StringPairArray saved;
    // The file is also read without the scanner, to see the foreign value as stored. The call
    // returns an error text, empty on success.
    ASSERT_EQ(Settings::readPropertiesFile(PluginScanner::getFile(), saved), "");
    EXPECT_EQ(saved["other"], "kept as \"text\" <a/>") << "a value the scanner does not use goes back as it was";
    EXPECT_EQ(PluginScanner::getFile().getParentDirectory(), getAppSupportDirectory());
}

TEST_F(PluginsRegistryTest, UnreadableListIsLoggedPutAsideAndScannedAfresh)
{
    juce::KnownPluginList knownList;
    knownList.addType(describe("VST3", "Kept", 0, 31, "/p/kept.vst3"));
    // No header here, because this text is placed inside a document that starts with its own.
    auto const known = knownList.createXml()->toString(juce::XmlElement::TextFormat().withoutHeader());
    auto const wrapped = [](juce::String const& value) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"Plugins\">" + value
               + "</VALUE>\n</PROPERTIES>\n";
    };
    struct Case
    {
        char const* what;
        // A std::string, since some rows hold bytes that are not valid UTF-8 and must reach the
        // disk unchanged.
        std::string content; // the whole file
        bool unreadable;
    };
    Case const cases[] = {
        // About 100 bytes on which JUCE's own reader never returns.
        { "a processing instruction followed by text", wrapped("<S>a<?x?> b/>").toStdString(), true },
        { "a document type", ("<!DOCTYPE p [<!ENTITY a \"aaaa\">]>" + wrapped(known)).toStdString(), true },
        { "cut short", wrapped(known).substring(0, 60).toStdString(), true },
        { "zero bytes", "", true },
        { "garbage", "\x01\x02 no list here", true },
        { "another document", "<OTHER/>", true },
        { "a value that is no list", wrapped("<PLUGINS/>").toStdString(), true },
        // JUCE's reader writes the value back on one line and crashes on text before an element.
        { "text before an element inside the list",
          wrapped("<KNOWNPLUGINS>x<PLUGIN name=\"a\"/></KNOWNPLUGINS>").toStdString(), true },
        { "text before an element in another value",
          "<PROPERTIES><VALUE name=\"other\"><A>t<B/></A></VALUE></PROPERTIES>", true },
        // JUCE's reader takes a lead byte's continuations on trust and reads past the end (found by fuzzing).
        { "bytes that are not UTF-8 in the header",
          "<?xml ve" + std::string(99, '\xff') + std::string(75, '\x8d') + "rsion=\"1.0\"?>\n<PROPERTIES/>", true },
        { "a list", wrapped(known).toStdString(), false },
        { "saved before any scan", "<PROPERTIES/>", false },
    };
    auto const file = PluginScanner::getFile();
    auto const aside = file.getSiblingFile("vantelo.plugins.unreadable");
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A copy left by the previous row would otherwise satisfy, or break, the checks on this
        // one.
        aside.deleteFile();
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        if (c.content.empty())
            ASSERT_TRUE(file.create().wasOk()); // JUCE deletes a file given no data
        else
            ASSERT_TRUE(file.replaceWithData(c.content.data(), c.content.size()));
        // Read with the same call as the later comparisons, so any decoding of odd bytes is the
        // same on both sides.
        auto const bytes = file.loadFileAsString();
        // Capturing must begin before the manager is made, as the list is read while it
        // initialises.
        testing_support::LogCapture log;
        {
            // Some of these inputs can make a reader loop for ever. The watchdog covers just the
            // making of the manager, and its scope ends before the checks.
            testing_support::Watchdog watchdog(std::string("reading the plug-ins list: ") + c.what, 20000);
            m_plugins.reset();
            makeManager();
        }
        auto& scanner = m_plugins->m_scanner;
        EXPECT_EQ(scanner.wasUnreadable(), c.unreadable);
        // Only errors that mention the list file count, so an unrelated message does not change
        // the result.
        std::vector<std::string> errors;
        for (auto const& text : log.texts(spdlog::level::err))
            if (text.find(file.getFileName().toStdString()) != std::string::npos)
                errors.push_back(text);
        // A readable list must pass without trace: no error, no file put aside, and not one
        // character of the original rewritten by merely loading it.
        if (!c.unreadable)
        {
            EXPECT_TRUE(errors.empty());
            EXPECT_FALSE(aside.exists());
            EXPECT_EQ(file.loadFileAsString(), bytes);
            continue;
        }
        EXPECT_EQ(scanner.getKnownList().getNumTypes(), 0);
        // Fatal on purpose, since the next lines index the first error. That one message has to
        // name both the original path and the place the file was moved to.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(file.getFullPathName().toStdString()), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find(aside.getFullPathName().toStdString()), std::string::npos) << errors[0];
        EXPECT_EQ(aside.loadFileAsString(), bytes) << "the bad file is kept as it was";

        // The next save writes a fresh list and leaves the kept file alone.
        ASSERT_TRUE(scanner.save());
        // An empty text means the check found nothing wrong with the newly saved file.
        EXPECT_EQ(PluginScanner::checkListFile(file), "");
        EXPECT_EQ(aside.loadFileAsString(), bytes);
    }
}

TEST_F(PluginsRegistryTest, SoundfontFolderDefaultIsStoredOnce)
{
    // Starts from an empty setting, the state in which the default folder is filled in. This
    // manager() takes the settings; the plug-ins manager comes from makeManager.
    manager().setValue(Settings::Id::soundfont_directories, "");
    makeManager();
    auto xml = Settings::getXml(Settings::Id::soundfont_directories);
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "lib::soundfont_directories");
    ASSERT_EQ(xml->getNumChildElements(), 1);
    EXPECT_EQ(xml->getChildElement(0)->getTagName(), "directory");
    EXPECT_EQ(juce::File(xml->getChildElement(0)->getStringAttribute("val")),
              getAppUserDirectory().getChildFile("soundfonts"));

    // Second half: a folder the user has chosen must survive another initialise and not be
    // replaced by the default.
    auto const mine = kormi::toXmlElement("lib::soundfont_directories", "directory", { "/elsewhere" });
    manager().setValue(Settings::Id::soundfont_directories, mine.get());
    makeManager();
    EXPECT_EQ(Settings::getXml(Settings::Id::soundfont_directories)->getChildElement(0)->getStringAttribute("val"),
              "/elsewhere");
}

TEST_F(PluginsRegistryTest, InitialiseReadsTheSoundfontList)
{
    // The registry is the SoundFont list: its initialise reads "vantelo.soundfonts".
    ASSERT_TRUE(SoundfontList::soundfontsFile().replaceWithText(
        "<SOUNDFONTS><SOUNDFONT file=\"/fonts/one.sf2\" banks=\"1\" presets=\"2\" std=\"0\" default=\"1\"/></SOUNDFONTS>"));
    makeManager();
    ASSERT_EQ(m_plugins->m_soundfonts.size(), 1);
    // The path is compared as text, and the file need not exist: an entry is kept although no such
    // font is on disk.
    EXPECT_EQ(m_plugins->m_soundfonts.getReference(0).file.getFullPathName(), "/fonts/one.sf2");
    EXPECT_TRUE(m_plugins->m_soundfonts.getReference(0).isDefault);
    // The cast compares the base part of the manager with the base class's own instance pointer,
    // so both accessors must lead to one object.
    EXPECT_EQ(SoundfontList::instance(), static_cast<SoundfontList*>(m_plugins.get()));
    EXPECT_EQ(PluginsManager::instance(), m_plugins.get());
}

TEST_F(PluginsRegistryTest, DpiAwarenessFile)
{
    struct Case
    {
        const char* what;
        const char* text;
        // Sets drop repeats, which is why "VST3": [4, 4] is expected as { 4 }.
        std::set<int> vst, vst3, audioUnit;
        size_t criticalRecords;
    };
    // A value that is not an array gives an empty set, and an unknown key is ignored. Valid JSON
    // of the wrong shape and a missing file are both silent; only text that fails to parse is
    // logged.
    const Case cases[] = {
        { "arrays and a string", R"({"VST3": [1, 2], "VST": "x", "Other": [9]})", {}, { 1, 2 }, {}, 0 },
        { "all three", R"({"VST": [3], "VST3": [4, 4], "AudioUnit": [5, 6]})", { 3 }, { 4 }, { 5, 6 }, 0 },
        { "top level not an object", "[1, 2]", {}, {}, {}, 0 },
        { "broken", R"({"VST3": [1, )", {}, {}, {}, 1 },
        { "no file", nullptr, {}, {}, {}, 0 },
    };
    auto const file = getAppSupportDirectory().getChildFile(PluginsManager::dpiAwarenessFileName);
    for (auto const& test : cases)
    {
        SCOPED_TRACE(test.what);
        if (test.text != nullptr)
            ASSERT_TRUE(file.replaceWithText(test.text));
        else
            file.deleteFile();

        // The manager's constructor reads the file, so the capture starts first and no call to
        // initialise is needed.
        testing_support::LogCapture log;
        PluginsManager manager;
        EXPECT_EQ(manager.m_dpiAwareness->vst, test.vst);
        EXPECT_EQ(manager.m_dpiAwareness->vst3, test.vst3);
        EXPECT_EQ(manager.m_dpiAwareness->audioUnit, test.audioUnit);
        auto const records = log.records();
        // Counts records of every captured level, so a stray warning in a silent case fails too.
        EXPECT_EQ(records.size(), test.criticalRecords);
        if (test.criticalRecords == 1)
        {
            EXPECT_EQ(records[0].level, spdlog::level::critical);
            EXPECT_EQ(records[0].text, "Failed to read plug-ins dpi awareness");
        }
    }
}

TEST_F(PluginsRegistryTest, ManagerIsTheInstanceFactoryForItsLifetime)
{
    // The inner block sets the manager's lifetime: no instance before it, this one within it, none
    // after it.
    EXPECT_EQ(PluginsManager::m_pInstance.load(), nullptr);
    {
        PluginsManager manager;
        EXPECT_EQ(&InstanceFactory::get(), &manager);
        EXPECT_EQ(PluginsManager::m_pInstance.load(), &manager);
    }
    EXPECT_EQ(PluginsManager::m_pInstance.load(), nullptr);
    // Once the manager is gone, get() still returns a factory, but one that is no PluginsManager.
    EXPECT_EQ(dynamic_cast<PluginsManager*>(&InstanceFactory::get()), nullptr);
}

TEST_F(PluginsRegistryTest, MappedPrograms)
{
    auto const programs = Resource::workingDirectory(Resource::Program);
    ASSERT_NE(programs, juce::File());
    struct Case
    {
        const char* relative;
        bool mapped;
    };
    // A program is mapped when the first folder below the programs directory is "GM Maps" or
    // "Generic Maps", at any depth under it. "GM Maps Extra" rules out a plain prefix match, and
    // "Keys/GM Maps" a match further down the path.
    const Case cases[] = {
        { "GM Maps/piano.prg", true },        { "GM Maps/Keys/Grand/piano.prg", true },
        { "gm maps/piano.prg", true },        { "GENERIC MAPS/a/b/c/organ.prg", true },
        { "Generic Maps/organ.prg", true },   { "piano.prg", false },
        { "GM Maps Extra/piano.prg", false }, { "Keys/GM Maps/piano.prg", false },
    };
    for (auto const& test : cases)
        EXPECT_EQ(PluginsManager::isMappedProgram(programs.getChildFile(test.relative)), test.mapped) << test.relative;

    auto const upper = juce::File(programs.getFullPathName().toUpperCase()).getChildFile("GM MAPS/x.prg");
    EXPECT_TRUE(PluginsManager::isMappedProgram(upper)) << "the whole path compares without case";
    // A file beside the programs directory is not mapped.
    EXPECT_FALSE(PluginsManager::isMappedProgram(programs.getParentDirectory().getChildFile("x.prg")));
}
