/*
 * Turns a directory listing into tree items and draws them as tiles or rows. Opening a folder
 * lists it through the filter, adds a subclass's extra entries, sorts the children and then
 * numbers them; closing it deletes them, so the next opening reads the disk again. Painting takes
 * its icon from the filter first and from the system otherwise. Mouse and selection events go on
 * to the listener. Filter and listener may both be null, and each use checks for that.
 */
#include "kormi/ui/FileTreeItem.h"
#include "kormi/Strings.h"
#include "kormi/WriterTemporary.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace juce
{
// JUCE's platform source of file icons (the file browsers use it); empty where the
// platform has none, as on Linux.
Image juce_createIconForFile(const File& file);
} // namespace juce

namespace kormi::ui
{
namespace
{
namespace file_tree_item
{
char const* const ICON_CACHE_SALT = "_iconCacheSalt";

// Goes by the flag set from the directory entry at construction, so sorting does not ask the disk.
// Null or an item of another class counts as no folder.
bool isFolder(juce::TreeViewItem const* item)
{
    auto const* fileItem = dynamic_cast<FileTreeItem const*>(item);
    return fileItem != nullptr && (fileItem->m_flags & TreeSoleView::Item::FOLDER) != 0;
}

juce::String nameOf(juce::TreeViewItem const* item)
{
    auto const* fileItem = dynamic_cast<FileTreeItem const*>(item);
    return fileItem != nullptr ? fileItem->m_file.getFileName() : juce::String();
}

/** The path with every link resolved, or the path itself when it cannot be resolved. */
juce::String realPath(juce::File const& file)
{
    // Given a null buffer, realpath allocates the result with malloc, so it has to be released
    // with free. It returns null on failure, for instance when the file is gone.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(file.getFullPathName().toRawUTF8(), nullptr),
                                                         &std::free);
    // A link may lead to a name on the disk whose bytes are not UTF-8.
    return resolved != nullptr ? kormi::textFromBytes(resolved.get(), std::strlen(resolved.get()))
                               : file.getFullPathName();
}

/** Sorts a tree item's children with a comparator over its sub-item array. */
struct ChildOrder
{
    // sortSubItems wants a comparator object with this method; it only forwards to the item's own
    // order.
    static int compareElements(juce::TreeViewItem* first, juce::TreeViewItem* second)
    {
        return FileTreeItem::compareElements(first, second);
    }
};
} // namespace file_tree_item
} // namespace

FileTreeItem::FileTreeItem(juce::DirectoryEntry const& entry, Filter const* filter, juce::FileBrowserListener* listener)
    : m_file(entry.getFile()), m_modificationTime(entry.getModificationTime()), m_fileSize(entry.getFileSize()),
      m_pFilter(filter), m_pListener(listener)
{
    m_flags = entry.isDirectory() ? FOLDER : FILE;
}

FileTreeItem::~FileTreeItem() = default;

int FileTreeItem::compareElements(juce::TreeViewItem* first, juce::TreeViewItem* second)
{
    bool const firstIsFolder = file_tree_item::isFolder(first);
    if (firstIsFolder != file_tree_item::isFolder(second))
        return firstIsFolder ? -1 : 1;
    // Reached only when both are folders or both are not, so the names alone decide.
    return file_tree_item::nameOf(first).compareNatural(file_tree_item::nameOf(second), false);
}

bool FileTreeItem::mightContainSubItems()
{
    // Asks the disk at each call, unlike m_flags, which keeps what the listing said.
    return m_file.isDirectory();
}

juce::String FileTreeItem::getUniqueName() const
{
    return m_file.getFullPathName();
}

bool FileTreeItem::mayHoldUniqueName(juce::String const& name) const
{
    // The separator at the end keeps siblings with a common beginning apart: "/a/b" may hold
    // "/a/b/c" but not "/a/bc". A root such as "/" already ends with one and gets no second. The
    // folder's own path gives false.
    auto const path = m_file.getFullPathName();
    return name.startsWith(path.endsWithChar(juce::File::getSeparatorChar()) ? path
                                                                             : path + juce::File::getSeparatorString());
}

juce::String FileTreeItem::getSearchIdentity() const
{
    // Two paths that lead to the same folder through links give the same identity, unlike
    // getUniqueName(), which keeps them distinct.
    return file_tree_item::realPath(m_file);
}

void FileTreeItem::itemOpennessChanged(bool isNowOpen)
{
    if (!isNowOpen)
    {
        clearSubItems();
        return;
    }
    // Children already present are kept, so a repeated call does not list the folder twice.
    if (getNumSubItems() > 0)
        return;

    // Without a filter nothing is read from the disk, and only addAdditionalItems() can supply
    // children.
    if (m_pFilter != nullptr)
        for (auto const& entry : juce::RangedDirectoryIterator(m_file, false, "*", juce::File::findFilesAndDirectories))
        {
            auto const file = entry.getFile();
            // A save's copy on its way to the target is never shown, nor what a write cut short left.
            bool const keep = file.isDirectory()
                                  ? m_pFilter->isDirectorySuitable(file)
                                  : !isWriterTemporaryName(file.getFileName()) && m_pFilter->isFileSuitable(file);
            // createItem() may return null to leave an entry out. Otherwise addSubItem() takes
            // over the new item, which clearSubItems() later deletes.
            if (keep)
                if (auto* item = m_pFilter->createItem(entry, m_pListener))
                    addSubItem(item);
        }
    // Added before the sort, so that extra entries take their place in the order and get numbers
    // like the listed ones.
    addAdditionalItems();

    if (getNumSubItems() >= 2)
    {
        file_tree_item::ChildOrder order;
        sortSubItems(order);
    }
    // Has to follow the sort, because the numbers are taken from the final positions.
    numberChildren();
}

void FileTreeItem::numberChildren()
{
    int const m = TreeSoleView::maxPageItems();
    for (int i = 0; i < getNumSubItems(); ++i)
        if (auto* child = dynamic_cast<TreeSoleView::Item*>(getSubItem(i)))
        {
            // The index runs through all siblings while the number starts again on each page: with
            // 10 items a page, the child at 23 gets index 23 and number 3. A page size below 1
            // would make the remainder invalid, so the plain index is used then.
            child->m_index = i;
            child->m_number = m < 1 ? i : i % m;
        }
}

//==============================================================================
juce::String FileTreeItem::getDetailsText() const
{
    // The arguments ask for the date without the time of day.
    auto text = m_modificationTime.toString(true, false, false, true);
    if ((m_flags & FILE) != 0)
        text << " - " << juce::File::descriptionOfSizeInBytes(m_fileSize);
    return text;
}

void FileTreeItem::fetchSystemIcon()
{
    // The salt gives the icon a key of its own, apart from an image cached under the hash of the
    // plain path.
    auto const key = (juce::int64)(juce::String(m_file.getFullPathName() + file_tree_item::ICON_CACHE_SALT).hashCode());
    auto icon = juce::ImageCache::getFromHashCode(key);
    if (!icon.isValid())
    {
        icon = juce::juce_createIconForFile(m_file);
        // An invalid image is not cached. m_icon then stays invalid too, and the next paint
        // without a filter icon asks again.
        if (icon.isValid())
            juce::ImageCache::addImageToCache(icon, key);
    }
    m_icon = icon;
}

void FileTreeItem::paintButton(juce::Rectangle<int> const& area, juce::Graphics& g, bool isMouseOver, bool isButtonDown)
{
    auto const* icon = m_pFilter != nullptr ? m_pFilter->icon(m_file) : nullptr;
    if (icon == nullptr && !m_icon.isValid())
        fetchSystemIcon();
    // Compares the index among all siblings, not the number on the page, which repeats from page
    // to page.
    bool const focused = m_pOwner != nullptr && m_index == m_pOwner->m_focusIndex;
    bool const tileSelected = m_pFilter != nullptr && m_pFilter->isSelected(m_file);
    auto const name = m_pFilter != nullptr ? m_pFilter->getDisplayName(this, true) : m_file.getFileName();
    paintAsButton(this, area, g, isMouseOver, isButtonDown, tileSelected, focused, icon,
                  m_icon.isValid() ? &m_icon : nullptr, m_number, name, getDetailsText());
}

void FileTreeItem::paintItem(juce::Graphics& g, int width, int height)
{
    auto const* icon = m_pFilter != nullptr ? m_pFilter->icon(m_file) : nullptr;
    if (icon == nullptr && !m_icon.isValid())
        fetchSystemIcon();
    auto const name = m_pFilter != nullptr ? m_pFilter->getDisplayName(this, false) : m_file.getFileName();
    paintAsItem(g, width, height, icon, m_icon.isValid() ? &m_icon : nullptr, name);
}

//==============================================================================
void FileTreeItem::itemClicked(juce::MouseEvent const& event)
{
    if (m_pListener != nullptr)
        m_pListener->fileClicked(m_file, event);
}

void FileTreeItem::itemDoubleClicked(juce::MouseEvent const&)
{
    // The folder opens or closes first, so the listener finds its children already listed or
    // deleted.
    if (m_file.isDirectory())
        setOpen(!isOpen());
    if (m_pListener != nullptr)
        m_pListener->fileDoubleClicked(m_file);
}

void FileTreeItem::itemSelectionChanged(bool)
{
    if (m_pListener != nullptr)
        m_pListener->selectionChanged();
}

juce::var FileTreeItem::getDragSourceDescription()
{
    // A void description means that the item cannot be dragged, which is also the case without a
    // filter.
    return m_pFilter != nullptr ? m_pFilter->getDragSourceDescription(m_file) : juce::var();
}
} // namespace kormi::ui
