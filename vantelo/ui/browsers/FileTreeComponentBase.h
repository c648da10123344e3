#pragma once

#include "kormi/platform/FileSystemWatcher.h"
#include "kormi/ui/FileTreeItem.h"
#include "kormi/ui/TreeSoleView.h"
#include "vantelo/resources/Resource.h"
#include "vantelo/settings/Manager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <memory>

namespace vantelo::ui
{
/*  The frame of every resource browser: the working directory of one resource kind
    and that kind's folders inside the installed bundles, shown as a tree view, as the
    paged tile view, or both (m_viewFlags). It turns clicks, keys and context-menu
    commands into the kind's actions through the virtual operations below, renames and
    deletes files and folders, creates folders, rebuilds itself when the watched folders
    change, shows a red message instead of the views while the working directory is
    missing, and is the container resources are dragged from.

    Whoever builds a browser calls initialise() right after construction, once the
    concrete class's operations are in place; until then it has no views, no root and
    no watcher, and resetRootItem() does nothing. Message thread only.
*/
class FileTreeComponentBase : public juce::Component,
                              public Settings::Manager::Listener,
                              public juce::FileBrowserListener,
                              public juce::DragAndDropContainer,
                              public juce::DragAndDropTarget,
                              public FileSystemWatcher::Listener
{
public:
    class Filter;
    class RootItem;

    /** Bits of m_viewFlags. */
    static constexpr uint32_t VIEW_TREE = 1; // the tree view is shown; a double click sets the resource
    static constexpr uint32_t VIEW_PAGED = 2; // the paged view is shown; a left click sets the resource

    static constexpr int LABEL_MARGIN = 7;
    static constexpr int DRAG_IMAGE_WIDTH = 256;
    static constexpr int DRAG_IMAGE_HEIGHT = 24;
    static constexpr int DRAG_TEXT_X = 30;
    static constexpr float DRAG_IMAGE_ALPHA = 0.6f;

    FileTreeComponentBase();
    ~FileTreeComponentBase() override;

    // What a concrete browser supplies.
    virtual Filter& fileFilter() = 0;
    virtual Resource::Type type() const = 0;
    /** Whether files get an "Edit" item. */
    virtual bool canEdit() const = 0;
    /** False refuses the deletion; reason then holds the text shown. */
    virtual bool canDelete(juce::File const& file, juce::String& reason) const = 0;
    virtual void editFile(juce::File const& file) = 0;
    /** Creates a new resource of the kind in directory. */
    virtual void newFile(juce::File const& directory) = 0;
    /** Loads or applies the resource; the frame always passes preload false. */
    virtual void setFile(juce::File const& file, bool preload) = 0;
    /** The kind's word ("Style", "style"); forNewMenu: the word of the "New" item. */
    virtual juce::String fileTypeName(bool capitalised, bool forNewMenu) const = 0;
    /** After a successful rename: lets the browser follow the file to its new name. */
    virtual void onFileRenamed(juce::File const& oldFile, juce::File const& newFile) const = 0;

    /** A new root (owned by the caller), made once for each view; the default lists the working directory. */
    virtual kormi::ui::FileTreeItem* createRootItem(bool& rootVisible);
    /** Selects visible row row of the tree (past the end: the last), without notification. */
    virtual void select(int row);
    virtual void preExtendMenu(juce::PopupMenu* menu, juce::File const& file) { juce::ignoreUnused(menu, file); }
    virtual void postExtendMenu(juce::PopupMenu* menu, juce::File const& file) { juce::ignoreUnused(menu, file); }
    virtual void postExtendNewMenu(juce::PopupMenu* menu, juce::File const& directory)
    {
        juce::ignoreUnused(menu, directory);
    }
    virtual bool shouldWatchFileSystem() const { return true; }

    // juce::FileBrowserListener
    void selectionChanged() override {}
    void fileClicked(juce::File const& file, juce::MouseEvent const& event) override;
    void fileDoubleClicked(juce::File const& file) override;
    void browserRootChanged(juce::File const&) override {}

    // FileSystemWatcher::Listener: rebuilds the root, and the search window's index.
    void folderChanged(juce::File folder) override;

    /** The image of a tree row's drag; fallBackToSnapshot: use a snapshot of the row when
        the image is not valid. The default is the single-resource image below. */
    virtual juce::Image getDragAndDropImage(juce::TreeViewItem& item, bool& fallBackToSnapshot);
    /*  The drag image of a kormi::ui::FileTreeItem: 256 x 24, transparent, the icon in the
        24-pixel square at the left and the name without extension (or "(Multiple
        Resources)") in white from x 30, cut with an ellipsis at the image's edge.
        Sets fallBackToSnapshot false. Other items get the empty image.
    */
    static juce::Image getDragAndDropImage(juce::TreeViewItem& item, bool& fallBackToSnapshot, bool multiple);
    /** The image a drag from the tree shows: the hook's image with its alpha times 0.6,
        or an invalid image when the hook gave none. */
    juce::Image dragImageFor(juce::TreeViewItem& item);

    // juce::DragAndDropTarget: every source is accepted, a drop does nothing.
    bool isInterestedInDragSource(SourceDetails const&) override { return true; }
    void itemDropped(SourceDetails const&) override {}

    void initialise();
    /** Rebuilds both views' roots, the watcher and the error state; tree openness, the
        paged view's node (by its path, so a node gone from the disk leaves the view at the
        top) and page are kept. */
    void resetRootItem();
    /** Shows the views or the label by the working directory and m_viewFlags; true when
        the directory is missing. */
    bool setError();
    void renameFile(juce::File const& file);
    void deleteFile(juce::File const& file);
    /** The "Directory..." command: asks for a name and creates that folder in directory. */
    void createDirectory(juce::File const& directory);

    /*  A folder that is a root of the library and is never renamed or deleted here: the
        kind's working folder, a watched folder of an installed bundle, and the factory
        styles folder ("factory" in the styles' working folder).
    */
    bool isFixedFolder(juce::File const& file) const;
    /** " (N files)": how many files, at every depth, a folder's deletion takes with it. */
    static juce::String contentsCount(juce::File const& folder);

    /** The context menu of file as a right click shows it; null when the file gets none. */
    std::unique_ptr<juce::PopupMenu> createMenu(juce::File const& file);

    /*  A typed name may become a file or folder name beside the old one: not empty, not
        "." or "..", the same as juce::File::createLegalFileName of it (no separator, no
        character the file systems refuse), and not a name the browsers hide as a writer's
        temporary file (kormi::isWriterTemporaryName).
    */
    static bool isAcceptableName(juce::String const& name);

    void paint(juce::Graphics& g) override;
    void resized() override;
    bool keyPressed(juce::KeyPress const& key) override;
    void dragOperationStarted(SourceDetails const& details) override;

    /** The tree view; its root item (made by createRootItem) is the frame's, deleted by it. */
    std::unique_ptr<juce::TreeView> m_pTreeView;
    /** The paged view, over items of its own (m_pSoleRoot): a folder closed in the tree
        view deletes its children, which the paged view may be showing. */
    std::unique_ptr<kormi::ui::TreeSoleView> m_pSoleView;
    std::unique_ptr<kormi::ui::FileTreeItem> m_pSoleRoot;
    uint32_t m_viewFlags = VIEW_TREE;
    juce::Label m_errorLabel;
    std::unique_ptr<FileSystemWatcher> m_pWatcher;
    /** The folders the watcher was given, in order. */
    juce::Array<juce::File> m_watchedFolders;

private:
    /** The first selected tree item as a file item, or null. */
    kormi::ui::FileTreeItem* selectedFileItem() const;
    void showContextMenu(juce::File const& file);
    /** The tree's item of the file, among the rows shown, or null. */
    juce::TreeViewItem* rowItemOf(juce::File const& file) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FileTreeComponentBase)
};

/*  The root of a browser's tree: the working directory's entries and, for every
    installed bundle that holds the kind, one entry under the bundle's distinctive name.
*/
class FileTreeComponentBase::RootItem : public kormi::ui::FileTreeItem
{
public:
    RootItem(juce::File const& directory, Filter const* filter, juce::FileBrowserListener* listener,
             Resource::Type type);
    ~RootItem() override;

    /*  For each bundle in registry order whose folder for the kind exists and is one of
        the bundle folder's own sub-folders: that folder, or its single entry when that
        entry is named exactly like the bundle; shown under the distinctive name.
    */
    void addAdditionalItems() override;

    Resource::Type m_type;
};

/*  What a browser lists and how its files look and drag: the base of every browser's
    filter. A concrete filter sets the colour, the tinted icon and the extensions.
*/
class FileTreeComponentBase::Filter : public kormi::ui::FileTreeItem::Filter
{
public:
    explicit Filter(juce::String const& description);
    ~Filter() override;

    /** The extension (from the last dot) is one of m_extensions, any case, or the list holds ".*". */
    bool isFileSuitable(juce::File const& file) const override;
    bool isDirectorySuitable(juce::File const&) const override { return true; }
    /** The folder icon for an existing folder, m_pIcon for anything else. */
    juce::Drawable const* icon(juce::File const& file) const override;
    /** {"id": the kind word, "value": the full path, "directory": an existing folder}. */
    juce::var getDragSourceDescription(juce::File const& file) const override;
    /** A numbered program name without its number ("Percussion" too), else the item's own
        name (bundle entries), else the file name, without extension when asked. */
    juce::String getDisplayName(kormi::ui::FileTreeItem const* item, bool withoutExtension) const override;
    /** The browser that owns the filter. */
    virtual FileTreeComponentBase* parent() const = 0;

    /** Sets the colour, the icon (icon set number, black replaced by the colour) and the
        kind's extensions, as every browser's filter does. */
    void setUp(juce::Colour colour, int icon, Resource::Type kind);

    std::unique_ptr<juce::Drawable> m_pIcon;
    juce::Colour m_colour;
    juce::StringArray m_extensions;
    /** Folders' icon: the icon set's folder in the palette's outline colour. */
    std::unique_ptr<juce::Drawable> m_pFolderIcon;
};
} // namespace vantelo::ui
