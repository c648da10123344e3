/*
 * Runs a file browser with two views of the same files, a juce::TreeView and a TreeSoleView, for
 * the resource kind and filter a subclass supplies. initialise creates the views and resetRootItem
 * fills them; F5, the Refresh item and the folder watcher come back to resetRootItem, which
 * replaces both item trees and restores what was open. Clicks, keys and menu items lead to
 * operations such as setFile, renameFile and deleteFile. Dialog callbacks carry their own copies
 * of what they need, since the browser may be gone when the answer arrives.
 */
#include "vantelo/ui/browsers/FileTreeComponentBase.h"

#include "vantelo/ui/search/SearchResourcesComponent.h"

#include "kormi/WriterTemporary.h"
#include "kormi/platform/RevealInFileManager.h"
#include "kormi/ui/ModalWindow.h"
#include "kormi/ui/MsgBox.h"
#include "kormi/ui/svg.h"
#include "kormi/ui/uidef.h"
#include "vantelo/bundles/Bundles.h"
#include "vantelo/resources/Folders.h"
#include "vantelo/resources/GMFiles.h"
#include "vantelo/arranger/Arranger.h"
#include "vantelo/ui/browsers/IExplorerHost.h"

#include <optional>

namespace vantelo::ui
{
namespace
{
namespace file_tree_frame
{
char const* const PROTECTED_PRESET = ".pjson";
char const* const ICON_CACHE_SALT = "_iconCacheSalt";

using Options = kormi::ui::MsgBox::Options;

// The null callback means the pressed button is not reported back; this is for notices, not
// questions.
void showBox(juce::String const& title, juce::String const& text, int flags)
{
    Options options;
    options.flags = flags;
    kormi::ui::MsgBox::show(title, text, options, nullptr);
}

bool isProtected(juce::File const& file)
{
    return file.getFileExtension() == PROTECTED_PRESET;
}

/** The factory programs folder, which gets no context menu. */
juce::File factoryProgramsFolder()
{
    return getPolvaneDirectory().getChildFile("Programs").getChildFile("Polvane Audio");
}

// A null arranger counts as not playing, which leaves the menu's actions enabled.
bool arrangerPlaying()
{
    auto* arranger = Highlander<Arranger>::instance();
    return arranger != nullptr && arranger->isPlaying(true);
}

/** The working directory counts as present when it is an existing folder. */
bool isPresent(juce::File const& directory)
{
    return directory.getFullPathName().isNotEmpty() && directory.isDirectory();
}

// The action travels with the item, so showContextMenu needs no result callback that maps item ids
// to operations.
juce::PopupMenu::Item actionItem(juce::String const& text, bool enabled, std::function<void()> action)
{
    juce::PopupMenu::Item item(text);
    item.setEnabled(enabled);
    item.setAction(std::move(action));
    return item;
}
} // namespace file_tree_frame
} // namespace

//==============================================================================
FileTreeComponentBase::FileTreeComponentBase()
{
    if (auto* settings = Highlander<Settings::Manager>::instance())
        settings->addListener(this);
}

FileTreeComponentBase::~FileTreeComponentBase()
{
    // Both sources of rebuilds, the settings and the watcher, are cut off before the views are
    // taken apart. The manager is looked up again because it may have gone since the constructor
    // ran.
    if (auto* settings = Highlander<Settings::Manager>::instance())
        settings->removeListener(this);
    m_pWatcher.reset();
    // The root belongs to m_pSoleRoot, not to the view, so the view must drop its pointer before
    // the item is freed.
    if (m_pSoleView != nullptr)
        m_pSoleView->setRootItem(nullptr);
    m_pSoleRoot.reset();
    if (m_pTreeView != nullptr)
    {
        // juce::TreeView does not own its root item: it is fetched, detached and then deleted by
        // hand. The pointer is null after a rebuild that found no directory, and deleting null
        // does nothing.
        auto* root = m_pTreeView->getRootItem();
        m_pTreeView->setRootItem(nullptr);
        delete root;
    }
    m_pSoleView.reset();
    m_pTreeView.reset();
}

// Second stage of construction, to be called once the subclass is complete: it needs the virtual
// fileTypeName, type and fileFilter, which a call from the base constructor could not dispatch to
// the subclass. Until then both views are null, and the methods that use them check for that.
void FileTreeComponentBase::initialise()
{
    m_pTreeView = std::make_unique<juce::TreeView>();
    m_pTreeView->setColour(juce::TreeView::backgroundColourId, kormi::ui::Constants::Color::BACKGROUND_TREE_VIEW);
    m_pSoleView = std::make_unique<kormi::ui::TreeSoleView>();
    addAndMakeVisible(*m_pTreeView);
    addAndMakeVisible(*m_pSoleView);

    // For the bank browser this is "Bank", and the label reads "The Banks Directory defined in
    // Settings does not exist".
    auto const word = fileTypeName(true, false);
    // "Lyrics" and the like take no second plural "s".
    m_errorLabel.setText("The " + word + (word.endsWithChar('s') ? "" : "s")
                             + " Directory defined in Settings does not exist",
                         juce::dontSendNotification);
    m_errorLabel.setColour(juce::Label::textColourId, juce::Colours::red);
    m_errorLabel.setJustificationType(juce::Justification::centred);
    addAndMakeVisible(m_errorLabel);

    // The children were added after any earlier layout, so they get their bounds here instead of
    // waiting for the next size change.
    resized();
    resetRootItem();
}

bool FileTreeComponentBase::setError()
{
    // Returns true when the directory is missing. A view needs both a present directory and its
    // own flag: with only VIEW_TREE set, a present directory shows the tree and hides the paged
    // view and the label, while a missing one shows the label alone.
    bool const present = file_tree_frame::isPresent(Resource::workingDirectory(type()));
    if (m_pTreeView != nullptr)
        m_pTreeView->setVisible(present && (m_viewFlags & VIEW_TREE) != 0);
    if (m_pSoleView != nullptr)
        m_pSoleView->setVisible(present && (m_viewFlags & VIEW_PAGED) != 0);
    m_errorLabel.setVisible(!present);
    return !present;
}

void FileTreeComponentBase::resetRootItem()
{
    // Never initialised (a browser kept only for its filter): nothing to rebuild.
    if (m_pTreeView == nullptr || m_pSoleView == nullptr)
        return;

    // The folder list is cleared together with the watcher, because isFixedFolder consults it and
    // it must describe the folders of the current build.
    m_pWatcher.reset();
    m_watchedFolders.clear();

    auto* oldRoot = m_pTreeView->getRootItem();
    std::unique_ptr<juce::XmlElement> openness;
    // Openness, current item and page are read while the old items still exist; after the roots
    // are detached there would be nothing left to read them from. The argument true adds the
    // scroll position to the saved state.
    if (oldRoot != nullptr)
        openness = m_pTreeView->getOpennessState(true);
    auto const current = m_pSoleView->currentIdentifier();
    int const page = m_pSoleView->m_pCurrentPage != nullptr ? m_pSoleView->m_pCurrentPage->m_index : -1;

    // Both views let go of their roots before the items are destroyed, otherwise they would keep
    // dangling pointers.
    m_pSoleView->setRootItem(nullptr);
    m_pSoleRoot.reset();
    m_pTreeView->setRootItem(nullptr);
    delete oldRoot;

    // With no directory the views stay without a root and no watcher is installed, so a folder
    // created later appears at the next call of this method.
    if (setError())
        return;

    bool rootVisible = true;
    auto* root = createRootItem(rootVisible);
    m_pTreeView->setRootItemVisible(rootVisible);
    m_pTreeView->setRootItem(root);
    // The root's entries are listed in the tree as in the paged view; the saved openness
    // below may close it again.
    root->setOpen(true);
    bool soleRootVisible = true;
    // The paged view gets an item tree of its own, so that each view's items can be detached and
    // deleted independently of the other's.
    m_pSoleRoot.reset(createRootItem(soleRootVisible));
    m_pSoleView->setRootItem(m_pSoleRoot.get());

    if (openness != nullptr)
        m_pTreeView->restoreOpennessState(*openness, true);
    if (current.isNotEmpty())
        m_pSoleView->setCurrentFromIdentifierString(current);
    // Here -1 stands for "no page was current" and leaves the view on the page it chose itself.
    if (page != -1)
        m_pSoleView->setPage(page, false);

    if (!shouldWatchFileSystem())
        return;
    m_pWatcher = std::make_unique<FileSystemWatcher>();
    m_pWatcher->addListener(this);
    auto watch = [this](juce::File const& folder) {
        m_pWatcher->addFolder(folder);
        m_watchedFolders.add(folder);
    };
    // setError has already established that this folder exists.
    watch(Resource::workingDirectory(type()));
    if (auto* bundles = Highlander<Bundles>::instance())
        for (auto const& [key, bundle] : bundles->m_bundles)
        {
            // Bundle folders are watched because RootItem lists them in the same tree. A bundle
            // without a folder for this kind is skipped.
            auto const folder = bundle->of(type());
            if (folder.getFullPathName().isNotEmpty() && folder.exists())
                watch(folder);
        }
}

// Which folder changed does not matter: the whole browser is rebuilt, and the search component,
// when there is one, is rebuilt after it.
void FileTreeComponentBase::folderChanged(juce::File)
{
    resetRootItem();
    if (auto* search = Highlander<SearchResourcesComponent>::instance())
        search->rebuild();
}

kormi::ui::FileTreeItem* FileTreeComponentBase::createRootItem(bool& rootVisible)
{
    // The caller owns the returned item: resetRootItem calls this twice, deleting the tree's root
    // by hand and keeping the other in m_pSoleRoot. rootVisible tells it whether the tree shows a
    // row for the root itself.
    rootVisible = true;
    return new RootItem(Resource::workingDirectory(type()), &fileFilter(), this, type());
}

void FileTreeComponentBase::select(int row)
{
    if (m_pTreeView == nullptr || m_pTreeView->getRootItem() == nullptr || row < 0)
        return;
    int const rows = m_pTreeView->getNumRowsInTree();
    if (rows <= 0)
        return;
    // A row past the end is clamped to the last one: row 12 in a tree of 5 rows selects row 4.
    // This keeps a remembered row usable after the list has become shorter.
    if (auto* item = m_pTreeView->getItemOnRow(juce::jmin(row, rows - 1)))
    {
        // Deselects the other rows and sends no selection callback, so selecting from code does
        // not act like a user's choice.
        item->setSelected(true, true, juce::dontSendNotification);
        m_pTreeView->scrollToKeepItemVisible(item);
    }
}

void FileTreeComponentBase::paint(juce::Graphics& g)
{
    g.fillAll(kormi::ui::Constants::Color::BACKGROUND_TREE_VIEW);
}

void FileTreeComponentBase::resized()
{
    if (m_pTreeView != nullptr)
        m_pTreeView->setBounds(getLocalBounds());
    if (m_pSoleView != nullptr)
        m_pSoleView->setBounds(getLocalBounds());
    // The lower bound of 0 keeps the label's size from going negative while the component is
    // narrower or lower than two margins.
    m_errorLabel.setBounds(LABEL_MARGIN, LABEL_MARGIN, juce::jmax(0, getWidth() - 2 * LABEL_MARGIN),
                           juce::jmax(0, getHeight() - 2 * LABEL_MARGIN));
}

//==============================================================================
kormi::ui::FileTreeItem* FileTreeComponentBase::selectedFileItem() const
{
    if (m_pTreeView == nullptr)
        return nullptr;
    // Null when nothing is selected, since a dynamic_cast of null is null, and also for an item of
    // another class.
    return dynamic_cast<kormi::ui::FileTreeItem*>(m_pTreeView->getSelectedItem(0));
}

bool FileTreeComponentBase::keyPressed(juce::KeyPress const& key)
{
    // F5 and F2 act but return false, so the key is still offered to parent components. Return,
    // Backspace and Delete are consumed even when nothing is selected.
    if (key == juce::KeyPress(juce::KeyPress::F5Key))
    {
        resetRootItem();
        return false;
    }
    auto* item = selectedFileItem();
    // The file is copied out of the item because an operation may rebuild the tree and delete the
    // item while the path is still in use.
    auto const file = item != nullptr ? item->m_file : juce::File();
    if (key == juce::KeyPress(juce::KeyPress::returnKey))
    {
        if (item != nullptr)
            setFile(file, false);
        return true;
    }
    if (key == juce::KeyPress(juce::KeyPress::F2Key))
    {
        if (item != nullptr)
            renameFile(file);
        return false;
    }
    if (key == juce::KeyPress(juce::KeyPress::backspaceKey) || key == juce::KeyPress(juce::KeyPress::deleteKey))
    {
        if (item != nullptr)
            deleteFile(file);
        return true;
    }
    return false;
}

void FileTreeComponentBase::fileClicked(juce::File const& file, juce::MouseEvent const& event)
{
    // The raw flags are compared as a whole, so a left click with Shift held matches neither
    // branch. A plain left click chooses a file in the paged view; in the tree it takes a double
    // click.
    int const buttons = event.mods.getRawFlags();
    if (buttons == juce::ModifierKeys::leftButtonModifier)
    {
        if ((m_viewFlags & VIEW_PAGED) != 0 && !file.isDirectory())
            setFile(file, false);
    }
    else if (buttons == juce::ModifierKeys::rightButtonModifier)
    {
        showContextMenu(file);
    }
}

void FileTreeComponentBase::fileDoubleClicked(juce::File const& file)
{
    if (file.isDirectory())
        return; // the item opens and closes itself
    if ((m_viewFlags & VIEW_TREE) != 0)
        setFile(file, false);
}

//==============================================================================
std::unique_ptr<juce::PopupMenu> FileTreeComponentBase::createMenu(juce::File const& file)
{
    using file_tree_frame::actionItem;
    // A null result means no menu, and showContextMenu then shows nothing.
    if (file_tree_frame::isProtected(file) || file == file_tree_frame::factoryProgramsFolder())
        return {};

    // Read once, when the menu is built. "Refresh" and "Show in folder" ignore it because they
    // change no file.
    bool const enabled = !file_tree_frame::arrangerPlaying();
    juce::Component::SafePointer<FileTreeComponentBase> safe(this);
    // Each action holds the browser (it may be gone when the menu ends) and a copy of the file.
    auto act = [safe, file](void (FileTreeComponentBase::*operation)(juce::File const&)) {
        // A call through a pointer to member is still virtual, so newFile and editFile reach the
        // subclass.
        return [safe, file, operation] {
            if (auto* browser = safe.getComponent())
                (browser->*operation)(file);
        };
    };

    auto menu = std::make_unique<juce::PopupMenu>();
    // The hook runs before the standard entries, so what a subclass adds here stands at the top;
    // postExtendMenu adds at the bottom.
    preExtendMenu(menu.get(), file);
    if (file.isDirectory())
    {
        juce::PopupMenu newMenu;
        // The second argument selects the wording for this menu: the audio browser shows
        // "Recording..." here although it says "Audio" elsewhere.
        newMenu.addItem(actionItem(fileTypeName(true, true) + "...", enabled, act(&FileTreeComponentBase::newFile)));
        newMenu.addItem(actionItem("Directory...", enabled, act(&FileTreeComponentBase::createDirectory)));
        postExtendNewMenu(&newMenu, file);
        menu->addSubMenu("New", newMenu, true);
        // A working folder holds the whole library: it is never renamed or deleted from here.
        if (!isFixedFolder(file))
        {
            menu->addItem(actionItem("Rename", enabled, act(&FileTreeComponentBase::renameFile)));
            menu->addItem(actionItem("Delete", enabled, act(&FileTreeComponentBase::deleteFile)));
        }
        menu->addSeparator();
        menu->addItem(actionItem("Refresh (F5)", true, [safe] {
            if (auto* browser = safe.getComponent())
                browser->resetRootItem();
        }));
    }
    else
    {
        // A browser that cannot edit has no "Edit" entry at all, rather than a disabled one.
        if (canEdit())
            menu->addItem(actionItem("Edit", enabled, act(&FileTreeComponentBase::editFile)));
        menu->addItem(actionItem("Rename", enabled, act(&FileTreeComponentBase::renameFile)));
        menu->addItem(actionItem("Delete", enabled, act(&FileTreeComponentBase::deleteFile)));
        menu->addSeparator();
    }
    menu->addItem(actionItem("Show in folder", true, [file] { kormi::platform::revealInFileManager(file); }));
    postExtendMenu(menu.get(), file);
    return menu;
}

void FileTreeComponentBase::showContextMenu(juce::File const& file)
{
    // The call returns at once, and the local menu object may be destroyed while the menu is still
    // on screen.
    if (auto menu = createMenu(file))
        menu->showMenuAsync(juce::PopupMenu::Options());
}

//==============================================================================
bool FileTreeComponentBase::isAcceptableName(juce::String const& name)
{
    // createLegalFileName strips characters that file names may not contain, and a name it alters
    // is refused instead of being silently corrected: "a/b" would become "ab". The names "." and
    // ".." are tested on their own because they mean the folder itself and its parent.
    return name.isNotEmpty() && name != "." && name != ".." && name == juce::File::createLegalFileName(name)
           && !kormi::isWriterTemporaryName(name);
}

void FileTreeComponentBase::renameFile(juce::File const& file)
{
    using file_tree_frame::showBox;
    using Options = file_tree_frame::Options;
    // The tests made for the menu are repeated because the F2 key gets here without it.
    if (file_tree_frame::isProtected(file) || isFixedFolder(file))
        return;
    if (Resource::type(file) == Resource::Bundle)
    {
        showBox("Limitation", "You may not rename bundle files from within Vantelo", Options::OK | Options::MEDIUM);
        return;
    }

    juce::String const what = file.isDirectory() ? "directory" : "file";
    auto const base = file.getFileNameWithoutExtension();
    // The typed name comes back through this string. It is shared with the callback because this
    // function's locals are gone once the callback runs later.
    auto value = std::make_shared<juce::String>(base);
    juce::Component::SafePointer<FileTreeComponentBase> safe(this);
    kormi::ui::InputWindow::show(
        "Rename " + what, "Please select the new name for " + base, *value, [safe, file, what, value](int result) {
            if (result == 0)
                return;
            auto const failed = [&what](juce::String const& text) {
                showBox("Failed to rename the " + what, text, Options::OK | Options::SMALL);
            };
            // The old extension is kept; a typed name never leads out of the folder.
            if (!isAcceptableName(*value))
            {
                failed("\"" + *value + "\" is not a valid name");
                return;
            }
            // The extension is put back after the typed name: "Beat.mid" renamed to "Groove"
            // becomes "Groove.mid".
            auto const target = file.getParentDirectory().getChildFile(*value + file.getFileExtension());
            // This test has to come before the move, because juce::File::moveFileTo replaces an
            // existing target. An unchanged name passes both tests and moves nothing.
            if (target != file && target.exists())
            {
                failed("\"" + target.getFileName() + "\" already exists");
                return;
            }
            if (target != file && !file.moveFileTo(target))
            {
                failed("Unknown error");
                return;
            }
            // The file has already moved by now; if the browser is gone, only the subclass's
            // notification is skipped.
            if (auto* browser = safe.getComponent())
                browser->onFileRenamed(file, target);
            if (auto* host = Highlander<IExplorerHost>::instance())
                host->repaintConsole();
        });
}

void FileTreeComponentBase::deleteFile(juce::File const& file)
{
    using file_tree_frame::showBox;
    using Options = file_tree_frame::Options;
    if (file_tree_frame::isProtected(file) || isFixedFolder(file))
        return;
    if (Resource::type(file) == Resource::Bundle)
    {
        showBox("Limitation", "You may not delete bundle files from within Vantelo", Options::OK | Options::MEDIUM);
        return;
    }
    juce::String reason;
    // The subclass decides and fills in the reason that is shown, such as "You may not delete the
    // active bank" in the bank browser.
    if (!canDelete(file, reason))
    {
        showBox("Error", reason, Options::OK | Options::MEDIUM);
        return;
    }

    auto const text = "Are you sure you want to delete \"" + file.getFileName() + "\""
                      + (file.isDirectory() ? " and all its contents" + contentsCount(file) : juce::String())
                      + "?\n(This action is not undo-able)";
    Options options;
    options.flags = Options::YES_NO_CANCEL | Options::MEDIUM;
    auto shared = std::make_shared<juce::File>(file);
    kormi::ui::MsgBox::show("Delete " + fileTypeName(false, false), text, options,
                            juce::ModalCallbackFunction::create([shared](int result) {
                                // Result 1 is "Yes"; "No" and "Cancel" leave everything in place.
                                // deleteRecursively handles a single file as well as a folder with
                                // its contents.
                                if (result != 1)
                                    return;
                                // The watcher's folderChanged refreshes the tree.
                                if (!shared->deleteRecursively())
                                    showBox("Error", "Failed to delete " + shared->getFileName(),
                                            Options::OK | Options::MEDIUM);
                            }));
}

bool FileTreeComponentBase::isFixedFolder(juce::File const& file) const
{
    if (!file.isDirectory())
        return false;
    // The styles' "factory" folder counts as fixed in every browser, whatever kind it lists.
    if (file == Resource::workingDirectory(type())
        || file == Resource::workingDirectory(Resource::Style).getChildFile("factory"))
        return true;
    // The kind's folder of an installed bundle is a root of the tree like the working folder.
    return m_watchedFolders.contains(file);
}

juce::String FileTreeComponentBase::contentsCount(juce::File const& folder)
{
    // Counts files at every depth but not the folders: two files plus a subfolder with one more
    // give " (3 files)", a single file gives " (1 file)" and an empty folder " (0 files)".
    int count = 0;
    for (juce::RangedDirectoryIterator entry(folder, true, "*", juce::File::findFiles);
         entry != juce::RangedDirectoryIterator(); ++entry)
        ++count;
    return " (" + juce::String(count) + (count == 1 ? " file)" : " files)");
}

void FileTreeComponentBase::createDirectory(juce::File const& directory)
{
    using file_tree_frame::showBox;
    using Options = file_tree_frame::Options;
    // The callback holds the parent folder and the text but not the browser, so it can finish
    // after the browser has closed.
    auto value = std::make_shared<juce::String>("New Directory");
    kormi::ui::InputWindow::show("New Directory", "Please select the name for the new directory to be created", *value,
                                 [directory, value](int result) {
                                     if (result == 0)
                                         return;
                                     if (!isAcceptableName(*value))
                                     {
                                         showBox("Failed to create directory", "\"" + *value + "\" is not a valid name",
                                                 Options::OK | Options::MEDIUM);
                                         return;
                                     }
                                     // juce::File::createDirectory also succeeds for a folder that
                                     // already exists, so typing such a name shows no error.
                                     auto const created = directory.getChildFile(*value).createDirectory();
                                     if (created.failed())
                                         showBox("Failed to create directory", created.getErrorMessage(),
                                                 Options::OK | Options::MEDIUM);
                                 });
}

//==============================================================================
juce::Image FileTreeComponentBase::getDragAndDropImage(juce::TreeViewItem& item, bool& fallBackToSnapshot)
{
    return getDragAndDropImage(item, fallBackToSnapshot, false);
}

juce::Image FileTreeComponentBase::getDragAndDropImage(juce::TreeViewItem& item, bool& fallBackToSnapshot,
                                                       bool multiple)
{
    // Set on every path: an item that is not a FileTreeItem gets a blank transparent image of the
    // full size, not a snapshot.
    fallBackToSnapshot = false;
    juce::Image image(juce::Image::ARGB, DRAG_IMAGE_WIDTH, DRAG_IMAGE_HEIGHT, true);
    auto const* fileItem = dynamic_cast<kormi::ui::FileTreeItem const*>(&item);
    if (fileItem == nullptr)
        return image;

    juce::Graphics g(image);
    auto const& file = fileItem->m_file;
    juce::Rectangle<int> const square(0, 0, DRAG_IMAGE_HEIGHT, DRAG_IMAGE_HEIGHT);
    bool iconDrawn = false;
    if (file.isDirectory())
    {
        // A system folder icon the row painted, when the platform gave one.
        auto const key =
            (juce::int64)(juce::String(file.getFullPathName() + file_tree_frame::ICON_CACHE_SALT).hashCode());
        // The key has to be formed exactly as it was when the icon was stored, from the full path
        // plus the salt. A miss gives an invalid image, and the filter's own icon is drawn
        // instead.
        auto const cached = juce::ImageCache::getFromHashCode(key);
        if (cached.isValid())
        {
            g.drawImageWithin(cached, square.getX(), square.getY(), square.getWidth(), square.getHeight(),
                              juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize);
            iconDrawn = true;
        }
    }
    if (!iconDrawn && fileItem->m_pFilter != nullptr)
        if (auto const* icon = fileItem->m_pFilter->icon(file))
            icon->drawWithin(g, square.toFloat(), juce::RectanglePlacement::centred, 1.0f);

    g.setColour(juce::Colours::white);
    g.setFont(juce::Font());
    // Up to the image's edge, so the ellipsis of a long name stays visible.
    g.drawText(multiple ? juce::String("(Multiple Resources)") : file.getFileNameWithoutExtension(),
               juce::Rectangle<int>(DRAG_TEXT_X, 0, DRAG_IMAGE_WIDTH - DRAG_TEXT_X, DRAG_IMAGE_HEIGHT),
               juce::Justification::centredLeft, true);
    return image;
}

juce::Image FileTreeComponentBase::dragImageFor(juce::TreeViewItem& item)
{
    bool fallBack = true;
    auto image = getDragAndDropImage(item, fallBack);
    // Applied after drawing, so the icon and the text fade together.
    if (image.isValid())
        image.multiplyAllAlphas(DRAG_IMAGE_ALPHA);
    return image;
}

juce::TreeViewItem* FileTreeComponentBase::rowItemOf(juce::File const& file) const
{
    if (m_pTreeView == nullptr)
        return nullptr;
    // Only the rows currently listed are searched: a file inside a closed folder gives null, which
    // does not matter for a drag because that starts on a visible row.
    for (int row = 0; row < m_pTreeView->getNumRowsInTree(); ++row)
        if (auto* item = dynamic_cast<kormi::ui::FileTreeItem*>(m_pTreeView->getItemOnRow(row)))
            if (item->m_file == file)
                return item;
    return nullptr;
}

void FileTreeComponentBase::dragOperationStarted(SourceDetails const& details)
{
    // The tree started the drag with a snapshot of the row (twice the display scale,
    // alpha 0.6): the row's own image replaces it when the browser gives one.
    if (m_pTreeView == nullptr || details.sourceComponent.get() != m_pTreeView.get())
        return;
    // Finds the row from the "value" property written by Filter::getDragSourceDescription, so both
    // places must use the same property name.
    auto* item = rowItemOf(juce::File(details.description.getProperty("value", {}).toString()));
    if (item == nullptr)
        return;
    auto const image = dragImageFor(*item);
    if (image.isValid())
        setCurrentDragImage(juce::ScaledImage(image, 1.0));
}

//==============================================================================
FileTreeComponentBase::RootItem::RootItem(juce::File const& directory, Filter const* filter,
                                          juce::FileBrowserListener* listener, Resource::Type type)
    : kormi::ui::FileTreeItem(juce::DirectoryEntry(), filter, listener), m_type(type)
{
    // The base was given an empty directory entry, since no folder listing produced this item; the
    // path, folder flag and time are therefore filled in by hand.
    m_file = directory;
    m_flags = FOLDER;
    m_modificationTime = directory.getLastModificationTime();
}

FileTreeComponentBase::RootItem::~RootItem() = default;

void FileTreeComponentBase::RootItem::addAdditionalItems()
{
    // Adds an entry for each bundle that has a folder of this kind, beside the working directory's
    // own contents.
    auto* bundles = Highlander<Bundles>::instance();
    if (bundles == nullptr)
        return;
    for (auto const& [key, bundle] : bundles->m_bundles)
    {
        auto const folder = bundle->of(m_type);
        if (folder.getFullPathName().isEmpty() || !folder.isDirectory())
            continue;
        // The entry as the bundle folder lists it.
        std::optional<juce::DirectoryEntry> folderEntry;
        // Only direct children of the bundle's folder are looked at. A kind folder deeper down
        // yields no entry, and the bundle is left out.
        for (auto const& entry :
             juce::RangedDirectoryIterator(bundle->m_folder, false, "*", juce::File::findDirectories))
            if (entry.getFile() == folder)
            {
                folderEntry = entry;
                break;
            }
        if (!folderEntry.has_value())
            continue;

        // Stops at the second entry, because all that matters is whether there is exactly one;
        // count ends as 0, 1 or 2.
        int count = 0;
        juce::DirectoryEntry single;
        for (auto const& entry : juce::RangedDirectoryIterator(folder, false, "*", juce::File::findFilesAndDirectories))
        {
            if (count++ == 0)
                single = entry;
            else
                break;
        }
        // Saves the user a needless level: if the folder of a bundle named "Jazz" holds nothing
        // but "Jazz", that inner entry is shown directly. With a second entry beside it count is 2
        // and the outer folder is used.
        bool const inner = count == 1 && single.getFile().getFileName() == bundle->m_name;
        auto* item = new kormi::ui::FileTreeItem(inner ? single : *folderEntry, m_pFilter, m_pListener);
        // getDisplayName prefers this name to the file name, so the row shows the bundle instead
        // of a folder name that several bundles may share.
        item->m_name = bundle->m_distinctiveName;
        // The parent item takes ownership of the new one and deletes it with the tree.
        addSubItem(item);
    }
}

//==============================================================================
FileTreeComponentBase::Filter::Filter(juce::String const& filterDescription)
    : kormi::ui::FileTreeItem::Filter(filterDescription),
      m_pFolderIcon(kormi::ui::SVG::createTinted(kormi::ui::SVG::FOLDER, kormi::ui::Constants::Color::STD_OUTLINE))
{
}

FileTreeComponentBase::Filter::~Filter() = default;

// Called from the constructor of a subclass's filter; it provides the file icon and the extensions
// that icon and isFileSuitable depend on.
void FileTreeComponentBase::Filter::setUp(juce::Colour colour, int icon, Resource::Type kind)
{
    m_colour = colour;
    m_pIcon = kormi::ui::SVG::createTinted(icon, colour);
    Resource::supportedFileExtensions(kind, m_extensions);
}

bool FileTreeComponentBase::Filter::isFileSuitable(juce::File const& file) const
{
    auto const extension = file.getFileExtension();
    // Accepted extensions include the dot and ignore case, so ".wav" accepts "LOOP.WAV". The entry
    // ".*" accepts every file, even one without an extension.
    for (auto const& accepted : m_extensions)
        if (accepted == ".*" || accepted.equalsIgnoreCase(extension))
            return true;
    return false;
}

juce::Drawable const* FileTreeComponentBase::Filter::icon(juce::File const& file) const
{
    return file.isDirectory() ? m_pFolderIcon.get() : m_pIcon.get();
}

juce::var FileTreeComponentBase::Filter::getDragSourceDescription(juce::File const& file) const
{
    // The object is reference counted, and the returned var keeps it alive for the duration of the
    // drag.
    auto* object = new juce::DynamicObject();
    auto* owner = parent();
    // The id is the lower-case kind name, "audio loop" for instance, so changing the wording of
    // fileTypeName also changes what drop targets receive. Without a parent it is empty.
    object->setProperty("id", owner != nullptr ? owner->fileTypeName(false, false) : juce::String());
    object->setProperty("value", file.getFullPathName());
    object->setProperty("directory", file.isDirectory());
    return juce::var(object);
}

juce::String FileTreeComponentBase::Filter::getDisplayName(kormi::ui::FileTreeItem const* item,
                                                           bool withoutExtension) const
{
    if (item == nullptr)
        return {};
    int program = 0;
    juce::String programName;
    // The first name found wins: the program name from the GM file information, then the name set
    // on the item, then the file name. withoutExtension affects only the last of these.
    GetGMFileInfo(item->m_file, program, programName);
    if (programName.isNotEmpty())
        return programName;
    if (item->m_name.isNotEmpty())
        return item->m_name;
    return withoutExtension ? item->m_file.getFileNameWithoutExtension() : item->m_file.getFileName();
}
} // namespace vantelo::ui
