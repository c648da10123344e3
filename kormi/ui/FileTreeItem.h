#pragma once

#include "kormi/ui/TreeSoleView.h"

namespace kormi::ui
{
/*  One file or folder of the disk, shown as a tile of the paged tree view or as a row of
    a classic juce::TreeView. A folder item lists its folder when it is opened (keeping
    what its filter accepts, folders first, names in natural order, numbered page by
    page for the tile tags; never a writer's temporary file, kormi::isWriterTemporaryName)
    and deletes its children when it is closed; the list is not
    refreshed while it stays open. Message thread only.
*/
class FileTreeItem : public TreeSoleView::Item
{
public:
    /*  Decides which files appear, their icons, names, drag descriptions and selection,
        and which item class each listed entry becomes. Must outlive the items it made.
    */
    class Filter : public juce::FileFilter
    {
    public:
        using juce::FileFilter::FileFilter;

        /** Icon for tiles and rows, or null. */
        virtual juce::Drawable const* icon(juce::File const& file) const = 0;
        /** What a drag of the item carries; void means no drag. */
        virtual juce::var getDragSourceDescription(juce::File const& file) const = 0;
        /** The text shown: on a tile when forTile is set, else in a tree row. */
        virtual juce::String getDisplayName(FileTreeItem const* item, bool forTile) const = 0;
        /** Draw the tile as selected. */
        virtual bool isSelected(juce::File const& file) const
        {
            juce::ignoreUnused(file);
            return false;
        }
        /** New item for a listed entry, owned by the caller. */
        virtual FileTreeItem* createItem(juce::DirectoryEntry const& entry, juce::FileBrowserListener* listener) const
        {
            return new FileTreeItem(entry, this, listener);
        }
    };

    FileTreeItem(juce::DirectoryEntry const& entry, Filter const* filter, juce::FileBrowserListener* listener);
    ~FileTreeItem() override;

    /*  Sibling order: a folder before a file, else the file names (extension included)
        in natural order without regard to case, so "a9" comes before "a10". Both must be
        FileTreeItem objects.
    */
    static int compareElements(juce::TreeViewItem* first, juce::TreeViewItem* second);

    bool mightContainSubItems() override;
    juce::String getUniqueName() const override;
    void itemOpennessChanged(bool isNowOpen) override;
    void paintItem(juce::Graphics& g, int width, int height) override;
    void itemClicked(juce::MouseEvent const& event) override;
    void itemDoubleClicked(juce::MouseEvent const& event) override;
    void itemSelectionChanged(bool isNowSelected) override;
    juce::var getDragSourceDescription() override;
    void paintButton(juce::Rectangle<int> const& area, juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;
    /** Lets subclasses add entries that are not in the folder; nothing here. */
    virtual void addAdditionalItems() {}

    /** Names below this folder's path only. */
    bool mayHoldUniqueName(juce::String const& name) const override;
    /** The folder's real location, links resolved. */
    juce::String getSearchIdentity() const override;

    /** The details line of a tile: the date, and for a file its size. */
    juce::String getDetailsText() const;

    juce::File m_file;
    juce::Time m_modificationTime;
    juce::int64 m_fileSize = 0;
    Filter const* m_pFilter;
    /** The system icon, fetched on first paint when the filter gives none. */
    juce::Image m_icon;
    juce::FileBrowserListener* m_pListener;
    /** Display name an owner may set; filters use it in getDisplayName. */
    juce::String m_name;

private:
    /** The system's icon of the file; the platform gives none here. */
    void fetchSystemIcon();
    /** The page numbers and sibling indices of the children. */
    void numberChildren();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FileTreeItem)
};
} // namespace kormi::ui
