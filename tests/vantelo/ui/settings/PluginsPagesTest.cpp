/*
 * Exercises the plug-in settings pages on their own, without the dialog around them. A test seeds
 * an option through manager(), builds a page, which reads the option in its constructor, then
 * changes the page and calls apply before reading the option back. Seeding therefore has to come
 * before construction. The two folder helpers translate between lists and stored XML, so the tests
 * compare lists and not text. Table rows come from a PluginsManager that the test declares before
 * the page, and the scanner and list writer are replaced by lambdas that record their calls.
 */
#include "vantelo/ui/settings/SettingsPlugins.h"

#include "kormi/XmlHelpers.h"
#include "kormi/ui/CellComponents.h"
#include "vantelo/resources/Folders.h"
#include "vantelo/plugins/PluginsManager.h"
#include "vantelo/settings/Options.h"

#include "support/MessageLoop.h"
#include "support/Snapshot.h"
#include "support/XServer.h"
#include "support/plugins/FakeDescriptions.h"
#include "support/ui/BrowserDriver.h"
#include "vantelo/settings/SettingsFixture.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{
namespace plugins_pages_test
{
using vantelo::ui::SettingsComponent;
using P = SettingsComponent::Plugins;

// Makes the text a stored folder option holds, on one line and without an XML header. The key
// becomes the root tag, so passing another option's key yields a well-formed value that the page
// must still turn away.
juce::String folderXml(juce::StringArray const& folders, juce::String const& key = "lib::vst3_directories")
{
    std::vector<juce::String> values(folders.begin(), folders.end());
    return kormi::toXmlElement(key, "directory", values)
        ->toString(juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

// Reads the option itself and not a page's m_folders, which is how a test tells an edit that is
// still in the page from one that has been stored.
std::vector<juce::String> storedFolders(unsigned option)
{
    // Held in a local so that the element outlives the call that walks it.
    auto const xml = vantelo::Settings::getXml(option);
    return P::readFolders(option, xml.get());
}

struct PluginsPagesTest : vantelo::testing::SettingsFixture
{};

// The folder list is stored as one element named after the option's key; another root
// tag reads as no folders; an empty option shows the platform's VST3 folders and the
// bundled sampler's.
TEST_F(PluginsPagesTest, FolderListsRoundTripAsXml)
{
    // The entries cover a plain path, one with a tilde and a space, and an empty one. The round
    // trip must neither expand the tilde nor drop the empty entry.
    std::vector<juce::String> const folders { "/a", "~/b c", "" };
    auto const xml = P::foldersXml(P::VST3_DIRECTORIES, folders);
    EXPECT_EQ(xml->getTagName(), "lib::vst3_directories");
    EXPECT_EQ(P::readFolders(P::VST3_DIRECTORIES, xml.get()), folders);
    // The same folders go in, so the root tag is the one thing that can make this read come back
    // empty.
    auto const other = P::foldersXml(P::SOUNDFONT_DIRECTORIES, folders);
    EXPECT_TRUE(P::readFolders(P::VST3_DIRECTORIES, other.get()).empty()) << "a wrong root tag";

    manager().setValue(P::VST3_DIRECTORIES, "");
    P::VST3 fresh;
    // The order counts, because the vectors are compared element by element. The home folder stays
    // as "~/.vst3", while the bundled one is a full path.
    EXPECT_EQ(fresh.m_folders,
              (std::vector<juce::String> { "~/.vst3", "/usr/lib/vst3", "/usr/local/lib/vst3",
                                           vantelo::getResourcesDirectory().getChildFile("VST3").getFullPathName() }));
    fresh.apply(false);
    EXPECT_EQ(storedFolders(P::VST3_DIRECTORIES), fresh.m_folders) << "stored explicitly on OK";

    // This value is not empty, and that matters: an empty option falls back to the platform
    // folders above, while a list under the wrong tag gives no folders at all.
    manager().setValue(P::VST3_DIRECTORIES, folderXml({ "/x" }, "lib::soundfont_directories"));
    P::VST3 wrong;
    EXPECT_TRUE(wrong.m_folders.empty());
}

// A scan sees the edited folders in the option; afterwards the option holds its old value,
// also when the scan fails; the table lists only the page's format, in the registry's order.
TEST_F(PluginsPagesTest, ScanHoldsTheEditedFoldersAndRestoresThem)
{
    // Nobody hands this object to the page, yet the rows checked below come from its
    // m_descriptions. Declared before the page, it also outlives it.
    vantelo::PluginsManager plugins;
    manager().setValue(P::VST3_DIRECTORIES, folderXml({ "/old" }));
    P::VST3 page;
    page.setSize(600, 500);
    // Changes the page's list alone; the option still holds "/old" until a scan or apply.
    page.addFolder("/new");
    std::vector<std::string> seen;
    // Takes the place of the real scan. It looks at the option while the scan runs and adds four
    // descriptions, one of them in another format.
    page.m_scanner = [&](juce::String const& format, bool rescan) {
        seen.push_back(format.toStdString() + (rescan ? " rescan" : " scan"));
        // Has to be read inside the callback, since the old value is back once the scan returns.
        auto const during = storedFolders(P::VST3_DIRECTORIES);
        EXPECT_EQ(during, (std::vector<juce::String> { "/old", "/new" }));
        plugins.m_descriptions.add(testing_support::pluginDescription("VST3", "Alpha", "M", 12, true));
        plugins.m_descriptions.add(testing_support::pluginDescription("RUVI", "Native", "V", 13, true));
        auto beta = testing_support::pluginDescription("VST3", "Beta", "N", 14, false);
        // Forces the fallback for the id column: Beta, made with 14, then shows 14, while Gamma,
        // made with 15, shows its unique id 150.
        beta.uniqueId = 0;
        plugins.m_descriptions.add(beta);
        plugins.m_descriptions.add(testing_support::pluginDescription("VST3", "Gamma", "M", 15, true));
    };
    EXPECT_EQ(page.m_table.getNumRows(), 0);
    page.m_rescan.triggerClick();
    // triggerClick only posts the click, so the message loop must run before the scanner is
    // called.
    testing_support::pumpUntil([&] { return !seen.empty(); }, 1000);
    EXPECT_EQ(seen, std::vector<std::string>({ "VST3 rescan" }));
    EXPECT_EQ(storedFolders(P::VST3_DIRECTORIES), std::vector<juce::String>({ "/old" }));
    // Four descriptions were added, but the "RUVI" one is left out, which puts Alpha, Beta and
    // Gamma on rows 0 to 2. The assertion stops the test before missing rows are read.
    ASSERT_EQ(page.m_table.getNumRows(), 3);
    auto const& model = *page.m_pModel;
    EXPECT_EQ(model.cellText(0, 1), "Alpha");
    EXPECT_EQ(model.cellText(1, 1), "Beta");
    EXPECT_EQ(model.cellText(1, 5), "14") << "the older id when the unique id is 0";
    EXPECT_EQ(model.cellText(1, 6), "No");
    EXPECT_EQ(model.cellText(2, 5), "150");
    EXPECT_EQ(model.cellText(2, 6), "Yes");
    EXPECT_EQ(model.cellText(2, 7), "M");
    // Row 3 is one past the last row and gives empty text.
    EXPECT_EQ(model.cellText(3, 1), "");

    page.m_scanner = [](juce::String const&, bool) { throw std::runtime_error("scanner failed"); };
    // Called directly and not through the button, so the exception reaches this line instead of
    // surfacing in the message loop.
    EXPECT_THROW(page.scan(false), std::runtime_error);
    EXPECT_EQ(storedFolders(P::VST3_DIRECTORIES), std::vector<juce::String>({ "/old" }))
        << "restored after a failed scan";

    // The page's own folders reach the option only on apply.
    page.apply(true);
    EXPECT_EQ(storedFolders(P::VST3_DIRECTORIES), (std::vector<juce::String> { "/old", "/new" }));

    auto const image =
        testing_support::snapshotOn(page, kormi::ui::Constants::Color::BACKGROUND_WINDOW, "plugin-pages/vst3.png");
    EXPECT_GT(testing_support::countWhere(image, page.m_table.getBounds(),
                                          [](juce::Colour c) { return c.getBrightness() > 0.7f; }),
              100)
        << "the rows are inked";
}

// Removing takes the selected folder; without a selection a box says so; in-place edits
// replace a folder's text and rows past the end take none.
TEST_F(PluginsPagesTest, RemovingAndEditingFolders)
{
    testing_support::withDesktopWindows([this] {
        manager().setValue(P::VST3_DIRECTORIES, folderXml({ "/a", "/b", "/c" }));
        P::VST3 page;
        page.setSize(600, 500);
        page.m_remove.triggerClick();
        EXPECT_EQ(testing_support::BrowserDriver::answerBox(),
                  "No Directory Selected|Please select a directory from the list in order to delete it");
        // Row 1 is "/b", so "/a" and "/c" must remain in that order.
        page.m_list.selectRow(1);
        page.m_remove.triggerClick();
        testing_support::pumpUntil([&] { return page.m_folders.size() == 2u; }, 1000);
        EXPECT_EQ(page.m_folders, (std::vector<juce::String> { "/a", "/c" }));
        page.deleteKeyPressed(0);
        EXPECT_EQ(page.m_folders.size(), 2u) << "the Delete key acts only while the list has the focus";

        page.setCellText(1, 0, "/typed");
        // With two folders left, row 5 does not exist; the text is dropped and the list does not
        // grow.
        page.setCellText(5, 0, "/dropped");
        // Starts as true so that the check below proves getCellText cleared it.
        bool invalid = true;
        EXPECT_EQ(page.getCellText(1, 0, invalid), "/typed");
        EXPECT_FALSE(invalid);
        EXPECT_EQ(page.m_folders, (std::vector<juce::String> { "/a", "/typed" }));
        page.addFolder("/a");
        EXPECT_EQ(page.m_folders, (std::vector<juce::String> { "/a", "/typed", "/a" }))
            << "a folder listed already comes twice";
    });
}

// "Default" is exclusive among General MIDI fonts, survives a click on itself, and only
// General MIDI fonts have a toggle; apply writes the list and Cancel's re-read brings it back.
TEST_F(PluginsPagesTest, SoundfontsDefaultAndApply)
{
    vantelo::PluginsManager plugins;
    // Each font covers one case: a General MIDI default, a font that cannot be the default, and a
    // General MIDI font that can take over.
    for (auto const& [name, gm, isDefault] :
         { std::tuple { "One", true, true }, std::tuple { "Two", false, false }, std::tuple { "Three", true, false } })
    {
        vantelo::SoundfontDescription entry;
        entry.file = m_home.folder().getChildFile(juce::String(name) + ".sf2");
        entry.std = gm;
        entry.isDefault = isDefault;
        entry.banks = 2;
        entry.presets = 129;
        plugins.m_soundfonts.add(entry);
    }
    P::Soundfonts page;
    page.setSize(600, 500);
    int writes = 0;
    // Replaces the writing of the soundfont list with a counter.
    page.m_writeList = [&writes] { ++writes; };
    EXPECT_EQ(page.id(), 21);
    EXPECT_FALSE(page.m_scan.isVisible());
    EXPECT_EQ(page.m_tableHeader.m_title, "Soundfonts");
    EXPECT_EQ(page.m_table.getNumRows(), 3);
    auto& model = *page.m_pSoundfonts;
    EXPECT_EQ(model.cellText(1, 1), "Two");
    EXPECT_EQ(model.cellText(1, 4), "No");
    EXPECT_EQ(model.cellText(0, 3), "129");

    // Passing nullptr as the existing component makes the model create a new one, which the caller
    // owns. The cells are kept here because the toggle pointers handed out point into them.
    std::vector<std::unique_ptr<juce::Component>> cells;
    auto const toggle = [&](int row) -> juce::ToggleButton* {
        auto* cell =
            dynamic_cast<kormi::ui::CellToggleComponent*>(model.refreshComponentForCell(row, 5, false, nullptr));
        if (cell == nullptr)
            return nullptr;
        cells.emplace_back(cell);
        return &cell->m_toggle;
    };
    EXPECT_EQ(toggle(1), nullptr) << "not a General MIDI font";
    auto const defaults = [&plugins] {
        std::vector<bool> out;
        for (auto const& sf : plugins.m_soundfonts)
            out.push_back(sf.isDefault);
        return out;
    };
    auto* first = toggle(0);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->getToggleState());
    // Runs the handler at once, without the message loop.
    first->onClick();
    EXPECT_EQ(defaults(), (std::vector<bool> { true, false, false })) << "a click on the default keeps it";
    toggle(2)->onClick();
    EXPECT_EQ(defaults(), (std::vector<bool> { false, false, true }));

    page.apply(true);
    // The counter runs from the start of the test, so 1 also shows that the two toggle clicks
    // wrote nothing.
    EXPECT_EQ(writes, 1);
    EXPECT_TRUE(vantelo::Settings::getXml(P::SOUNDFONT_DIRECTORIES) != nullptr);
}

// The general page's bit sets, and the legacy toggle that follows "Convert to Native Sampler".
TEST_F(PluginsPagesTest, GeneralPageBits)
{
    // In the stored number, 2 stands for the convert box and 1 for the replace box. Replace counts
    // only together with convert: a stored 1 shows it ticked but disabled, and apply writes 0.
    // Unticking convert from 3 clears replace as well and also gives 0.
    struct Case
    {
        int stored;
        bool convert, replace, tickConvert, untickConvert;
        int applied;
    };
    for (auto const& c : { Case { 1, false, true, false, false, 0 }, Case { 3, true, true, false, false, 3 },
                           Case { 2, true, false, false, false, 2 }, Case { 0, false, false, true, false, 2 },
                           Case { 3, true, true, false, true, 0 } })
    {
        manager().setValue(P::PLX_TO_OMBRIX, c.stored);
        // Both state boxes start ticked; unticking the program one below takes away 1 and leaves
        // 2.
        manager().setValue(P::SERIALIZATION, 3);
        P::General page;
        page.setSize(500, 400);
        EXPECT_EQ(page.m_convert.getToggleState(), c.convert) << c.stored;
        EXPECT_EQ(page.m_replace.getToggleState(), c.replace) << c.stored;
        EXPECT_EQ(page.m_replace.isEnabled(), c.convert) << c.stored;
        EXPECT_TRUE(page.m_programState.getToggleState() && page.m_presetState.getToggleState());
        if (c.tickConvert || c.untickConvert)
        {
            // The state is set silently and the handler then called by hand, so it runs exactly
            // once and before the next check.
            page.m_convert.setToggleState(c.tickConvert, juce::dontSendNotification);
            page.m_convert.onClick();
            EXPECT_EQ(page.m_replace.isEnabled(), c.tickConvert);
            if (c.untickConvert)
            {
                EXPECT_FALSE(page.m_replace.getToggleState());
            }
        }
        page.m_programState.setToggleState(false, juce::dontSendNotification);
        page.apply(false);
        EXPECT_EQ(vantelo::Settings::getInt(P::PLX_TO_OMBRIX), c.applied) << c.stored;
        EXPECT_EQ(vantelo::Settings::getInt(P::SERIALIZATION), 2);
        EXPECT_EQ(page.m_legacyHeader.getY(), 167);
        EXPECT_EQ(page.m_replace.getY(), 220);
    }
}
} // namespace plugins_pages_test
} // namespace
