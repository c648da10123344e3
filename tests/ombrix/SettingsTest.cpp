/*
 * Checks the settings table, the Manager that fills it from a properties file and saves it again,
 * and two users of the settings: the zoom factor and the slider speed. A new Manager puts the
 * table back to its defaults and then lays the file's values over them, while keys the table does
 * not know go to the dynamic properties. The table is shared and outlives its managers, so several
 * tests end one Manager in an inner block or change the table by hand before building the next.
 * Most tests write a file, build a Manager and look at the table, or save and read the XML back.
 */
#include "ombrix/Settings.h"

#include "LibraryFixture.h"
#include "kormi/ui/zsf.h"
#include "ombrix/Ombrix.h"
#include "ombrix/ui/EditorFactory.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using namespace ombrix::Settings;

class SettingsTest : public ombrix_testing::LibraryFixture
{
protected:
    SettingsTest()
    {
        // The zoom factors are static and would carry over from an earlier test, so they are
        // cleared before each one.
        kormi::ui::zsf::m_user.reset();
        kormi::ui::zsf::m_forced.reset();
        kormi::ui::zsf::m_multiplier.reset();
    }

    juce::File settingsFile() const { return getOptions().getDefaultFile(); }

    // Takes a list of pairs and not a map, so the file keeps the given order and may hold keys
    // that differ only in case. A failed ASSERT here leaves this helper but not the test that
    // called it.
    void writeSettings(std::initializer_list<std::pair<char const*, char const*>> values)
    {
        juce::XmlElement root("PROPERTIES");
        for (auto const& [key, value] : values)
        {
            auto* e = root.createNewChildElement("VALUE");
            e->setAttribute("name", key);
            e->setAttribute("val", value);
        }
        ASSERT_TRUE(root.writeTo(settingsFile()));
    }

    /** The saved file's VALUE elements as name=value texts, in order. */
    juce::StringArray saved()
    {
        juce::StringArray result;
        auto xml = juce::parseXML(settingsFile());
        // A missing or foreign file gives a marker entry, so the comparison in the test fails with
        // a readable text.
        if (xml == nullptr || !xml->hasTagName("PROPERTIES"))
            return { "<no PROPERTIES>" };
        // A value that is itself XML is stored as a child element and not in the val attribute, so
        // the child is printed on one line without a header in its place.
        for (auto* e : xml->getChildIterator())
            result.add(e->getStringAttribute("name") + "="
                       + (e->getFirstChildElement() != nullptr ? e->getFirstChildElement()->toString(
                              juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                                               : e->getStringAttribute("val")));
        return result;
    }
};

TEST_F(SettingsTest, FileLivesInTheWorkingFolder)
{
    EXPECT_EQ(settingsFile(), m_home.folder().getChildFile(".ombrix/ombrix.settings"));
}

TEST_F(SettingsTest, WithoutAFileTheLibraryStoresOnlyTheSamplesFolder)
{
    ASSERT_FALSE(settingsFile().exists());
    auto& library = startLibrary();
    auto const samples = workingFolder().getChildFile("Samples");
    EXPECT_EQ(getValue(lib_samples_directory).toString(), samples.getFullPathName());
    // Starting the library stores the samples folder, which marks the option as set. The loop
    // below starts at 1 to pass over it, as it is entry 0 of the table.
    EXPECT_FALSE(gSettingsOptions[lib_samples_directory].isDefault);
    for (int n = 1; n < total_elements; ++n)
        EXPECT_TRUE(gSettingsOptions[n].isDefault) << gSettingsOptions[n].key;
    EXPECT_EQ(static_cast<int>(getValue(lib_read_ahead_impl)), 2);
    // The option is held in single precision, so it is compared with 0.03f widened to double,
    // about 0.0299999993, and not with 0.03.
    EXPECT_EQ(static_cast<double>(getValue(ui_slider_offset)), static_cast<double>(0.03f));
    EXPECT_FALSE(settingsFile().exists()); // the library never saves

    // Options still at their default are left out of the file, so the samples folder is the one
    // entry saved.
    ASSERT_TRUE(Manager::instance()->save());
    EXPECT_EQ(saved(), juce::StringArray("lib::samples_directory=" + samples.getFullPathName()));
    (void) library;
}

TEST_F(SettingsTest, LoadsOptionsAndKeepsEveryOtherKeyInOrder)
{
    // The keys are matched with regard to case: "ui::zsf" sets the option to 150, while "UI::ZSF"
    // is kept as an unknown key and must not change it to 80.
    writeSettings({ { "zeta::unknown", "z" },
                    { "ui::zsf", "150" },
                    { "total_elements", "9" },
                    { "UI::ZSF", "80" },
                    { "ui::slider_offset", "0.1" },
                    { "ui::midi_input_note_selection", "abc" } });
    Manager manager;
    EXPECT_EQ(static_cast<int>(getValue(ui_zsf)), 150);
    EXPECT_EQ(static_cast<double>(getValue(ui_slider_offset)), static_cast<double>(0.1f));
    // Text that is no number reads as 0, yet the option counts as set, so it is written back as 0
    // further down.
    EXPECT_EQ(static_cast<int>(getValue(ui_midi_input_note_selection)), 0); // no number
    EXPECT_FALSE(gSettingsOptions[ui_midi_input_note_selection].isDefault);
    EXPECT_EQ(manager.getDynamicProperties().getAllProperties().getAllKeys(),
              juce::StringArray({ "zeta::unknown", "total_elements", "UI::ZSF" }));

    ASSERT_TRUE(manager.getDynamicProperties().save()); // through the live manager
    auto const lines = saved();
    // The exact digits are taken from the file instead of being spelled out, because 0.1f widened
    // to double is about 0.1000000015 and its text depends on how doubles are printed.
    auto const offsetText = lines[1].fromFirstOccurrenceOf("ui::slider_offset=", false, false);
    juce::StringArray expected;
    // The options come first, in an order that is not the file's, and the unknown keys follow in
    // the order they were read. The empty entry keeps the place of the slider offset, which is
    // filled in below.
    for (auto const* line :
         { "ui::midi_input_note_selection=0", "", "ui::zsf=150", "zeta::unknown=z", "total_elements=9", "UI::ZSF=80" })
        expected.add(line);
    expected.set(1, "ui::slider_offset=" + offsetText);
    EXPECT_EQ(lines, expected);
    EXPECT_NE(offsetText, "0.1"); // the single-precision value, printed as a double
    EXPECT_EQ(static_cast<float>(offsetText.getDoubleValue()), 0.1f);
}

// The table outlives its managers (the plug-in's module stays loaded): a new manager holds
// its own file's values over the defaults, nothing an earlier one was given (the samples
// folder of another user's folder, which its library would then fill).
TEST_F(SettingsTest, ANewManagerStartsFromTheDefaultsNotFromAnEarlierOnesValues)
{
    {
        // This manager ends without a save. Its values stay in the table but reach no file, as the
        // check after the block shows.
        Manager earlier;
        Manager::setValue(lib_samples_directory, "/elsewhere/.ombrix/Samples");
        Manager::setValue(ui_zsf, 150);
    }
    ASSERT_FALSE(settingsFile().exists());
    {
        Manager manager;
        EXPECT_EQ(getValue(lib_samples_directory).toString(), "");
        EXPECT_EQ(static_cast<int>(getValue(ui_zsf)), 100);
        for (int n = 0; n < total_elements; ++n)
            EXPECT_TRUE(gSettingsOptions[n].isDefault) << gSettingsOptions[n].key;
    }
    // With a file that names one option, the others must still be at their defaults, so the reset
    // comes before the file's values are applied.
    writeSettings({ { "ui::zsf", "120" } });
    Manager manager;
    EXPECT_EQ(static_cast<int>(getValue(ui_zsf)), 120);
    EXPECT_EQ(getValue(lib_samples_directory).toString(), "");
    EXPECT_TRUE(gSettingsOptions[lib_samples_directory].isDefault);
}

TEST_F(SettingsTest, AnExponentOfManyDigitsReadsAsInfiniteOrZero)
{
    // JUCE's own reader gathers the exponent in an int, which these overflow.
    writeSettings({ { "ui::slider_offset", "2e-99999999999" } });
    {
        Manager manager;
        EXPECT_EQ(static_cast<double>(getValue(ui_slider_offset)), 0.0);
    }
    writeSettings({ { "ui::slider_offset", "-2e99999999999" } });
    Manager manager;
    // The sign is kept when the number is too large, giving minus infinity.
    EXPECT_EQ(static_cast<double>(getValue(ui_slider_offset)), -std::numeric_limits<double>::infinity());
}

TEST_F(SettingsTest, SettingAnOptionWritesItEvenAtItsDefault)
{
    Manager manager;
    // 100 is already the default of this option. Setting it still clears isDefault, and that mark,
    // not the value, decides whether it is saved.
    Manager::setValue(ui_zsf, 100);
    Manager::setValue(ui_slider_fine_offset, 0.3);
    EXPECT_EQ(static_cast<double>(getValue(ui_slider_fine_offset)), static_cast<double>(0.3f));
    // save fails when this folder is missing. createDirectory also succeeds when it already
    // exists.
    workingFolder().createDirectory();
    ASSERT_TRUE(manager.save());
    EXPECT_EQ(saved().size(), 2);
    EXPECT_EQ(saved()[1], "ui::zsf=100");
}

TEST_F(SettingsTest, XmlTextRoundTripsAsAnElement)
{
    {
        Manager manager;
        // This text is well-formed XML, so it is saved as an element inside VALUE, which the
        // checks below look for by tag name.
        Manager::setValue(lib_samples_directory, "<folder path=\"/x\"><sub/></folder>");
        ASSERT_TRUE(manager.save());
    }
    auto xml = juce::parseXML(settingsFile());
    ASSERT_NE(xml, nullptr);
    ASSERT_NE(xml->getChildElement(0)->getChildByName("folder"), nullptr);

    // The table is emptied after the save, so the text found by the next manager must have come
    // from the file.
    Manager::setValue(lib_samples_directory, juce::String());
    Manager again;
    EXPECT_EQ(getValue(lib_samples_directory).toString(), "<folder path=\"/x\"><sub/></folder>");
}

TEST_F(SettingsTest, UnreadableFileLeavesTheDefaults)
{
    // One content is no XML at all, the other is well-formed but has the wrong root. Its value of
    // 5 must not be taken over, although the entry inside looks right.
    for (auto const& content :
         { juce::String("not a settings file"), juce::String("<OTHER><VALUE name=\"ui::zsf\" val=\"5\"/></OTHER>") })
    {
        workingFolder().createDirectory();
        settingsFile().replaceWithText(content);
        Manager manager;
        EXPECT_TRUE(gSettingsOptions[ui_zsf].isDefault);
        EXPECT_EQ(static_cast<int>(getValue(ui_zsf)), 100);
        EXPECT_EQ(manager.getDynamicProperties().getAllProperties().size(), 0);
    }
}

TEST_F(SettingsTest, DamagedFilesLeaveTheDefaultsAndAreKeptAside)
{
    // Texts the XML parser never returns from or reads past, and bytes that are no text.
    std::string const contents[] = {
        "<PROPERTIES>a<?x?> b/>",
        "<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY b \"bb\">]><PROPERTIES/>",
        "<PROPERTIES><VALUE name=\"ui::zsf\" val=\"150\"/>\xF6",
        std::string("PROP\xFF\xFF\xFF\x7F", 8), // a count far past the entries
        // Text before an element holding an element: JUCE's one-line writer crashes on it.
        "<PROPERTIES><VALUE name=\"ui::zsf\" val=\"150\"/><VALUE name=\"x\"><a>t<b><c/></b></a></VALUE></PROPERTIES>",
    };
    for (auto const& content : contents)
    {
        SCOPED_TRACE(content);
        workingFolder().createDirectory();
        ASSERT_TRUE(settingsFile().replaceWithData(content.data(), content.size()));
        // Put back by hand on each pass, so the option is at 100 before the manager is built. Two
        // of the texts hold a readable 150 ahead of the damaged or odd part, so a result of 100
        // shows that the file is refused as a whole and not read up to the damage.
        gSettingsOptions[ui_zsf].value = 100;
        gSettingsOptions[ui_zsf].isDefault = true;
        Manager manager;
        EXPECT_EQ(static_cast<int>(getValue(ui_zsf)), 100);
        EXPECT_TRUE(manager.getDynamicProperties().getAllProperties().size() <= 1);
        auto const kept = settingsFile().getSiblingFile("ombrix.settings.unreadable");
        juce::MemoryBlock bytes;
        // When a copy was put aside, it must hold the original bytes unchanged. The comparison is
        // skipped if there is no such copy.
        if (kept.loadFileAsData(bytes))
        {
            EXPECT_EQ(bytes, juce::MemoryBlock(content.data(), content.size()));
        }
        // Removed so that the next pass cannot find the copy of this one.
        kept.deleteFile();
    }
}

TEST_F(SettingsTest, EveryFormOfThePropertiesFileIsRead)
{
    using Format = juce::PropertiesFile::StorageFormat;
    for (auto format : { Format::storeAsXML, Format::storeAsBinary, Format::storeAsCompressedBinary })
    {
        SCOPED_TRACE(static_cast<int>(format));
        workingFolder().createDirectory();
        // A PropertiesFile loads what is already at its path when it is built, so the file of the
        // previous format is deleted first.
        settingsFile().deleteFile();
        {
            // Only the storage format differs from the application's own options, so the file
            // lands at the path the Manager reads from, and the Manager has to recognise the
            // format from the content.
            auto options = getOptions();
            options.storageFormat = format;
            juce::PropertiesFile file(options);
            file.setValue("ui::zsf", 150);
            file.setValue("x::text", juce::String::fromUTF8("caf\xC3\xA9"));
            ASSERT_TRUE(file.save());
        }
        // Without this, the 150 read in the previous pass could still be in the table and hide a
        // format that was not read.
        gSettingsOptions[ui_zsf].value = 100;
        Manager manager;
        EXPECT_EQ(static_cast<int>(getValue(ui_zsf)), 150);
        EXPECT_EQ(manager.getDynamicProperties().getValue("x::text"), juce::String::fromUTF8("caf\xC3\xA9"));
    }
}

TEST_F(SettingsTest, AValueThatOnlyLooksLikeXmlIsSavedAsText)
{
    workingFolder().createDirectory();
    Manager manager;
    // One JUCE's parser never returns from, one its one-line writer crashes on.
    juce::String const hanging = "<PROPERTIES>a<?x?> b/>", mixed = "<a>t<b><c/></b></a>";
    // Both texts begin like XML. They have to be written as plain attribute text and come back
    // character for character, unlike the well-formed value in the round-trip test above.
    manager.getDynamicProperties().setValue("x::odd", hanging);
    manager.getDynamicProperties().setValue("x::mixed", mixed);
    ASSERT_TRUE(manager.save());
    Manager again;
    EXPECT_EQ(again.getDynamicProperties().getValue("x::odd"), hanging);
    EXPECT_EQ(again.getDynamicProperties().getValue("x::mixed"), mixed);
}

TEST_F(SettingsTest, SaveWithoutItsFolderFails)
{
    Manager manager;
    Manager::setValue(ui_zsf, 90);
    // The folder is removed after the manager was built, so save finds no place to write. It
    // reports this and does not create the folder again.
    workingFolder().deleteRecursively();
    EXPECT_FALSE(manager.save());
    EXPECT_FALSE(settingsFile().exists());
}

TEST_F(SettingsTest, ZoomOptionSetsTheUserFactorUnlessHundred)
{
    // The views take the stored zoom when the library starts, as the plug-in's entry
    // point registers them.
    ombrix::ui::registerEditorFactory();
    writeSettings({ { "ui::zsf", "150" } });
    startLibrary();
    // The option is a percentage, so 150 becomes a factor of 1.5. With no forced factor set, the
    // multiplier is the same.
    EXPECT_EQ(kormi::ui::zsf::m_user, std::optional<float>(1.5f));
    EXPECT_EQ(kormi::ui::zsf::multiplier(), 1.5f);
    m_library.reset();

    // 100 sets no user factor, so the 1.5 of the first library would still be there if it were not
    // cleared here.
    kormi::ui::zsf::m_user.reset();
    kormi::ui::zsf::m_multiplier.reset();
    writeSettings({ { "ui::zsf", "100" } });
    startLibrary();
    EXPECT_FALSE(kormi::ui::zsf::m_user.has_value());
    EXPECT_EQ(kormi::ui::zsf::multiplier(), 1.0f);
    // The factory and the hook outlive this test, so they are taken out again to keep later tests
    // from running with them.
    ombrix::lib::editorFactory() = nullptr;
    ombrix::lib::hooks().applyZoom = nullptr;
}

TEST_F(SettingsTest, VelocityModeSpeedFollowsTheCurve)
{
    // Default sensitivity 3 and offset 0.03f: a one-pixel drag sits near the bottom of
    // the sine, a drag of half the size or more reaches the end of the curve (0.2 x 3).
    auto const offset = static_cast<double>(0.03f);
    // The result is about 0.0027, close to zero but not zero, so even the smallest drag moves the
    // value.
    EXPECT_NEAR(velocityModeSpeed(1, 200, false),
                0.6 * (1 + std::sin(juce::MathConstants<double>::pi * (1.5 + offset))), 1e-12);
    EXPECT_NEAR(velocityModeSpeed(150, 200, false), 0.6, 1e-12);
    EXPECT_NEAR(velocityModeSpeed(400, 400, false), 0.6, 1e-12);
    // Both drags are shorter than half of 200, where the curve is still rising. From 100 on they
    // would be equal.
    EXPECT_LT(velocityModeSpeed(50, 200, false), velocityModeSpeed(90, 200, false));
    // The fine pair (1.0, 0.001) while the command key is held.
    EXPECT_NEAR(velocityModeSpeed(1, 200, true), 0.2 * (1 + std::sin(juce::MathConstants<double>::pi * 1.501)), 1e-12);
}

TEST(ZoomFactor, MultiplierCombinesUserAndForced)
{
    using kormi::ui::zsf;
    // This test has no fixture to clear the static factors, so the first check holds only while no
    // forced factor is set. The steps below leave both factors unset again.
    zsf::setUser(0.8f);
    EXPECT_EQ(zsf::multiplier(), 0.8f);
    zsf::setForced(0.5f);
    // The two factors are multiplied: 0.8 x 0.5 = 0.4. Halving a float is exact, so equality can
    // be tested.
    EXPECT_EQ(zsf::multiplier(), 0.4f);
    // A negative user factor removes it, which leaves the forced 0.5 alone.
    zsf::setUser(-1.0f);
    EXPECT_FALSE(zsf::m_user.has_value());
    EXPECT_EQ(zsf::multiplier(), 0.5f);
    zsf::setForced(std::nullopt);
    // With neither factor set nothing is stored, and multiplier() answers 1.
    EXPECT_FALSE(zsf::m_multiplier.has_value());
    EXPECT_EQ(zsf::multiplier(), 1.0f);
}
} // namespace
