/*
 * Exercises the file browser frame through a small concrete subclass whose overrides log their
 * calls, so a test can compare what the frame asked for with what it expected. Most tests build a
 * temporary home with a styles and a bundles folder, point the settings there, construct the
 * browser and call initialise(), then act through menus, simulated input or direct calls. Results
 * are read back from the tree and paged views, the dialog boxes, the disk and rendered pixels.
 * Disk changes reach an already built root through the watcher or an explicit resetRootItem(), so
 * tests that add files late rebuild before they look at rows.
 */
#include "vantelo/ui/browsers/FileTreeComponentBase.h"

#include "kormi/platform/RevealInFileManager.h"
#include "vantelo/bundles/Bundles.h"
#include "vantelo/resources/Folders.h"
#include "vantelo/settings/AutoReinstate.h"
#include "vantelo/settings/Options.h"

#include "support/MessageLoop.h"
#include "support/MouseEvents.h"
#include "support/arranger/SimpleArranger.h"
#include "support/Snapshot.h"
#include "support/TempHome.h"
#include "support/XServer.h"
#include "support/ui/BrowserDriver.h"
#include "support/ui/RecordingExplorerHost.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace
{
namespace browser_frame_test
{
using testing_support::BrowserDriver;
using vantelo::Resource;
using vantelo::ui::FileTreeComponentBase;
namespace Id = vantelo::Settings::Id;

/** A styles working folder and a bundles folder inside a temporary home. */
struct Folders
{
    // Declaration order matters throughout this struct. The home must exist before the two paths
    // are taken from it, and the settings read those paths. Destruction runs in reverse, so the
    // settings objects go before the temporary home does.
    testing_support::TempHome m_home;
    juce::File m_styles = m_home.folder().getChildFile("styles");
    juce::File m_bundles = m_home.folder().getChildFile("bundles");
    vantelo::Settings::AutoReinstate m_stylesDirectory { Id::styles_directory, m_styles.getFullPathName() };
    vantelo::Settings::AutoReinstate m_bundlesDirectory { Id::bundles_directory, m_bundles.getFullPathName() };
    // Initialised last, when both paths are known, so the folders exist on disk by the time a test
    // body starts. The bundles folder is created only if creating the styles folder succeeded.
    bool m_made = m_styles.createDirectory() && m_bundles.createDirectory();

    // Creates missing parent folders first, so "Latin/Salsa/Son.sty" works in one call. An
    // existing file is rewritten with the same text, which is how a test imitates saving a style
    // again.
    juce::File file(juce::String const& relative) const
    {
        auto const f = m_styles.getChildFile(relative);
        f.getParentDirectory().createDirectory();
        f.replaceWithText("x");
        return f;
    }
    juce::File folder(juce::String const& relative) const
    {
        auto const f = m_styles.getChildFile(relative);
        f.createDirectory();
        return f;
    }
};

/** A browser of styles that records what the frame asks of it. */
class TestBrowser : public FileTreeComponentBase
{
public:
    class StyleFilter : public Filter
    {
    public:
        // The owner is only stored as a reference here, because this filter is built as a member
        // of a TestBrowser that is still under construction. Nothing in the constructor body may
        // rely on the owner's later members.
        explicit StyleFilter(TestBrowser& owner) : Filter("vantelo style files filter"), m_owner(owner)
        {
            setUp(juce::Colours::cornflowerblue, 4, Resource::Style);
        }
        FileTreeComponentBase* parent() const override { return &m_owner; }
        TestBrowser& m_owner;
    };

    TestBrowser() { setName("Styles Explorer"); }

    Filter& fileFilter() override { return m_filter; }
    Resource::Type type() const override { return Resource::Style; }
    bool canEdit() const override { return true; }
    // The one name refused is "Locked.sty". The reason written here is what the user reads: the
    // frame shows it as the text of its "Error" box. For other files the reason is left untouched.
    bool canDelete(juce::File const& file, juce::String& reason) const override
    {
        if (file.getFileName() != "Locked.sty")
            return true;
        reason = "You may not delete the active style";
        return false;
    }
    void editFile(juce::File const& file) override { add("edit " + file.getFileName()); }
    void newFile(juce::File const& directory) override { add("new " + directory.getFileName()); }
    // The preload flag becomes part of the logged line, so an expectation of "set Bossa.sty" also
    // asserts that preload was false.
    void setFile(juce::File const& file, bool preload) override
    {
        add("set " + file.getFileName() + (preload ? " preload" : ""));
    }
    juce::String fileTypeName(bool capitalised, bool) const override { return capitalised ? "Style" : "style"; }
    void onFileRenamed(juce::File const& oldFile, juce::File const& newFile) const override
    {
        add("renamed " + oldFile.getFileName() + " " + newFile.getFileName());
    }
    // Both settings feed the root: one names the working folder, the other the place bundle files
    // live. Other property ids are ignored, which avoids needless rebuilds.
    void onPropertyChanged(unsigned int id, juce::var const&) override
    {
        if (id == Id::styles_directory || id == Id::bundles_directory)
            resetRootItem();
    }

    // Hands over the log and leaves it empty, so consecutive checks see just the calls made in
    // between. The explicit clear() is needed because a moved-from vector is valid but has
    // unspecified contents.
    std::vector<std::string> take()
    {
        auto calls = std::move(m_calls);
        m_calls.clear();
        return calls;
    }

    StyleFilter m_filter { *this };
    // Mutable because onFileRenamed() is const in the interface and still has to log through
    // add().
    mutable std::vector<std::string> m_calls;

private:
    void add(juce::String const& line) const { m_calls.push_back(line.toStdString()); }
};

/** Names of the root's children in order, as "name" or "name=display". */
std::vector<std::string> rootChildren(FileTreeComponentBase& browser)
{
    std::vector<std::string> names;
    auto* root = browser.m_pTreeView->getRootItem();
    // The null test sits in the loop condition, so a browser without a root yields an empty list
    // instead of a crash. Children that are not file items are skipped.
    for (int i = 0; root != nullptr && i < root->getNumSubItems(); ++i)
        if (auto* item = dynamic_cast<kormi::ui::FileTreeItem*>(root->getSubItem(i)))
        {
            auto name = item->m_file.getFileName();
            // A set m_name marks an entry with a display name of its own, as bundle entries have.
            // An ordinary style gives "Beat.sty", while a bundle's folder gives "Bossa=Bossa
            // Deluxe", so one comparison covers both the file and what the user sees.
            if (item->m_name.isNotEmpty())
                name << "=" << browser.fileFilter().getDisplayName(item, true);
            names.push_back(name.toStdString());
        }
    return names;
}

/** The names of a folder's entries, sorted. */
std::vector<std::string> listing(juce::File const& folder)
{
    std::vector<std::string> names;
    // The search does not descend into subfolders. The order of findChildFiles() is not something
    // to rely on, hence the sort below; without it two listings of an unchanged folder might
    // compare unequal.
    for (auto const& f : folder.findChildFiles(juce::File::findFilesAndDirectories, false, "*"))
        names.push_back(f.getFileName().toStdString());
    std::sort(names.begin(), names.end());
    return names;
}

// Searches sub-menus too and returns the first item with exactly this text, or null when there is
// none. The pointer refers to an item inside the menu, so it must be used before that menu is
// replaced or destroyed.
juce::PopupMenu::Item const* findItem(juce::PopupMenu const& menu, juce::String const& text)
{
    for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();)
        if (it.getItem().text == text)
            return &it.getItem();
    return nullptr;
}

/** The menu's items as "text" ("text-" when disabled, sub-menus flattened in order). */
std::vector<std::string> menuItems(juce::PopupMenu const& menu)
{
    std::vector<std::string> items;
    // The iterator descends into sub-menus right after their parent, so the "New" sub-menu reads
    // as "New", "Style...", "Directory...". Separators are dropped, which means a test on this
    // list says nothing about the grouping of items.
    for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();)
        if (!it.getItem().isSeparator)
            items.push_back((it.getItem().text + (it.getItem().isEnabled ? "" : "-")).toStdString());
    return items;
}

//==============================================================================
TEST(BrowserFrame, MissingWorkingDirectoryShowsTheRedLabelAndNoRoot)
{
    Folders folders;
    auto const absent = folders.m_home.folder().getChildFile("absent");
    auto const plainFile = folders.file("plain.txt");
    // Three ways for the working folder to be unusable: no path set, a path to nothing, and a path
    // to an ordinary file. The last shows that existing on disk is not enough; it has to be a
    // directory.
    for (auto const& option : { juce::String(), absent.getFullPathName(), plainFile.getFullPathName() })
    {
        // Overrides the value set by the fixture for one pass of the loop. It is declared before
        // the browser so that the setting is in place when initialise() reads it, and it outlives
        // the browser.
        vantelo::Settings::AutoReinstate directory(Id::styles_directory, option);
        TestBrowser browser;
        browser.setSize(300, 400);
        browser.initialise();
        // setError() does two things: it reports whether the working folder is unusable, and it
        // brings the visibility of the label and the views into line. Later tests call it just for
        // the second effect, after changing m_viewFlags.
        EXPECT_TRUE(browser.setError()) << option;
        EXPECT_TRUE(browser.m_errorLabel.isVisible()) << option;
        EXPECT_EQ(browser.m_errorLabel.getText(), "The Styles Directory defined in Settings does not exist");
        EXPECT_EQ(browser.m_errorLabel.findColour(juce::Label::textColourId), juce::Colours::red);
        // The label is inset by 7 on each side of the 300 x 400 frame: 300 - 14 = 286 wide and 400
        // - 14 = 386 high.
        EXPECT_EQ(browser.m_errorLabel.getBounds(), juce::Rectangle<int>(7, 7, 286, 386));
        EXPECT_FALSE(browser.m_pTreeView->isVisible());
        EXPECT_FALSE(browser.m_pSoleView->isVisible());
        EXPECT_EQ(browser.m_pTreeView->getRootItem(), nullptr) << option;
        EXPECT_EQ(browser.m_pSoleView->m_pRootItem, nullptr);
        EXPECT_EQ(browser.m_pWatcher, nullptr) << option;

        if (option == absent.getFullPathName())
        {
            // The folder appears: the next rebuild brings the views back.
            ASSERT_TRUE(absent.createDirectory());
            absent.getChildFile("Pop.sty").replaceWithText("x");
            // Nothing watches a folder that was missing at start, as the null m_pWatcher above
            // shows, so the rebuild has to be asked for here. It also creates the watcher for the
            // folder that now exists.
            browser.resetRootItem();
            EXPECT_FALSE(browser.m_errorLabel.isVisible());
            EXPECT_TRUE(browser.m_pTreeView->isVisible());
            ASSERT_NE(browser.m_pTreeView->getRootItem(), nullptr);
            EXPECT_EQ(rootChildren(browser), std::vector<std::string>({ "Pop.sty" }));
            EXPECT_NE(browser.m_pWatcher, nullptr);
            EXPECT_TRUE(absent.deleteRecursively());
        }
    }
}

TEST(BrowserFrame, RebuildKeepsOpennessAndThePagedPosition)
{
    Folders folders;
    folders.file("Pop/Beat.sty");
    // Numbers without leading zeros tell the sort orders apart. Plain text order would put "Style
    // 10.sty" right after "Style 1.sty"; natural order puts "Style 2.sty" there, at index 3 after
    // Pop, Style 0 and Style 1.
    for (int i = 0; i < 25; ++i)
        folders.file("Style " + juce::String(i) + ".sty");
    folders.file("notes.txt"); // not a style: not listed

    TestBrowser browser;
    browser.setSize(300, 400);
    browser.initialise();
    // One folder plus 25 styles makes 26. A count of 27 would mean that notes.txt got through the
    // filter.
    ASSERT_EQ(rootChildren(browser).size(), 26u);
    EXPECT_EQ(rootChildren(browser).front(), "Pop") << "folders first";
    EXPECT_EQ(rootChildren(browser)[1], "Style 0.sty");
    EXPECT_EQ(rootChildren(browser)[3], "Style 2.sty") << "natural order";

    auto* root = browser.m_pTreeView->getRootItem();
    root->getSubItem(0)->setOpen(true);
    // The 26 entries have to fill enough pages at this frame size for page index 2 to exist. The
    // assertions below check that first, so a change in tile size fails here and not as a puzzling
    // loss of position after the rebuild.
    browser.m_pSoleView->setPage(2, false);
    ASSERT_NE(browser.m_pSoleView->m_pCurrentPage, nullptr);
    ASSERT_EQ(browser.m_pSoleView->m_pCurrentPage->m_index, 2);

    // Two rounds, because the second rebuild has to save a state that was itself restored. State
    // that survives one rebuild but is not put back completely would be lost in the second.
    for (int round = 0; round < 2; ++round)
    {
        browser.resetRootItem();
        // The root is fetched again after each rebuild, since resetRootItem() replaces the item
        // tree and the earlier pointer no longer refers to a current item.
        root = browser.m_pTreeView->getRootItem();
        ASSERT_NE(root, nullptr);
        EXPECT_NE(root, nullptr);
        EXPECT_TRUE(root->getSubItem(0)->isOpen()) << "round " << round;
        ASSERT_NE(browser.m_pSoleView->m_pCurrentPage, nullptr);
        EXPECT_EQ(browser.m_pSoleView->m_pCurrentPage->m_index, 2) << "round " << round;
    }

    // The watcher covers the working folder and every bundle's styles folder.
    auto const bundleFolder = folders.m_bundles.getChildFile("Latin");
    ASSERT_TRUE(bundleFolder.getChildFile("styles").createDirectory());
    // The browser is not handed this registry, yet the rebuild below picks up its bundle. The
    // object must therefore exist, with its bundle added, before resetRootItem() runs.
    vantelo::Bundles bundles;
    bundles.m_bundles.emplace("latin", std::make_unique<vantelo::Bundle>(bundleFolder, "latin", "Latin", "Latin Pack"));
    browser.resetRootItem();
    // The order is part of the expectation: the working folder comes first, then the bundle's
    // styles folder.
    EXPECT_EQ(browser.m_watchedFolders,
              juce::Array<juce::File>({ folders.m_styles, bundleFolder.getChildFile("styles") }));

    // A file made on disk rebuilds the root through the watcher.
    EXPECT_EQ(rootChildren(browser).size(), 27u);
    folders.file("New.sty");
    // The notification arrives through the message loop some time after the file is written, so
    // the test pumps messages until the count goes from 27 (26 entries plus the bundle) to 28.
    // Checking at once would race with the watcher.
    EXPECT_TRUE(testing_support::pumpUntil([&] { return rootChildren(browser).size() == 28u; }, 3000));
}

// The paged view keeps items of its own: folders closed in the tree (the top one too) leave
// its folder and tiles alive, and the watcher's call after any change on the disk rebuilds
// both views, the paged view back in its folder by path, or at the top once it is gone.
TEST(BrowserFrame, TreeClosingsAndDiskChangesLeaveThePagedViewWhole)
{
    struct Case
    {
        char const* what;
        std::function<void(Folders const&)> change;
        char const* shown; // the paged view's folder afterwards ("" for the top)
        std::vector<std::string> tiles;
    };
    Case const cases[] = {
        { "a style saved",
          [](Folders const& f) { f.file("factory/Bossa.sty"); },
          "factory",
          { "Bossa.sty", "Waltz.sty" } },
        { "a style added",
          [](Folders const& f) { f.file("factory/Alpha.sty"); },
          "factory",
          { "Alpha.sty", "Bossa.sty", "Waltz.sty" } },
        { "a style deleted",
          [](Folders const& f) { f.m_styles.getChildFile("factory/Waltz.sty").deleteFile(); },
          "factory",
          { "Bossa.sty" } },
        { "the folder deleted",
          [](Folders const& f) { f.m_styles.getChildFile("factory").deleteRecursively(); },
          "",
          { "Top.sty" } },
    };
    // Reads the folder the paged view is showing, not the tree's root, so it notices when that
    // view loses its place or its items. A null current item gives an empty list.
    auto tileNames = [](FileTreeComponentBase& browser) {
        std::vector<std::string> names;
        auto* node = browser.m_pSoleView->m_pCurrentItem;
        for (int i = 0; node != nullptr && i < node->getNumSubItems(); ++i)
            if (auto* item = dynamic_cast<kormi::ui::FileTreeItem*>(node->getSubItem(i)))
                names.push_back(item->m_file.getFileName().toStdString());
        return names;
    };
    // Returns an empty juce::File when the current item is null or not a file item. That equals no
    // folder expected here, so the comparison fails cleanly without dereferencing null.
    auto shownFolder = [](FileTreeComponentBase& browser) {
        auto* item = dynamic_cast<kormi::ui::FileTreeItem*>(browser.m_pSoleView->m_pCurrentItem);
        return item != nullptr ? item->m_file : juce::File();
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.what);
        Folders folders;
        folders.file("factory/Bossa.sty");
        folders.file("factory/Waltz.sty");
        folders.file("Top.sty");
        TestBrowser browser;
        // Both views have to be active, as the test is about one view's changes leaving the other
        // intact.
        browser.m_viewFlags = FileTreeComponentBase::VIEW_TREE | FileTreeComponentBase::VIEW_PAGED;
        browser.setSize(400, 400);
        browser.initialise();
        // Folders sort before files, so the tile at index 0 is "factory" and not "Top.sty". The
        // click enters the folder, which puts the paged view somewhere other than the top before
        // the tree is touched.
        browser.m_pSoleView->simulateItemClick(0); // the keypad's pick of the first tile
        ASSERT_EQ(shownFolder(browser), folders.m_styles.getChildFile("factory"));

        auto* root = browser.m_pTreeView->getRootItem();
        ASSERT_NE(root, nullptr);
        EXPECT_TRUE(root->isOpen()) << "the tree lists the top folder";
        ASSERT_GT(root->getNumSubItems(), 0);
        root->getSubItem(0)->setOpen(true);
        root->getSubItem(0)->setOpen(false);
        root->setOpen(false);
        root->setOpen(true);
        EXPECT_EQ(tileNames(browser), std::vector<std::string>({ "Bossa.sty", "Waltz.sty" }));
        browser.m_pSoleView->m_table.updateContent();
        // The names above come from the item objects alone. Painting the view also runs the
        // drawing code over those items, and the bright pixels show that the tiles put something
        // on the dark ground.
        auto image = browser.m_pSoleView->createComponentSnapshot(browser.m_pSoleView->getLocalBounds());
        EXPECT_GT(testing_support::countWhere(image, image.getBounds(),
                                              [](juce::Colour x) { return x.getBrightness() > 0.8f; }),
                  50);

        // The watcher's call, made at once (its own delay is the watcher tests' concern).
        BrowserDriver::markRoot(browser);
        // The order is fixed: mark the current root, change the disk, then deliver the watcher's
        // call. If the root turns out not to have been rebuilt, the test stops at the assertion,
        // because the comparisons after it would be reading old items.
        c.change(folders);
        browser.folderChanged(folders.m_styles);
        ASSERT_TRUE(BrowserDriver::rootRebuilt(browser));
        auto const expected =
            juce::String(c.shown).isEmpty() ? folders.m_styles : folders.m_styles.getChildFile(c.shown);
        EXPECT_EQ(shownFolder(browser), expected);
        EXPECT_EQ(tileNames(browser), c.tiles);
        image = browser.m_pSoleView->createComponentSnapshot(browser.m_pSoleView->getLocalBounds());
        EXPECT_GT(testing_support::countWhere(image, image.getBounds(),
                                              [](juce::Colour x) { return x.getBrightness() > 0.8f; }),
                  50);
    }
}

TEST(BrowserFrame, BundleRootEntries)
{
    struct Case
    {
        char const* name; // the bundle's name
        std::vector<char const*> entries; // inside its styles folder ("/" ends a folder)
        char const* shown; // the root child it adds
    };
    // A bundle's styles folder is normally listed itself, as "styles". It is replaced by its
    // content when it holds exactly one entry named like the bundle. A second entry, a difference
    // in case ("bossa" against "Bossa") or an empty folder each keep "styles". The display name is
    // the bundle's in all four cases.
    Case const cases[] = {
        { "Bossa", { "Bossa/" }, "Bossa=Bossa Deluxe" },
        { "Bossa", { "Bossa/", "Extra.sty" }, "styles=Bossa Deluxe" },
        { "Bossa", { "bossa/" }, "styles=Bossa Deluxe" },
        { "Bossa", {}, "styles=Bossa Deluxe" },
    };
    for (auto const& c : cases)
    {
        Folders folders;
        folders.folder("Zeta");
        folders.folder("alpha");
        folders.file("Beat.sty");
        // The pack's folder is called "bossa-pack", unlike the bundle's name, so the match between
        // the entry and the bundle cannot succeed by way of the folder name.
        auto const bundleFolder = folders.m_bundles.getChildFile("bossa-pack");
        auto const kind = bundleFolder.getChildFile("styles");
        ASSERT_TRUE(kind.createDirectory());
        for (juce::String entry : c.entries)
        {
            if (entry.endsWithChar('/'))
                kind.getChildFile(entry.dropLastCharacters(1)).createDirectory();
            else
                kind.getChildFile(entry).replaceWithText("x");
        }
        // A bundle without a styles folder adds nothing.
        auto const other = folders.m_bundles.getChildFile("no-styles");
        ASSERT_TRUE(other.getChildFile("pads").createDirectory());

        vantelo::Bundles bundles;
        bundles.m_bundles.emplace("bossa",
                                  std::make_unique<vantelo::Bundle>(bundleFolder, "bossa", c.name, "Bossa Deluxe"));
        bundles.m_bundles.emplace("other", std::make_unique<vantelo::Bundle>(other, "other", "Other", "Other"));
        TestBrowser browser;
        browser.initialise();
        // Cuts the expected entry at "=", leaving the file name that the root sorts by:
        // "styles=Bossa Deluxe" gives "styles".
        auto const shown = juce::String(c.shown).upToFirstOccurrenceOf("=", false, false).toStdString();
        auto expected = std::vector<std::string> { "alpha", c.shown, "Zeta", "Beat.sty" };
        if (shown == "styles") // sorted by file name, not by display name
            expected = { "alpha", c.shown, "Zeta", "Beat.sty" };
        // Four entries are expected in total: two folders, one style and one bundle entry. The
        // second bundle, which has pads but no styles, would show up here as a fifth.
        auto const children = rootChildren(browser);
        EXPECT_EQ(children, expected) << c.name << " " << c.entries.size();

        // Bundle entries are never renamed or deleted here.
        EXPECT_EQ(Resource::type(kind), Resource::Bundle);
    }
}

TEST(BrowserFrame, DisplayNamesFilterAndDragDescriptions)
{
    Folders folders;
    TestBrowser browser;
    auto& filter = browser.fileFilter();
    struct Named
    {
        char const* file;
        char const* shown;
    };
    // A number in brackets at the front is dropped together with the extension, so "(005) Bright
    // Piano.json" reads "Bright Piano". Brackets elsewhere belong to the name, as "Piano (Soft)"
    // shows.
    for (auto const& n : { Named { "(005) Bright Piano.json", "Bright Piano" },
                           Named { "Percussion.json", "Percussion" }, Named { "Piano (Soft).json", "Piano (Soft)" } })
    {
        // Built from an empty directory entry with the file assigned afterwards. The display name
        // needs just the path, so none of these files has to exist on disk.
        kormi::ui::FileTreeItem item(juce::DirectoryEntry(), &filter, &browser);
        item.m_file = folders.m_styles.getChildFile(n.file);
        EXPECT_EQ(filter.getDisplayName(&item, true), n.shown) << n.file;
    }
    // Suitability is judged by the extension without regard to case: "Rock.MID" passes as MIDI
    // next to "Rock.sty". An unknown extension and a name with none are both refused.
    EXPECT_TRUE(filter.isFileSuitable(juce::File("/x/Rock.MID")));
    EXPECT_TRUE(filter.isFileSuitable(juce::File("/x/Rock.sty")));
    EXPECT_FALSE(filter.isFileSuitable(juce::File("/x/Rock.txt")));
    EXPECT_FALSE(filter.isFileSuitable(juce::File("/x/Rock")));

    // Both are created on disk before being described, because the "directory" flag and the choice
    // of icon depend on whether the path is a folder.
    auto const pop = folders.folder("Pop");
    auto const beat = folders.file("Beat.sty");
    auto folderDrag = filter.getDragSourceDescription(pop);
    EXPECT_EQ(folderDrag["id"].toString(), "style");
    EXPECT_EQ(folderDrag["value"].toString(), pop.getFullPathName());
    EXPECT_TRUE((bool) folderDrag["directory"]);
    auto fileDrag = filter.getDragSourceDescription(beat);
    EXPECT_FALSE((bool) fileDrag["directory"]);
    EXPECT_EQ(filter.icon(pop), filter.m_pFolderIcon.get());
    EXPECT_EQ(filter.icon(beat), filter.m_pIcon.get());
}

TEST(BrowserFrame, DragImage)
{
    Folders folders;
    auto const longName = folders.file("A very long style name that can never fit into the image of a drag.sty");
    auto const shortName = folders.file("Bossa.sty");
    TestBrowser browser;
    for (auto const& file : { longName, shortName })
    {
        kormi::ui::FileTreeItem item(juce::DirectoryEntry(), &browser.fileFilter(), &browser);
        item.m_file = file;
        // Starts as true so that the check after the call proves that the function cleared it.
        // Starting from false would pass even if the flag were left alone.
        bool fallBack = true;
        auto const image = FileTreeComponentBase::getDragAndDropImage(item, fallBack, false);
        EXPECT_FALSE(fallBack);
        EXPECT_EQ(image.getBounds(), juce::Rectangle<int>(0, 0, 256, 24));
        // The threshold on red is what separates the text from the icon: cornflower blue has a red
        // value of 0x64, which is 100 and far below 200, while its blue value of 0xED would pass.
        auto const isWhite = [](juce::Colour c) { return c.getAlpha() > 200 && c.getRed() > 200 && c.getBlue() > 200; };
        auto const isBlue = [](juce::Colour c) {
            return c.getAlpha() > 200 && std::abs(c.getRed() - 0x64) < 30 && std::abs(c.getBlue() - 0xED) < 30;
        };
        EXPECT_GT(testing_support::countWhere(image, { 0, 0, 24, 24 }, isBlue), 20) << "the style icon";
        // The area starts right of the 24 pixel icon, at 30, and runs to the image's right edge:
        // 30 + 226 = 256. White pixels found here can then only come from the name.
        auto const text = testing_support::boundsWhere(image, { 30, 0, 226, 24 }, isWhite);
        EXPECT_GE(text.getX(), 30);
        if (file == longName)
            EXPECT_GT(text.getRight(), 240) << "a long name runs to the edge, cut";
        else
            EXPECT_LT(text.getRight(), 120);

        auto const dragged = browser.dragImageFor(item);
        // Takes the strongest alpha in the whole image. Antialiased edges are fainter, so the
        // maximum belongs to fully opaque pixels: 255 x 0.6 = 153, with a tolerance of 2 for
        // rounding.
        int alpha = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 256; ++x)
                alpha = std::max(alpha, (int) dragged.getPixelAt(x, y).getAlpha());
        EXPECT_NEAR(alpha, 153, 2) << "alpha times 0.6";
    }
    kormi::ui::FileTreeItem item(juce::DirectoryEntry(), &browser.fileFilter(), &browser);
    item.m_file = shortName;
    bool fallBack = true;
    // The third argument asks for the image of a multiple selection. The item is the short name,
    // whose text ended before 120 in the loop above, so text reaching past 120 must be the
    // replacement wording.
    auto const multiple = FileTreeComponentBase::getDragAndDropImage(item, fallBack, true);
    auto const isWhite = [](juce::Colour c) { return c.getAlpha() > 200 && c.getRed() > 200; };
    EXPECT_GT(testing_support::boundsWhere(multiple, { 30, 0, 226, 24 }, isWhite).getRight(), 120)
        << "\"(Multiple Resources)\" is longer than \"Bossa\"";
}

//==============================================================================
TEST(BrowserFrame, RenameAndNewFolder)
{
    testing_support::withDesktopWindows([] {
        Folders folders;
        testing_support::RecordingExplorerHost host;
        TestBrowser browser;
        browser.initialise();
        BrowserDriver driver(browser);

        struct Case
        {
            char const* file; // "/" ends a folder
            char const* typed;
            char const* result; // the new name, or the box shown
        };
        // The typed text replaces the name without its extension, and the old extension is kept,
        // even on a folder: "Dance" for "Pop.old" gives "Dance.old". Retyping the same name counts
        // as a successful rename. Results holding a "|" are boxes: a name already taken, or one
        // that is empty, contains a slash or is "..".
        Case const cases[] = {
            { "Bossa.sty", "Samba", "Samba.sty" },
            { "Pop.old/", "Dance", "Dance.old" },
            { "Same.sty", "Same", "Same.sty" },
            { "Taken.sty", "Existing", "Failed to rename the file|\"Existing.sty\" already exists" },
            { "Up.sty", "../x", "Failed to rename the file|\"../x\" is not a valid name" },
            { "Slash.sty", "a/b", "Failed to rename the file|\"a/b\" is not a valid name" },
            { "Rooted.sty", "/etc/x", "Failed to rename the file|\"/etc/x\" is not a valid name" },
            { "Empty.sty", "", "Failed to rename the file|\"\" is not a valid name" },
            { "Dots/", "..", "Failed to rename the directory|\"..\" is not a valid name" },
        };
        // Has to exist before the loop, since the "Taken.sty" case types "Existing" and expects
        // the collision with this file.
        folders.file("Existing.sty");
        for (auto const& c : cases)
        {
            juce::String name(c.file);
            bool const isFolder = name.endsWithChar('/');
            auto const file = isFolder ? folders.folder(name.dropLastCharacters(1)) : folders.file(name);
            // Taken after the case's own file has been made, so an equal listing later means that
            // the refused rename neither moved, removed nor added an entry.
            auto const before = listing(folders.m_styles);
            browser.renameFile(file);
            auto const base = file.getFileNameWithoutExtension();
            // answerInput() returns the dialog as title, message and prefilled text joined by "|".
            // For the folder "Pop.old" this is "Rename directory|Please select the new name for
            // Pop|Pop": the extension is left out of both the message and the edit field.
            EXPECT_EQ(BrowserDriver::answerInput(c.typed), "Rename " + juce::String(isFolder ? "directory" : "file")
                                                               + "|Please select the new name for " + base + "|"
                                                               + base);
            juce::String const result(c.result);
            if (result.contains("|"))
            {
                EXPECT_EQ(BrowserDriver::answerBox(), result) << c.file;
                EXPECT_EQ(listing(folders.m_styles), before) << c.file;
                EXPECT_TRUE(browser.take().empty());
            }
            else
            {
                EXPECT_TRUE(folders.m_styles.getChildFile(result).exists()) << c.file;
                EXPECT_EQ(browser.take(),
                          std::vector<std::string>({ ("renamed " + file.getFileName() + " " + result).toStdString() }));
                EXPECT_EQ(host.take(), std::vector<std::string>({ "repaintConsole" }));
            }
        }
        // These are the places where the refused names would have landed. From the styles folder
        // "../x" resolves to x in the home folder, and juce::File::getChildFile() takes a path
        // beginning with a slash as absolute. The listing check does not see either place.
        EXPECT_FALSE(folders.m_home.folder().getChildFile("x").exists());
        EXPECT_FALSE(juce::File("/etc/x").exists());

        // Cancel leaves the file alone.
        auto const kept = folders.file("Kept.sty");
        browser.renameFile(kept);
        BrowserDriver::answerInput("Other", false);
        EXPECT_TRUE(kept.existsAsFile());
        EXPECT_TRUE(browser.take().empty());

        // A bundle file: the limitation box, no dialog.
        auto const inBundle = folders.m_bundles.getChildFile("pack/styles/Tango.sty");
        inBundle.getParentDirectory().createDirectory();
        inBundle.replaceWithText("x");
        browser.renameFile(inBundle);
        EXPECT_EQ(BrowserDriver::answerBox(), "Limitation|You may not rename bundle files from within Vantelo");
        browser.deleteFile(inBundle);
        EXPECT_EQ(BrowserDriver::answerBox(), "Limitation|You may not delete bundle files from within Vantelo");
        EXPECT_TRUE(inBundle.existsAsFile());

        // New folder: the name typed, refused names create nothing.
        browser.createDirectory(folders.m_styles);
        EXPECT_EQ(BrowserDriver::answerInput("Latin"),
                  "New Directory|Please select the name for the new directory to be created|New Directory");
        EXPECT_TRUE(folders.m_styles.getChildFile("Latin").isDirectory());
        // An empty name and "." would both resolve to the parent folder itself, "a/b" to a nested
        // one and "../escape" to a place outside the styles folder. Each has to end in the error
        // box with nothing created.
        for (auto const* typed : { "../escape", "a/b", "", "." })
        {
            auto const before = listing(folders.m_styles);
            browser.createDirectory(folders.m_styles);
            BrowserDriver::answerInput(typed);
            EXPECT_EQ(BrowserDriver::answerBox(),
                      "Failed to create directory|\"" + juce::String(typed) + "\" is not a valid name");
            EXPECT_EQ(listing(folders.m_styles), before) << typed;
        }
        EXPECT_FALSE(folders.m_home.folder().getChildFile("escape").exists());
    });
}

TEST(BrowserFrame, DeleteAsksAndRefuses)
{
    testing_support::withDesktopWindows([] {
        Folders folders;
        TestBrowser browser;
        browser.initialise();
        BrowserDriver driver(browser);
        auto const file = folders.file("Bossa.sty");
        auto const folder = folders.folder("Latin");
        folders.file("Latin/Tango.sty");

        browser.deleteFile(file);
        // Button 2 is No and button 1 is Yes, as the two file checks that follow show. The return
        // value is the box's title and text joined by "|".
        EXPECT_EQ(BrowserDriver::answerBox(2),
                  "Delete style|Are you sure you want to delete \"Bossa.sty\"?\n(This action is not undo-able)");
        EXPECT_TRUE(file.existsAsFile()) << "No keeps it";
        browser.deleteFile(file);
        BrowserDriver::answerBox(1);
        EXPECT_FALSE(file.exists()) << "Yes deletes it";

        browser.deleteFile(folder);
        // The question for a folder adds the number of files inside. Here it is one, so the
        // singular "1 file" is used; the title still speaks of a style.
        EXPECT_EQ(
            BrowserDriver::answerBox(1),
            "Delete style|Are you sure you want to delete \"Latin\" and all its contents (1 file)?\n(This action is not undo-able)");
        EXPECT_FALSE(folder.exists());

        auto const locked = folders.file("Locked.sty");
        browser.deleteFile(locked);
        EXPECT_EQ(BrowserDriver::answerBox(), "Error|You may not delete the active style");
        EXPECT_TRUE(locked.existsAsFile());

        // A protected preset gets nothing at all.
        auto const protectedFile = folders.file("Locked.pjson");
        browser.deleteFile(protectedFile);
        browser.renameFile(protectedFile);
        // Waits briefly for a box that should not come, and an empty string means none did. Both
        // operations have been requested by now, so one wait covers the delete question and any
        // error from the rename.
        EXPECT_EQ(BrowserDriver::answerBox(1, 300), "");
        EXPECT_EQ(BrowserDriver::openInput(), nullptr);
        EXPECT_EQ(browser.createMenu(protectedFile), nullptr);
    });
}

// The working folder (the row a right click on the empty area reaches), a bundle's folder
// of the kind and the factory styles folder hold the library: no menu offers to rename or
// delete them, and neither F2 nor Delete does it. Another folder's question counts what goes.
TEST(BrowserFrame, TheLibraryFoldersAreNeverRenamedOrDeleted)
{
    testing_support::withDesktopWindows([] {
        Folders folders;
        auto const factory = folders.folder("factory");
        folders.file("factory/Pop.sty");
        auto const latin = folders.folder("Latin");
        folders.file("Latin/Tango.sty");
        // Two files one level deeper make the count in the question recursive: Tango, Son and
        // Mambo give 3, and the Salsa folder itself is not counted.
        folders.file("Latin/Salsa/Son.sty");
        folders.file("Latin/Salsa/Mambo.sty");
        TestBrowser browser;
        browser.initialise();
        BrowserDriver driver(browser);

        for (auto const& fixed : { folders.m_styles, factory })
        {
            SCOPED_TRACE(fixed.getFileName());
            auto const menu = browser.createMenu(fixed);
            ASSERT_NE(menu, nullptr);
            // Compared with the menu of an ordinary folder further down, exactly Rename and Delete
            // are missing. Creating content and refreshing stay available.
            EXPECT_EQ(menuItems(*menu), std::vector<std::string>(
                                            { "New", "Style...", "Directory...", "Refresh (F5)", "Show in folder" }));
            // The keys on the selected row, and the operations themselves.
            driver.click(driver.onRow(fixed.getFileName()));
            // The click before this selects the row, without which the keys would have nothing to
            // act on and the check would prove nothing. The direct calls after them show that the
            // operations refuse by themselves and do not depend on the menu leaving them out.
            driver.key(juce::KeyPress::F2Key);
            driver.key(juce::KeyPress::deleteKey);
            browser.renameFile(fixed);
            browser.deleteFile(fixed);
            EXPECT_EQ(BrowserDriver::answerBox(1, 300), "");
            EXPECT_EQ(BrowserDriver::openInput(), nullptr);
            EXPECT_TRUE(fixed.isDirectory());
        }
        EXPECT_FALSE(browser.m_errorLabel.isVisible()) << "the browser still shows the library";

        EXPECT_EQ(menuItems(*browser.createMenu(latin)),
                  std::vector<std::string>(
                      { "New", "Style...", "Directory...", "Rename", "Delete", "Refresh (F5)", "Show in folder" }));
        browser.deleteFile(latin);
        EXPECT_EQ(BrowserDriver::answerBox(2), "Delete style|Are you sure you want to delete \"Latin\" and all its "
                                               "contents (3 files)?\n(This action is not undo-able)");
        EXPECT_TRUE(latin.isDirectory());
    });
}

TEST(BrowserFrame, ShowInFolderPassesThePathAsOneArgument)
{
    testing_support::TempHome home;
    auto const bin = home.folder().getChildFile("bin");
    auto const log = home.folder().getChildFile("xdg-open.log");
    ASSERT_TRUE(bin.createDirectory());
    auto const fake = bin.getChildFile("xdg-open");
    ASSERT_TRUE(fake.replaceWithText("#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" + log.getFullPathName() + "'\n",
                                     false, false, "\n"));
    ASSERT_TRUE(fake.setExecutePermission(true));
    // The old value is kept so that it can be put back at the end. The script's folder goes in
    // front of it, so the lookup finds this xdg-open before an installed one while other programs
    // stay reachable.
    auto const oldPath = juce::SystemStats::getEnvironmentVariable("PATH", {});
    ::setenv("PATH", (bin.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
    auto const cwd = juce::File::getCurrentWorkingDirectory();
    // With the home as current directory, a command run by mistake from one of the names below
    // would create its "pwned" file there, exactly where the check near the end looks for it.
    home.folder().setAsCurrentWorkingDirectory();

    juce::StringArray expected;
    // Names with characters that a shell would interpret: command substitution in both spellings,
    // a quote and a space. They have to arrive unchanged, which holds when the path is passed as
    // an argument and not pasted into a command line.
    for (auto const* name : { "$(touch pwned)", "a\"b", "`id`" })
    {
        auto const folder = home.folder().getChildFile(name);
        ASSERT_TRUE(folder.createDirectory());
        EXPECT_TRUE(kormi::platform::revealInFileManager(folder)) << name;
        expected.add("1|" + folder.getFullPathName());
        // A file opens its folder.
        EXPECT_TRUE(kormi::platform::revealInFileManager(folder.getChildFile("missing.sty"))) << name;
        expected.add("1|" + folder.getFullPathName());
    }
    // The menu's "Show in folder" goes the same way.
    {
        vantelo::Settings::AutoReinstate styles(Id::styles_directory, home.folder().getFullPathName());
        TestBrowser browser;
        auto const folder = home.folder().getChildFile("$(touch pwned)");
        auto menu = browser.createMenu(folder);
        ASSERT_NE(menu, nullptr);
        // Runs the item's action directly, without showing the menu, so the test covers what is
        // wired to the entry and needs no mouse input.
        findItem(*menu, "Show in folder")->action();
        expected.add("1|" + folder.getFullPathName());
    }
    // The launched scripts run on their own, so the log fills up some time after the calls return.
    // Seven lines are due: two for each of the three names, and one from the menu.
    EXPECT_TRUE(testing_support::pumpUntil(
        [&] { return juce::StringArray::fromLines(log.loadFileAsString().trim()).size() >= 7; }, 3000));
    auto lines = juce::StringArray::fromLines(log.loadFileAsString().trim());
    // Processes started close together may finish in a different order, so both lists are sorted
    // and compared as sets of calls.
    lines.sort(false);
    expected.sort(false);
    EXPECT_EQ(lines, expected);
    EXPECT_FALSE(home.folder().getChildFile("pwned").exists());
    // Unlike the missing file above, this one has no existing parent to open either, so the call
    // reports failure.
    EXPECT_FALSE(kormi::platform::revealInFileManager(home.folder().getChildFile("absent/x.sty")));

    cwd.setAsCurrentWorkingDirectory();
    ::setenv("PATH", oldPath.toRawUTF8(), 1);
}

TEST(BrowserFrame, ContextMenuItemsAndTheirActions)
{
    Folders folders;
    TestBrowser browser;
    browser.initialise();
    // Made after initialise(), so the tree need not list them yet. createMenu() works from the
    // path it is given and not from a row.
    auto const file = folders.file("Bossa.sty");
    auto const folder = folders.folder("Latin");

    auto menu = browser.createMenu(folder);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menuItems(*menu), std::vector<std::string>({ "New", "Style...", "Directory...", "Rename", "Delete",
                                                           "Refresh (F5)", "Show in folder" }));
    menu = browser.createMenu(file);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menuItems(*menu), std::vector<std::string>({ "Edit", "Rename", "Delete", "Show in folder" }));
    findItem(*menu, "Edit")->action();
    menu = browser.createMenu(folder);
    findItem(*menu, "Style...")->action();
    // The log order follows the two actions run above. "new Latin" shows that the folder the menu
    // was opened on is passed along as the place for the new style.
    EXPECT_EQ(browser.take(), std::vector<std::string>({ "edit Bossa.sty", "new Latin" }));

    // select(row) counts the visible rows, the root's included; past the end is the last.
    folders.file("Cha Cha.sty");
    folders.file("Rumba.sty");
    browser.resetRootItem();
    // The five rows are the root, Latin, Bossa, Cha Cha and Rumba, numbered 0 to 4. That makes row
    // 4 the last one, and row 1000 ends up there as well.
    ASSERT_EQ(browser.m_pTreeView->getNumRowsInTree(), 5);
    struct Row
    {
        int row;
        char const* selected;
    };
    for (auto const& r : { Row { 0, "styles" }, Row { 1, "Latin" }, Row { 4, "Rumba.sty" }, Row { 1000, "Rumba.sty" } })
    {
        browser.select(r.row);
        ASSERT_EQ(browser.m_pTreeView->getNumSelectedItems(), 1) << r.row;
        auto* item = dynamic_cast<kormi::ui::FileTreeItem*>(browser.m_pTreeView->getSelectedItem(0));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->m_file.getFileName(), r.selected) << r.row;
    }
    // A negative row must not clear the selection: after the pass with row 1000, "Rumba.sty" is
    // still the selected item.
    browser.select(-1);
    EXPECT_EQ(dynamic_cast<kormi::ui::FileTreeItem*>(browser.m_pTreeView->getSelectedItem(0))->m_file.getFileName(),
              "Rumba.sty");

    // The factory programs folder gets none; its parent does.
    auto const factory = vantelo::getPolvaneDirectory().getChildFile("Programs").getChildFile("Polvane Audio");
    EXPECT_EQ(browser.createMenu(factory), nullptr);
}

TEST(BrowserFrame, MenuItemsAreGreyedWhileTheArrangerPlays)
{
    testing_support::SimpleArranger rig;
    Folders folders;
    TestBrowser browser;
    browser.initialise();
    auto const file = folders.file("Bossa.sty");
    auto const folder = folders.folder("Latin");

    ASSERT_TRUE(rig.arranger().play());
    // The trailing "-" marks a disabled item. What would change files is greyed, while Refresh and
    // Show in folder stay usable. The "New" entry also stays enabled, with both of its items
    // disabled.
    EXPECT_EQ(menuItems(*browser.createMenu(folder)),
              std::vector<std::string>(
                  { "New", "Style...-", "Directory...-", "Rename-", "Delete-", "Refresh (F5)", "Show in folder" }));
    EXPECT_EQ(menuItems(*browser.createMenu(file)),
              std::vector<std::string>({ "Edit-", "Rename-", "Delete-", "Show in folder" }));
    rig.arranger().stop();
    // A freshly created menu is needed to see the change, as the enabled state is read when the
    // menu is built.
    EXPECT_EQ(menuItems(*browser.createMenu(file)),
              std::vector<std::string>({ "Edit", "Rename", "Delete", "Show in folder" }));
}

TEST(BrowserFrame, GesturesByViewFlags)
{
    testing_support::withPrivateDisplay([] {
        Folders folders;
        folders.file("Bossa.sty");
        folders.folder("Latin");
        TestBrowser browser;
        browser.initialise();
        BrowserDriver driver(browser);
        using Calls = std::vector<std::string>;
        struct Case
        {
            uint32_t flags;
            Calls click, doubleClick;
        };
        Calls const set { "set Bossa.sty" };
        // Flag 1 is the tree, 2 the paged view, 3 both. In the tree alone a click just selects and
        // a double click sets the file once. In the paged view each of the two clicks sets it,
        // giving 2. With both flags the double click adds its own call to those, giving 3.
        for (auto const& c :
             { Case { 1, {}, set }, Case { 2, set, { set[0], set[0] } }, Case { 3, set, { set[0], set[0], set[0] } } })
        {
            browser.m_viewFlags = c.flags;
            // Called for its effect on visibility: new view flags do not show or hide the views
            // until this runs.
            browser.setError();
            EXPECT_EQ(browser.m_pTreeView->isVisible(), (c.flags & 1) != 0);
            EXPECT_EQ(browser.m_pSoleView->isVisible(), (c.flags & 2) != 0);
            testing_support::pumpMessages(50);
            bool const tiles = (c.flags & 2) != 0;
            ASSERT_TRUE(tiles ? driver.tile("Bossa.sty") != nullptr : driver.row("Bossa.sty") != nullptr);
            auto const at = tiles ? driver.onTile("Bossa.sty") : driver.onRow("Bossa.sty");
            // Moves the driver's clock on before the next press, so that it is not taken as a
            // continuation of the previous click. Without it, a single click could count as part
            // of a double click.
            driver.m_time += 1000;
            driver.click(at);
            EXPECT_EQ(browser.take(), c.click) << "flags " << c.flags;
            driver.m_time += 1000;
            driver.doubleClick(at);
            EXPECT_EQ(browser.take(), c.doubleClick) << "flags " << c.flags;
            // A folder is opened or entered, never set.
            driver.m_time += 1000;
            driver.doubleClick(tiles ? driver.onTile("Latin") : driver.onRow("Latin"));
            EXPECT_TRUE(browser.take().empty()) << "flags " << c.flags;
            browser.resetRootItem();
            // The double click on Latin may have entered that folder, and a rebuild keeps the
            // paged view where it was. Going back to the root item makes the "Bossa.sty" tile
            // reachable for the right clicks below.
            browser.m_pSoleView->setCurrentItem(browser.m_pSoleView->m_pRootItem);
            testing_support::pumpMessages(50);

            // Right clicks: a menu; with Shift held, none.
            driver.m_time += 1000;
            driver.click(
                tiles ? driver.onTile("Bossa.sty") : driver.onRow("Bossa.sty"),
                juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier | juce::ModifierKeys::shiftModifier));
            testing_support::pumpMessages(100);
            // dismissAllActiveMenus() returns true when there was a menu to close, so it serves as
            // the test for an open menu and clears it away in the same step.
            EXPECT_FALSE(juce::PopupMenu::dismissAllActiveMenus()) << "Shift: no menu, flags " << c.flags;
            driver.m_time += 1000;
            driver.click(tiles ? driver.onTile("Bossa.sty") : driver.onRow("Bossa.sty"),
                         juce::ModifierKeys::rightButtonModifier);
            EXPECT_TRUE(testing_support::pumpUntil([] { return juce::PopupMenu::dismissAllActiveMenus(); }, 1000))
                << "flags " << c.flags;
            testing_support::pumpMessages(100);
            // Discards whatever the right clicks logged, as only the menu matters there and the
            // next pass compares the log from empty.
            browser.take();
        }

        // Keys on the tree's selected row.
        browser.m_viewFlags = 1;
        browser.setError();
        testing_support::pumpMessages(50);
        driver.m_time += 1000;
        driver.click(driver.onRow("Bossa.sty"));
        browser.m_pTreeView->grabKeyboardFocus();
        // Keys go to the focused component, and focus is granted by the window system with a
        // delay. Sending Return before it arrives would test nothing.
        ASSERT_TRUE(testing_support::pumpUntil([&] { return browser.m_pTreeView->hasKeyboardFocus(true); }, 1000));
        EXPECT_TRUE(driver.key(juce::KeyPress::returnKey));
        EXPECT_EQ(browser.take(), set);
        driver.key(juce::KeyPress::F2Key);
        EXPECT_EQ(BrowserDriver::answerInput("Samba", false), "Rename file|Please select the new name for Bossa|Bossa");
        for (int code : { juce::KeyPress::deleteKey, juce::KeyPress::backspaceKey })
        {
            // The question box from the previous pass took the focus, so it has to be fetched back
            // before the second key. Answering No each time keeps the file there for the next
            // pass.
            browser.m_pTreeView->grabKeyboardFocus();
            testing_support::pumpUntil([&] { return browser.m_pTreeView->hasKeyboardFocus(true); }, 1000);
            EXPECT_TRUE(driver.key(code));
            EXPECT_EQ(BrowserDriver::answerBox(2).upToFirstOccurrenceOf("|", false, false), "Delete style") << code;
        }
        EXPECT_TRUE(folders.m_styles.getChildFile("Bossa.sty").existsAsFile());
        // Tags the present root with a name. A rebuilt root is a new item with an empty name, so
        // finding the tag gone after F5 proves a rebuild even though the listing is the same.
        dynamic_cast<kormi::ui::FileTreeItem*>(browser.m_pTreeView->getRootItem())->m_name = "marked";
        browser.m_pTreeView->grabKeyboardFocus();
        testing_support::pumpUntil([&] { return browser.m_pTreeView->hasKeyboardFocus(true); }, 1000);
        driver.key(juce::KeyPress::F5Key);
        EXPECT_EQ(dynamic_cast<kormi::ui::FileTreeItem*>(browser.m_pTreeView->getRootItem())->m_name, "")
            << "F5 rebuilds: a new root";
        EXPECT_TRUE(browser.take().empty());
    });
}

/*  On a display of its own: a drag ends when the X server says no button is held, and the
    tests of a parallel run press and release buttons on a shared server.
*/
TEST(BrowserFrame, DraggingARowCarriesItsDescriptionAndImage)
{
    testing_support::withPrivateDisplay([] {
        Folders folders;
        auto const pop = folders.folder("Pop");
        folders.file("Bossa.sty");
        TestBrowser browser;
        browser.initialise();
        BrowserDriver driver(browser);
        struct Case
        {
            char const* name;
            bool directory;
        };
        for (auto const& c : { Case { "Pop", true }, Case { "Bossa.sty", false } })
        {
            auto const from = driver.onRow(c.name);
            driver.m_time += 1000;
            // Six steps of (5, 3) bring the pointer to (30, 18) from the start, which is the point
            // where the button is released below.
            driver.dragFrom(from, { 5.0f, 3.0f }, 6);
            ASSERT_TRUE(browser.isDragAndDropActive()) << c.name;
            auto const description = browser.getCurrentDragDescription();
            EXPECT_EQ(description["id"].toString(), "style");
            EXPECT_EQ(description["value"].toString(), folders.m_styles.getChildFile(c.name).getFullPathName());
            EXPECT_EQ((bool) description["directory"], c.directory) << c.name;
            int images = 0;
            // The drag image is a desktop component of its own, so it is found among the top-level
            // ones by its size. Exactly one must match: none would mean that a different image is
            // being dragged.
            for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
                if (auto* shown = juce::Desktop::getInstance().getComponent(i);
                    shown->getWidth() == 256 && shown->getHeight() == 24)
                    ++images;
            EXPECT_EQ(images, 1) << "the frame's 256 x 24 image, not the row's snapshot";
            driver.release(from + juce::Point<float>(30.0f, 18.0f));
            // The next row's press must find the row, not the drop's image flying back over it.
            EXPECT_TRUE(testing_support::waitForDragToSettle(browser));
            EXPECT_TRUE(browser.take().empty()) << "a drop on a browser does nothing";
        }
    });
}

TEST(BrowserFrame, Snapshot)
{
    Folders folders;
    folders.folder("Ballads");
    folders.folder("Latin");
    folders.file("Bossa Nova.sty");
    folders.file("Cha Cha.sty");
    folders.file("Samba.sty");
    auto const pack = folders.m_bundles.getChildFile("pack");
    // The pack's single entry bears the bundle's name "Jazz Trio", so the root lists that folder
    // directly, under the display name "Jazz Trio Deluxe", and sorts it between Ballads and Latin.
    pack.getChildFile("styles").getChildFile("Jazz Trio").createDirectory();
    vantelo::Bundles bundles;
    bundles.m_bundles.emplace("pack", std::make_unique<vantelo::Bundle>(pack, "pack", "Jazz Trio", "Jazz Trio Deluxe"));

    TestBrowser browser;
    browser.setSize(300, 400);
    browser.initialise();
    testing_support::pumpMessages(50);
    // Matches cornflower blue, (100, 149, 237), with a margin of less than 24 per channel. This is
    // the colour the filter sets for its icon, and the margin lets slightly blended pixels count.
    auto const isBlue = [](juce::Colour c) {
        return std::abs(c.getRed() - 0x64) < 24 && std::abs(c.getGreen() - 0x95) < 24
               && std::abs(c.getBlue() - 0xED) < 24;
    };
    auto const tree = testing_support::snapshotOf(browser, "vantelo/ui/browsers/styles_tree.png");
    EXPECT_GT(testing_support::countWhere(tree, tree.getBounds(), isBlue), 60) << "cornflower-blue style icons";
    EXPECT_EQ(rootChildren(browser), std::vector<std::string>({ "Ballads", "Jazz Trio=Jazz Trio Deluxe", "Latin",
                                                                "Bossa Nova.sty", "Cha Cha.sty", "Samba.sty" }));

    browser.m_viewFlags = FileTreeComponentBase::VIEW_PAGED;
    browser.setError();
    testing_support::pumpMessages(50);
    auto const paged = testing_support::snapshotOf(browser, "vantelo/ui/browsers/styles_paged.png");
    EXPECT_GT(testing_support::countWhere(paged, paged.getBounds(), isBlue), 60);

    // Replaces the fixture's working folder with one that does not exist until the end of the
    // test. The rebuild after it is what switches the frame from the views to the label.
    vantelo::Settings::AutoReinstate missing(Id::styles_directory,
                                             folders.m_home.folder().getChildFile("gone").getFullPathName());
    browser.resetRootItem();
    auto const label = testing_support::snapshotOf(browser, "vantelo/ui/browsers/styles_missing.png");
    auto const isRed = [](juce::Colour c) { return c.getRed() > 200 && c.getGreen() < 60 && c.getBlue() < 60; };
    // The strip is 100 high around the label's middle: the label runs from 7 to 393, so its centre
    // is at 200, and the strip covers 150 to 250. Text placed at the top would be missed.
    EXPECT_GT(testing_support::countWhere(label, { 7, 150, 286, 100 }, isRed), 30) << "the red label, centred";
    // Not one icon-coloured pixel may remain, which shows that the paged view is really hidden and
    // not just covered in part by the label.
    EXPECT_EQ(testing_support::countWhere(label, label.getBounds(), isBlue), 0);
}
} // namespace browser_frame_test
} // namespace
