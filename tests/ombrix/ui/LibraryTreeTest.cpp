/*
 * Checks the column browser over the library folders: which files get rows and in what order, how
 * rows are painted, what their menus offer, and how open folders are restored. makeTree() reads
 * the disk once when it builds a tree, so the tests create their files first. Rows are looked up
 * by column and file name, and opening a folder fills the column to its right. Menus, clicks and
 * double clicks report through callbacks that the tests install to record what was called.
 */
#include "LibraryKit.h"

#include "ombrix/FileUtils.h"

#include "kormi/ui/uidef.h"
#include "support/MouseEvents.h"
#include "support/Snapshot.h"

#include <gtest/gtest.h>

namespace
{
namespace library_tree_test
{
using ombrix::ui::dev::LibraryTree;
using Class = LibraryTree::Class;

class LibraryTreeView : public ombrix_testing::LibraryBrowserFixture
{
protected:
    // The tree has no parent to lay it out, so it is given a size here. It is rebuilt at once, so
    // it shows the files that exist at the time of the call.
    std::unique_ptr<LibraryTree> makeTree(Class cls)
    {
        auto tree = std::make_unique<LibraryTree>(*processor, cls);
        tree->setSize(900, 400);
        tree->rebuild();
        return tree;
    }
};

TEST_F(LibraryTreeView, FoldersComeFirstThenNamesInNaturalOrder)
{
    for (auto const* name : { "b.oinst", "a10.oinst", "a9.oinst", "c.txt" })
        touch(instruments().getChildFile(name));
    instruments().getChildFile("Z").createDirectory();
    touch(maps().getChildFile("Sub/inner.osamp"));
    touch(maps().getChildFile("Piano.0123456789abcdef0123456789abcdef.osamp"));
    touch(maps().getChildFile("strings.osamp"));

    auto tree = makeTree(Class::InstrumentsRoot);
    // Z leads because it is a folder, though its name would sort last. Numbers inside names
    // compare by value, so a9 comes before a10 where plain text order would reverse them. The .txt
    // file gets no row.
    EXPECT_EQ(rows(*tree, 0), (std::vector<juce::String> { "Z", "a9.oinst", "a10.oinst", "b.oinst" }));
    auto mapsTree = makeTree(Class::SamplesMapsRoot);
    // The samples map tree lists neither the folder Sub nor the file inside it.
    EXPECT_EQ(rows(*mapsTree, 0),
              (std::vector<juce::String> { "Piano.0123456789abcdef0123456789abcdef.osamp", "strings.osamp" }));
}

TEST_F(LibraryTreeView, RowsShowDisplayNamesAndTheSelection)
{
    touch(instruments().getChildFile("(012) Strings.oinst"));
    touch(instruments().getChildFile("Piano.0123456789abcdef0123456789abcdef.oinst"));
    auto tree = makeTree(Class::InstrumentsRoot);
    auto* strings = row(*tree, 0, "(012) Strings.oinst");
    ASSERT_NE(strings, nullptr);
    // Selected without a notification, so that no selection callback takes part in a test about
    // painting.
    strings->setSelected(true, false, juce::dontSendNotification);
    auto const image = testing_support::snapshotOf(*tree, "ombrix/ui/library-tree.png");

    // What each row shows: the name without the number in front and without the tag.
    auto textOf = [](LibraryTree::Item& item) {
        // Works the shown name out from the file and does not read it off the screen. The painted
        // pixels are checked separately below.
        return ombrix::FileUtils::displayName(item.m_file.getFileNameWithoutExtension(), 3);
    };
    EXPECT_EQ(textOf(*strings), "Strings");
    EXPECT_EQ(textOf(*row(*tree, 0, "Piano.0123456789abcdef0123456789abcdef.oinst")), "Piano");
    // The selected row is filled with the selection colour, the other is not.
    juce::Image rowImage(juce::Image::ARGB, 300, 24, true);
    {
        // The graphics context lives in its own block so that drawing is finished before pixels
        // are read.
        juce::Graphics g(rowImage);
        strings->paintItem(g, 300, 24);
    }
    // The pixel lies two rows below the top edge, above the text, so it shows the row's
    // background.
    EXPECT_EQ(rowImage.getPixelAt(150, 2), kormi::ui::Constants::Color::SELECTION_MENU);
    juce::Image other(juce::Image::ARGB, 300, 24, true);
    {
        juce::Graphics g(other);
        row(*tree, 0, "Piano.0123456789abcdef0123456789abcdef.oinst")->paintItem(g, 300, 24);
    }
    // The image starts out transparent, so zero alpha means that the unselected row painted no
    // background there.
    EXPECT_EQ(other.getPixelAt(150, 2).getAlpha(), 0);
    // Without a background, the opaque pixels right of x = 32 can only come from what the row
    // draws there. More than 20 of them show that its name was painted.
    EXPECT_GT(testing_support::countWhere(other, { 32, 0, 268, 24 }, [](juce::Colour c) { return c.getAlpha() > 128; }),
              20);
    EXPECT_FALSE(image.isNull());
}

TEST_F(LibraryTreeView, MenusFollowTheClassAndTheInstalledCallbacks)
{
    instruments().getChildFile("Pads").createDirectory();
    touch(instruments().getChildFile("Lead.oinst"));
    touch(maps().getChildFile("Piano.osamp"));
    auto tree = makeTree(Class::InstrumentsRoot);
    auto mapsTree = makeTree(Class::SamplesMapsRoot);
    // These items belong to their trees and do not survive the rebuild below. From then on the
    // test uses menus made beforehand or looks the rows up again.
    auto* folder = row(*tree, 0, "Pads");
    auto* file = row(*tree, 0, "Lead.oinst");
    auto* map = row(*mapsTree, 0, "Piano.osamp");
    ASSERT_TRUE(folder != nullptr && file != nullptr && map != nullptr);

    std::vector<std::string> const convert { "Convert to/WAV", "Convert to/AIFF", "Convert to/FLAC" };
    // Takes the first list by value so that it can be extended without touching the caller's.
    auto with = [&](std::vector<std::string> a, std::vector<std::string> const& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Nothing installed: only what every tree offers.
    EXPECT_EQ(texts(tree->menuFor(*tree->root())), (std::vector<std::string> { "Create Directory..." }));
    EXPECT_EQ(texts(tree->menuFor(*folder)),
              with({ "Create Directory...", "-" }, with(convert, { "Reveal in Finder" })));
    // A separator at the top of a menu is dropped.
    EXPECT_EQ(texts(tree->menuFor(*file)), with(convert, { "Reveal in Finder" }));
    // The same entries carry a separator for a map but not for an instrument file.
    EXPECT_EQ(texts(mapsTree->menuFor(*map)), with(convert, { "-", "Reveal in Finder" }));

    // Everything installed: the library panel's menus.
    std::vector<std::string> calls;
    // Each callback writes one line into calls, so the order of the actions is checked together
    // with their arguments.
    tree->createDirectory = [&](juce::File const& f) { calls.push_back("dir " + f.getFileName().toStdString()); };
    tree->createInstrument = [&](juce::File const& f, bool drums) {
        calls.push_back((drums ? "drums " : "tone ") + f.getFileName().toStdString());
    };
    tree->exportItem = [&](juce::File const& f, bool encrypted) {
        calls.push_back((encrypted ? "encrypted " : "export ") + f.getFileName().toStdString());
    };
    tree->importNative = [&](juce::File const& f) { calls.push_back("import " + f.getFileName().toStdString()); };
    // The format is the entry's position in the Convert to menu, counted from zero: AIFF passes 1
    // and FLAC passes 2. The last flag tells an instrument tree from a maps tree.
    tree->convertAudio = [&](juce::File const& f, int format, bool instruments) {
        calls.push_back("convert " + f.getFileName().toStdString() + " " + std::to_string(format)
                        + (instruments ? " i" : " m"));
    };
    auto const folderMenu = tree->menuFor(*folder);
    EXPECT_EQ(texts(folderMenu), with({ "Create Tone Instrument", "Create Drums Instrument", "Create Directory...", "-",
                                        "Export/Internal Use (Non-Encrypted Audio)",
                                        "Export/End User (Encrypted Audio)", "Import...", "-" },
                                      with(convert, { "Reveal in Finder" })));
    // The encrypted export is listed but cannot be chosen, even with an export callback installed.
    EXPECT_FALSE(entry(folderMenu, "Export/End User (Encrypted Audio)").enabled);
    EXPECT_EQ(texts(tree->menuFor(*file)),
              with({ "Export/Internal Use (Non-Encrypted Audio)", "Export/End User (Encrypted Audio)", "-" },
                   with(convert, { "Reveal in Finder" })));

    // The actions work on the file the menu was made for, even once the item is gone.
    auto const fileMenu = tree->menuFor(*file);
    // Destroys the items the menus were made for. An action that kept a pointer to its item
    // instead of a copy of the file would fail here.
    tree->rebuild();
    for (auto const* text : { "Create Tone Instrument", "Create Drums Instrument", "Create Directory...",
                              "Export/Internal Use (Non-Encrypted Audio)", "Import...", "Convert to/FLAC" })
        entry(folderMenu, text).action();
    entry(fileMenu, "Convert to/AIFF").action();
    EXPECT_EQ(calls, (std::vector<std::string> { "tone Pads", "drums Pads", "dir Pads", "export Pads", "import Pads",
                                                 "convert Pads 2 i", "convert Lead.oinst 1 i" }));

    std::vector<juce::File> revealed;
    // The reveal function is static, and its replacement refers to a local list. It is put back
    // before the test goes on, so that nothing can call it once the list is gone.
    auto const savedReveal = LibraryTree::revealFunction();
    LibraryTree::revealFunction() = [&](juce::File const& f) { revealed.push_back(f); };
    entry(fileMenu, "Reveal in Finder").action();
    LibraryTree::revealFunction() = savedReveal;
    EXPECT_EQ(revealed, std::vector<juce::File> { instruments().getChildFile("Lead.oinst") });

    // A menu chosen after its tree has gone does nothing.
    auto const late = tree->menuFor(*row(*tree, 0, "Pads"));
    // The menu outlives its tree, so its action has to find out that the tree is gone before using
    // it.
    tree.reset();
    entry(late, "Create Directory...").action();
    // Still the seven calls recorded above, so the late action added none.
    EXPECT_EQ(calls.size(), 7u);
}

TEST_F(LibraryTreeView, ClicksReachTheirCallbacks)
{
    instruments().getChildFile("Pads").createDirectory();
    touch(instruments().getChildFile("Pads/Warm.oinst"));
    auto tree = makeTree(Class::InstrumentsRoot);
    std::vector<juce::File> clicked, chosen;
    tree->itemClicked = [&](juce::File const& f) { clicked.push_back(f); };
    tree->itemDoubleClicked = [&](juce::File const& f) { chosen.push_back(f); };

    auto& column = *tree->m_pChild->columns[0];
    column.listBoxItemClicked(0, testing_support::mouseAt(column, { 10, 10 }));
    EXPECT_EQ(rows(*tree, 1), std::vector<juce::String> { "Warm.oinst" }); // the folder opened
    column.listBoxItemDoubleClicked(0, testing_support::mouseAt(column, { 10, 10 }));
    // The second column can be fetched only now, after the click on Pads has opened it.
    auto& second = *tree->m_pChild->columns[1];
    second.listBoxItemDoubleClicked(0, testing_support::mouseAt(second, { 10, 10 }));
    // A single entry shows that the double clicks were not reported as clicks too.
    EXPECT_EQ(clicked, std::vector<juce::File> { instruments().getChildFile("Pads") });
    EXPECT_EQ(chosen, std::vector<juce::File> { instruments().getChildFile("Pads/Warm.oinst") }); // files only
}

TEST_F(LibraryTreeView, HierarchyRunsFromTheRootDownToTheFolder)
{
    auto const warm = instruments().getChildFile("Pads/Warm");
    warm.createDirectory();
    auto const file = touch(warm.getChildFile("Soft.oinst"));
    // The hierarchy holds full paths from the root down and ends at the innermost folder. A file
    // is not part of it, so Soft.oinst and its folder Warm give the same three entries.
    std::vector<juce::String> const expected { instruments().getFullPathName(),
                                               instruments().getChildFile("Pads").getFullPathName(),
                                               warm.getFullPathName() };
    EXPECT_EQ(LibraryTree::getFileHierarchy(instruments(), file), expected);
    EXPECT_EQ(LibraryTree::getFileHierarchy(instruments(), warm), expected);
    // Outside the root the walk ends at the top of the file system: the root alone.
    EXPECT_EQ(LibraryTree::getFileHierarchy(instruments(), m_home.folder().getChildFile("elsewhere/x.oinst")),
              std::vector<juce::String> { instruments().getFullPathName() });

    auto tree = makeTree(Class::InstrumentsRoot);
    tree->restoreOpenessFromHierarchy(expected);
    // Three paths open three columns: the root's, that of Pads and that of Warm. Column 2
    // therefore lists the content of Warm.
    EXPECT_EQ(rows(*tree, 2), std::vector<juce::String> { "Soft.oinst" });
    EXPECT_TRUE(row(*tree, 0, "Pads")->isSelected());
}

TEST_F(LibraryTreeView, DeletingAnOpenFolderReopensTheColumnsAboveIt)
{
    auto const warm = instruments().getChildFile("Pads/Warm");
    warm.createDirectory();
    touch(warm.getChildFile("Soft.oinst"));
    touch(instruments().getChildFile("Pads/Other.oinst"));
    auto tree = makeTree(Class::InstrumentsRoot);
    tree->restoreOpenessFromHierarchy(LibraryTree::getFileHierarchy(instruments(), warm));
    ASSERT_EQ(rows(*tree, 2), std::vector<juce::String> { "Soft.oinst" });

    // Kept only to be compared. A different root is the sign that the tree has rebuilt itself.
    auto* before = tree->root();
    ASSERT_TRUE(warm.deleteRecursively());
    // The test never calls rebuild() after deleting the folder; the tree has to notice the change
    // on disk by itself, so the wait is a generous one.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return tree->root() != before; }, 5000));
    EXPECT_EQ(rows(*tree, 1), std::vector<juce::String> { "Other.oinst" });
    // Warm's column is gone while Pads stays open and selected: the path is restored as far as it
    // still exists.
    EXPECT_TRUE(rows(*tree, 2).empty());
    EXPECT_TRUE(row(*tree, 0, "Pads")->isSelected());
}
} // namespace library_tree_test
} // namespace
