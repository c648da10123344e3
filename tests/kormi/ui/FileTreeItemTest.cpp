/*
 * Runs FileTreeItem against real files in a temporary folder, by itself and inside a TreeSoleView.
 * Opening an item lists its folder, asks the filter about the entries and adds a child for each
 * accepted one; closing deletes the children, so a pointer to a child is good only until its
 * parent closes. The filter and the listener record what they were asked and told, and the tests
 * compare those records with the items. The page size comes from a static source shared by all
 * items, which the fixture clears after each test.
 */
#include "kormi/ui/FileTreeItem.h"

#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace
{
namespace file_tree_item_test
{
using kormi::ui::FileTreeItem;
using kormi::ui::TreeSoleView;

/** Lists ".sty" files and every folder; remembers which folders it was asked about. */
class StyleFilter : public FileTreeItem::Filter
{
public:
    StyleFilter() : FileTreeItem::Filter("styles") {}

    // The parent folder is noted before the answer is given, so a folder counts as listed even
    // when its files are refused.
    bool isFileSuitable(juce::File const& file) const override
    {
        listed.insert(file.getParentDirectory().getFileName().toStdString());
        return acceptFiles && file.hasFileExtension(".sty");
    }
    bool isDirectorySuitable(juce::File const& file) const override
    {
        listed.insert(file.getParentDirectory().getFileName().toStdString());
        return acceptFolders;
    }
    juce::Drawable const* icon(juce::File const&) const override { return nullptr; }
    juce::var getDragSourceDescription(juce::File const& file) const override { return file.getFullPathName(); }
    juce::String getDisplayName(FileTreeItem const* item, bool forTile) const override
    {
        return forTile ? item->m_file.getFileNameWithoutExtension() : item->m_file.getFileName();
    }

    // Both switches are read at each question, so a change shows at the next listing and not in
    // children already made.
    bool acceptFiles = true;
    bool acceptFolders = true;
    // Mutable because the const questions above write it. It keeps bare folder names, each once,
    // so it tells which folders were listed but not how often.
    mutable std::set<std::string> listed;
};

/** The entry of a folder's list that leads back to the folder's parent. */
class BackEntry : public FileTreeItem
{
public:
    // The empty directory entry describes no file, so the path and the flags are set here by hand.
    // The file is the folder to go back to, not the one whose list holds the entry.
    BackEntry(juce::File const& parent, Filter const* filter, juce::FileBrowserListener* listener)
        : FileTreeItem(juce::DirectoryEntry(), filter, listener)
    {
        m_file = parent;
        // Replaces the flags as a whole: the entry is marked as the way back and not also as a
        // folder.
        m_flags = BACK_ENTRY;
    }
    // With the override below, this keeps the entry a leaf. Opened as a folder it would list the
    // parent beneath its own child, and that list would hold the child again.
    bool mightContainSubItems() override { return false; }
    void itemOpennessChanged(bool) override {}
};

/** A folder item whose list holds an entry leading back to the parent folder. */
class FolderWithBackEntry : public FileTreeItem
{
public:
    using FileTreeItem::FileTreeItem;

    void addAdditionalItems() override
    {
        // addSubItem takes ownership, so the entry is deleted with the other children when this
        // folder closes. It comes on top of the listed files: a folder with two files has three
        // children.
        addSubItem(new BackEntry(m_file.getParentDirectory(), m_pFilter, m_pListener));
    }
};

// Makes the items of a listing folders with a back entry as well, so that nested folders get one
// and not just the root. Passing itself on as the filter carries this down to each further level.
class BackEntryFilter : public StyleFilter
{
public:
    FileTreeItem* createItem(juce::DirectoryEntry const& entry, juce::FileBrowserListener* listener) const override
    {
        return new FolderWithBackEntry(entry, this, listener);
    }
};

// Writes the different notifications into one list, so a test checks their order as well as their
// number. A change of the browser root is not recorded.
struct Listener : juce::FileBrowserListener
{
    void selectionChanged() override { events.push_back("selection"); }
    void fileClicked(juce::File const& file, juce::MouseEvent const&) override
    {
        events.push_back("click " + file.getFileName().toStdString());
    }
    void fileDoubleClicked(juce::File const& file) override
    {
        events.push_back("double " + file.getFileName().toStdString());
    }
    void browserRootChanged(juce::File const&) override {}
    std::vector<std::string> events;
};

class FileItems : public ::testing::Test
{
protected:
    FileItems() : folder(testing_support::makeTempFolder("file_tree_item")) {}

    // The folder is checked here and not in the constructor, because an ASSERT returns from its
    // function, which a constructor does not allow.
    void SetUp() override { ASSERT_TRUE(folder.isDirectory()); }

    ~FileItems() override
    {
        // The source is static and outlives the test, while the lambda set by the paging test
        // refers to a loop variable that is gone by now.
        TreeSoleView::m_maxPageItemsSource_S = nullptr;
        // False means that links are removed and not followed; the search test leaves links to the
        // folder itself in here.
        folder.deleteRecursively(false);
    }

    // Makes the missing parent folders too, so "sub/b.sty" also creates sub. The default content
    // is one byte long.
    juce::File touch(juce::String const& relative, juce::String const& content = "x")
    {
        auto const file = folder.getChildFile(relative);
        file.getParentDirectory().createDirectory();
        file.replaceWithText(content);
        return file;
    }

    /** The folder as a root item (made the way an owner makes one). */
    std::unique_ptr<FileTreeItem> rootItem(FileTreeItem::Filter const* itemFilter,
                                           juce::FileBrowserListener* listener = nullptr)
    {
        auto item = std::make_unique<FileTreeItem>(juce::DirectoryEntry(), itemFilter, listener);
        item->m_file = folder;
        item->m_flags = TreeSoleView::Item::FOLDER;
        return item;
    }

    // The cast relies on the children all being FileTreeItems, which holds for listed entries and
    // for the back entry.
    static std::vector<std::string> namesOf(juce::TreeViewItem const& item)
    {
        std::vector<std::string> names;
        for (int i = 0; i < item.getNumSubItems(); ++i)
            names.push_back(static_cast<FileTreeItem*>(item.getSubItem(i))->m_file.getFileName().toStdString());
        return names;
    }

    juce::File folder;
    StyleFilter filter;
};

// The folder z comes before the files despite its name. Among the files case is ignored and digits
// count as numbers, so A2, a9, a10 follow each other where plain text order would put a10 before
// a9. The dot file is listed like any other; notes.txt is dropped by the filter.
TEST_F(FileItems, ListsFoldersFirstInNaturalOrder)
{
    touch("b.sty");
    touch("a10.sty");
    touch("a9.sty");
    touch("A2.sty");
    touch("notes.txt");
    touch(".hidden.sty");
    folder.getChildFile("z").createDirectory();
    auto root = rootItem(&filter);
    root->setOpen(true);
    EXPECT_EQ(namesOf(*root),
              (std::vector<std::string> { "z", ".hidden.sty", "A2.sty", "a9.sty", "a10.sty", "b.sty" }));
    auto const* z = static_cast<FileTreeItem*>(root->getSubItem(0));
    EXPECT_EQ(z->m_flags, TreeSoleView::Item::FOLDER);
    EXPECT_EQ(static_cast<FileTreeItem*>(root->getSubItem(1))->m_flags, TreeSoleView::Item::FILE);
    EXPECT_EQ(z->getUniqueName(), folder.getChildFile("z").getFullPathName());

    // A filter that takes nothing gives an open folder with only the added entries.
    filter.acceptFiles = filter.acceptFolders = false;
    // The filter's new answers need a new listing, and an item that is already open does not list
    // again, so it is closed first.
    root->setOpen(false);
    root->setOpen(true);
    EXPECT_EQ(root->getNumSubItems(), 0);
}

TEST_F(FileItems, NumbersChildrenPerPage)
{
    // Two digits, s00 to s22, make the order of the names the same as the order of the numbers.
    for (int i = 0; i < 23; ++i)
        touch("s" + juce::String(i).paddedLeft('0', 2) + ".sty");
    struct Case
    {
        int pageSize;
        std::vector<int> numbers;
    };
    std::vector<int> byPage, unpaged;
    for (int i = 0; i < 23; ++i)
    {
        // With pages of 10 the child at index 12 has number 2, and the last page ends at number 2
        // with index 22.
        byPage.push_back(i % 10);
        unpaged.push_back(i);
    }
    // A page size of zero or less means no paging, so the number is then the same as the index.
    for (auto const& c : { Case { 10, byPage }, Case { 0, unpaged }, Case { -4, unpaged } })
    {
        // Set before the root is opened, because the children get their numbers while they are
        // listed. The lambda refers to c and is good only for this turn of the loop.
        TreeSoleView::m_maxPageItemsSource_S = [&c] { return c.pageSize; };
        auto root = rootItem(&filter);
        root->setOpen(true);
        std::vector<int> numbers, indices;
        for (int i = 0; i < root->getNumSubItems(); ++i)
        {
            auto const* child = static_cast<FileTreeItem*>(root->getSubItem(i));
            numbers.push_back(child->m_number);
            indices.push_back(child->m_index);
        }
        EXPECT_EQ(numbers, c.numbers) << c.pageSize;
        EXPECT_EQ(indices, unpaged) << c.pageSize;
    }
}

TEST_F(FileItems, ListsOncePerOpeningAndAgainAfterClosing)
{
    touch("a.sty");
    auto root = rootItem(&filter);
    root->setOpen(true);
    touch("b.sty");
    root->setOpen(true);
    EXPECT_EQ(namesOf(*root), (std::vector<std::string> { "a.sty" }));
    root->setOpen(false);
    EXPECT_EQ(root->getNumSubItems(), 0);
    root->setOpen(true);
    EXPECT_EQ(namesOf(*root), (std::vector<std::string> { "a.sty", "b.sty" }));

    // A file removed after listing stays until the folder is reopened.
    folder.getChildFile("a.sty").deleteFile();
    EXPECT_EQ(root->getNumSubItems(), 2);
    // The first child's file is gone from the disk, and it is still treated as a file.
    EXPECT_FALSE(root->getSubItem(0)->mightContainSubItems());
}

TEST_F(FileItems, ClicksReachTheListener)
{
    touch("a.sty");
    touch("sub/b.sty");
    Listener listener;
    auto root = rootItem(&filter, &listener);
    root->setOpen(true);
    // Folders are listed first, so sub is child 0 and the file child 1.
    auto* sub = root->getSubItem(0);
    auto* file = root->getSubItem(1);

    file->itemDoubleClicked({ juce::Desktop::getInstance().getMainMouseSource(),
                              {},
                              {},
                              0,
                              0,
                              0,
                              0,
                              0,
                              nullptr,
                              nullptr,
                              {},
                              {},
                              {},
                              2,
                              false });
    // A double-click on a file is only reported; on a folder, as below, it is reported and also
    // opens the folder.
    EXPECT_FALSE(file->isOpen());
    sub->itemDoubleClicked({ juce::Desktop::getInstance().getMainMouseSource(),
                             {},
                             {},
                             0,
                             0,
                             0,
                             0,
                             0,
                             nullptr,
                             nullptr,
                             {},
                             {},
                             {},
                             2,
                             false });
    EXPECT_TRUE(sub->isOpen());
    EXPECT_EQ(sub->getNumSubItems(), 1);
    file->itemSelectionChanged(true);
    EXPECT_EQ(listener.events, (std::vector<std::string> { "double a.sty", "double sub", "selection" }));
    EXPECT_EQ(file->getDragSourceDescription().toString(), folder.getChildFile("a.sty").getFullPathName());

    // Details: the date, then for a file its size.
    auto* item = static_cast<FileTreeItem*>(file);
    // juce::Time counts months from 0, so month 2 is March.
    item->m_modificationTime = juce::Time(2024, 2, 5, 12, 0);
    item->m_fileSize = 12;
    EXPECT_EQ(item->getDetailsText(), "5 Mar 2024 - 12 bytes");
    static_cast<FileTreeItem*>(sub)->m_modificationTime = juce::Time(2024, 2, 5, 12, 0);
    EXPECT_EQ(static_cast<FileTreeItem*>(sub)->getDetailsText(), "5 Mar 2024");
}

// The back entry is a child of the folder it leaves: it hears its click before that
// folder closes and deletes it; the view then shows the parent with a fresh strip.
TEST_F(FileItems, BackEntryTileLeavesTheFolderSafely)
{
    touch("z/a.sty");
    touch("z/b.sty");
    // The order of the declarations matters: the view goes first, then the root it shows, then the
    // listener and the filter that the items use.
    BackEntryFilter backFilter;
    Listener listener;
    auto root = std::make_unique<FolderWithBackEntry>(juce::DirectoryEntry(), &backFilter, &listener);
    root->m_file = folder;
    root->m_flags = TreeSoleView::Item::FOLDER;

    TreeSoleView view;
    view.setSize(540, 228);
    view.setRootItem(root.get());
    // Setting the root in the view has already opened it; no click was needed to list it.
    ASSERT_EQ(root->getNumSubItems(), 2); // z and the entry back
    view.simulateItemClick(0);
    // z belongs to the root, which stays open, so this pointer is still good after the view has
    // left z.
    auto* z = view.m_pCurrentItem;
    ASSERT_EQ(z->getUniqueName(), folder.getChildFile("z").getFullPathName());
    ASSERT_EQ(z->getNumSubItems(), 3);
    EXPECT_EQ(view.m_pages.getFirst()->isEnabled(), true);

    TreeSoleView::Button* backTile = nullptr;
    // Column ids start at 1, since JUCE does not take 0 as an id, so the last one is m_columns
    // itself. The tile is found by its flag and not by its place in the row.
    for (int column = 1; column <= view.m_columns; ++column)
        if (auto* tile = dynamic_cast<TreeSoleView::Button*>(view.m_table.getCellComponent(column, 0)))
            if ((tile->m_pItem->m_flags & TreeSoleView::Item::BACK_ENTRY) != 0)
                backTile = tile;
    ASSERT_NE(backTile, nullptr);
    // Drops what was recorded on the way into z, so that only the click on the back tile is
    // compared.
    listener.events.clear();
    auto const now = juce::Time::getCurrentTime();
    // The event goes to the view with the tile as its component, the way a JUCE mouse listener
    // hears about clicks on another component. The view has to find the item from that.
    view.mouseUp({ juce::Desktop::getInstance().getMainMouseSource(),
                   { 5, 5 },
                   juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier),
                   0,
                   0,
                   0,
                   0,
                   0,
                   backTile,
                   backTile,
                   now,
                   { 5, 5 },
                   now,
                   1,
                   false });

    // One click, named after the parent, because the back entry's file is the folder it leads to.
    EXPECT_EQ(listener.events, (std::vector<std::string> { "click " + folder.getFileName().toStdString() }));
    EXPECT_EQ(view.m_pCurrentItem, root.get());
    EXPECT_FALSE(z->isOpen());
    EXPECT_EQ(z->getNumSubItems(), 0);
    EXPECT_FALSE(view.m_pages.getFirst()->isEnabled()); // the strip is the root's now
    EXPECT_EQ(view.getNumRows(), 1);
}

TEST_F(FileItems, SearchOpensOnlyThePathAndEndsOnALinkLoop)
{
    // Lies beside the path searched for: had the search tried the folders in turn, y would show up
    // in the filter's record.
    touch("y/deep/c.sty");
    touch("z/f.sty");
    ASSERT_EQ(::symlink(folder.getChildFile("z").getFullPathName().toRawUTF8(),
                        folder.getChildFile("z/loop").getFullPathName().toRawUTF8()),
              0);
    ASSERT_EQ(
        ::symlink(folder.getFullPathName().toRawUTF8(), folder.getChildFile("z/up").getFullPathName().toRawUTF8()), 0);
    auto root = rootItem(&filter);

    auto const target = folder.getChildFile("z/f.sty").getFullPathName();
    auto* found = TreeSoleView::findItemByUniqueName(root.get(), target);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->getUniqueName(), target);
    // The links in z were seen but not entered, or "loop" and "up" would be in the set as well.
    EXPECT_EQ(filter.listed, (std::set<std::string> { folder.getFileName().toStdString(), "z" }));

    // Through the links: a folder already on the path is not entered again.
    root->setOpen(false);
    // On the disk this path does lead to f.sty, since each loop is z again. The null below
    // therefore comes from the search refusing to enter a folder twice, not from a missing file.
    auto const looped = folder.getFullPathName() + "/z/loop/loop/loop/loop/f.sty";
    EXPECT_EQ(TreeSoleView::findItemByUniqueName(root.get(), looped), nullptr);
    auto const up = folder.getFullPathName() + "/z/up/z/up/z/f.sty";
    EXPECT_EQ(TreeSoleView::findItemByUniqueName(root.get(), up), nullptr);
    // A search that finds nothing leaves the tree as it was, with the folders it opened closed
    // again.
    EXPECT_FALSE(root->isOpen());
    EXPECT_EQ(root->getNumSubItems(), 0);
}
} // namespace file_tree_item_test
} // namespace
