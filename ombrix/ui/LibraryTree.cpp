/*
 * Shows a library folder in columns and passes clicks and menu choices on to callbacks set from
 * outside. The tree owns the root item through m_root, while the column view only points at it, so
 * each change of root detaches the view before the old root is deleted. Items scan the disk in
 * itemOpennessChanged(), which means that a rebuild, on request or after a change seen by the
 * watcher, reads again just the folders that get opened. Items reach icons, callbacks and menus
 * through m_owner and must not outlive the tree.
 */
#include "ombrix/ui/LibraryTree.h"

#include "ombrix/FileUtils.h"
#include "ombrix/Ombrix.h"
#include "ombrix/ui/EditorFactory.h"

#include "kormi/platform/RevealInFileManager.h"
#include "kormi/ui/svg.h"
#include "kormi/ui/uidef.h"
#include "kormi/ui/zsf.h"

#include <algorithm>

namespace juce
{
// The system's picture of a file, from JUCE's native layer (empty on Linux).
Image juce_createIconForFile(File const& file);
} // namespace juce

namespace ombrix::ui::dev
{
namespace
{
namespace library_tree
{
// Share of the row height used for the font, so a row of 24 gets text of 16.8.
constexpr float kTextHeight = 0.7f;
constexpr int kIconInset = 2;

bool isExistingFolder(juce::File const& file)
{
    // The path is tested first because juce::File can call an empty path a directory, and
    // folderOf() returns such a file when there is no library.
    return file.getFullPathName().isNotEmpty() && file.isDirectory();
}
} // namespace library_tree
} // namespace

// One function is shared by all trees. Menu entries look it up when they run, so a replacement
// also reaches menus that were made earlier.
std::function<void(juce::File const&)>& LibraryTree::revealFunction()
{
    static std::function<void(juce::File const&)> reveal = [](juce::File const& file) {
        kormi::platform::revealInFileManager(file);
    };
    return reveal;
}

FileSystemWatcher::Options& LibraryTree::watcherOptions()
{
    static FileSystemWatcher::Options options;
    return options;
}

juce::File LibraryTree::folderOf(Class cls)
{
    // An entry class gives the same folder as its root class, so the class of any item will do.
    auto* library = lib::instance();
    if (library == nullptr)
        return {};
    return library->getRoot(cls == Class::SamplesMapsRoot || cls == Class::SamplesMapEntry ? Resource::SampleMaps
                                                                                           : Resource::Library);
}

LibraryTree::LibraryTree(PluginProcessor& processor, Class cls)
    : m_processor(processor), m_class(cls), m_watcher(watcherOptions())
{
    m_pChild->rowHeight = kormi::ui::zsf::halfScaled(ROW_HEIGHT);
    m_pChild->columnCount = COLUMNS;

    if (auto* library = lib::instance())
    {
        // The working folder's path is part of the key, so trees on one library share a picture
        // and another library gets its own.
        auto const hash = (library->m_workingDirectory.getFullPathName() + "_iconCacheSalt").hashCode();
        m_folderImage = juce::ImageCache::getFromHashCode(hash);
        if (!m_folderImage.isValid())
        {
            m_folderImage = juce::juce_createIconForFile(library->m_workingDirectory);
            // An invalid picture is not cached, so the next tree asks the system again.
            if (m_folderImage.isValid())
                juce::ImageCache::addImageToCache(m_folderImage, hash);
        }
    }
    m_instrumentIcon = kormi::ui::SVG::createTinted(INSTRUMENT_ICON, juce::Colour(INSTRUMENT_COLOUR));
    m_samplesMapIcon = kormi::ui::SVG::createTinted(SAMPLES_MAP_ICON, juce::Colour(SAMPLES_MAP_COLOUR));

    auto const folder = folderOf(cls);
    // With no library there is no folder to watch; the listener is added all the same, and the
    // destructor can remove it without a check.
    if (folder != juce::File())
        m_watcher.addFolder(folder);
    m_watcher.addListener(this);
    m_processor.addInstrumentListener(this);
}

LibraryTree::~LibraryTree()
{
    // Members are destroyed before the base class, so the view has to drop its pointer before
    // m_root deletes the item. The listeners go next, while the tree can still take a call.
    setRootItem(nullptr);
    m_processor.removeInstrumentListener(this);
    m_watcher.removeListener(this);
}

void LibraryTree::rebuild()
{
    auto const cls = m_class == Class::SamplesMapsRoot ? Class::SamplesMapsRoot : Class::InstrumentsRoot;
    rebuild(new Item(this, cls, folderOf(cls)));
}

void LibraryTree::rebuild(Item* root)
{
    std::unique_ptr<juce::XmlElement> state;
    // Taken while the old items still exist, since they are what it describes; on the first call
    // there is no root and nothing to restore.
    if (m_root != nullptr)
        state = getOpennessState(true);
    // The view lets go before reset() deletes the old root, or it would be left pointing at a
    // deleted item.
    setRootItem(nullptr);
    m_root.reset(root);
    setRootItem(m_root.get());
    // Restoring opens items of the new root, so it has to wait until the view shows that root. A
    // null root leaves the tree empty.
    if (state != nullptr && m_root != nullptr && state->getTagName().equalsIgnoreCase("OPEN"))
        m_pChild->restorOpenessStateOnColumn(*state, 0);
}

std::vector<juce::String> LibraryTree::getFileHierarchy(juce::File const& root, juce::File const& file)
{
    std::vector<juce::String> hierarchy;
    // With root /L and file /L/Bass/Sub/a.oinst the walk starts at /L/Bass/Sub and collects Sub,
    // Bass and L; reversed, that gives /L, /L/Bass, /L/Bass/Sub.
    auto walk = file.isDirectory() ? file : file.getParentDirectory();
    for (;;)
    {
        hierarchy.push_back(walk.getFullPathName());
        if (walk.getFullPathName().equalsIgnoreCase(root.getFullPathName()))
            break;
        // The top directory is its own parent in JUCE, which is what ends the loop for a file that
        // is not below root.
        auto const parent = walk.getParentDirectory();
        if (parent == walk)
        {
            // Outside root: the columns open at the root alone.
            return { root.getFullPathName() };
        }
        walk = parent;
    }
    std::reverse(hierarchy.begin(), hierarchy.end());
    return hierarchy;
}

juce::PopupMenu LibraryTree::menuFor(Item const& item)
{
    juce::Component::SafePointer<LibraryTree> self(this);
    auto const file = item.m_file;
    // Fits a step taking the tree and a file to the callback without arguments that addItem()
    // wants. The result outlives this call, so it captures copies; a step must not capture locals
    // by reference either.
    auto act = [self, file](auto step) {
        return [self, file, step] {
            if (self != nullptr)
                step(*self, file);
        };
    };
    auto convertMenu = [&](bool instruments) {
        juce::PopupMenu sub;
        // The position in the list is the number convertAudio receives: WAV 0, AIFF 1, FLAC 2.
        // Reordering the names changes what each entry asks for.
        int format = 0;
        for (auto const* name : { "WAV", "AIFF", "FLAC" })
        {
            sub.addItem(name, act([format, instruments](LibraryTree& t, juce::File const& f) {
                            if (t.convertAudio)
                                t.convertAudio(f, format, instruments);
                        }));
            ++format;
        }
        return sub;
    };
    auto exportMenu = [&] {
        juce::PopupMenu sub;
        sub.addItem("Internal Use (Non-Encrypted Audio)", act([](LibraryTree& t, juce::File const& f) {
                        if (t.exportItem)
                            t.exportItem(f, false);
                    }));
        // The two false arguments make the entry disabled and unticked: it is listed but cannot be
        // chosen.
        sub.addItem("End User (Encrypted Audio)", false, false, act([](LibraryTree& t, juce::File const& f) {
                        if (t.exportItem)
                            t.exportItem(f, true);
                    }));
        return sub;
    };
    auto reveal = [] { return [](LibraryTree&, juce::File const& f) { revealFunction()(f); }; };
    auto createDirectoryItem = act([](LibraryTree& t, juce::File const& f) {
        if (t.createDirectory)
            t.createDirectory(f);
    });

    juce::PopupMenu menu;
    switch (item.m_class)
    {
        case Class::InstrumentsRoot:
        case Class::SamplesMapsRoot: menu.addItem("Create Directory...", createDirectoryItem); break;
        case Class::InstrumentEntry:
            if (item.isFolder())
            {
                // Tested here to decide whether the entries appear, and again in each step because
                // the callback may have been cleared while the menu was open.
                if (createInstrument)
                {
                    menu.addItem("Create Tone Instrument", act([](LibraryTree& t, juce::File const& f) {
                                     if (t.createInstrument)
                                         t.createInstrument(f, false);
                                 }));
                    menu.addItem("Create Drums Instrument", act([](LibraryTree& t, juce::File const& f) {
                                     if (t.createInstrument)
                                         t.createInstrument(f, true);
                                 }));
                }
                menu.addItem("Create Directory...", createDirectoryItem);
                if (exportItem)
                {
                    menu.addSeparator();
                    menu.addSubMenu("Export", exportMenu());
                }
                if (importNative)
                    menu.addItem("Import...", act([](LibraryTree& t, juce::File const& f) {
                                     if (t.importNative)
                                         t.importNative(f);
                                 }));
            }
            else if (exportItem)
            {
                menu.addSeparator();
                menu.addSubMenu("Export", exportMenu());
            }
            menu.addSeparator();
            // The flag tells convertAudio whether the file belongs to the instruments or to the
            // samples maps; for a folder entry it receives the folder itself.
            menu.addSubMenu("Convert to", convertMenu(true));
            menu.addItem("Reveal in Finder", act(reveal()));
            break;
        case Class::SamplesMapEntry:
            menu.addSubMenu("Convert to", convertMenu(false));
            menu.addSeparator();
            menu.addItem("Reveal in Finder", act(reveal()));
            break;
    }
    return menu;
}

//==============================================================================
LibraryTree::Item::Item(LibraryTree* owner, Class cls, juce::File const& file)
    : m_owner(owner), m_class(cls), m_file(file)
{
}

bool LibraryTree::Item::isFolder() const
{
    return library_tree::isExistingFolder(m_file);
}

bool LibraryTree::Item::mightContainSubItems()
{
    // Does not look inside, so an empty folder still counts as one that can be opened.
    return isFolder();
}

juce::String LibraryTree::Item::getUniqueName() const
{
    // JUCE matches saved openness to items by this name, so rebuild() depends on it. The full path
    // keeps folders of the same name apart, such as Bass/Old and Keys/Old.
    return m_file.getFullPathName();
}

void LibraryTree::Item::itemOpennessChanged(bool isNowOpen)
{
    if (!isNowOpen)
    {
        // Dropping the children here is what makes the next opening read the folder afresh.
        clearSubItems();
        return;
    }
    // Children that are already there are kept, so a repeated open does not list the folder twice.
    if (getNumSubItems() > 0 || !isFolder())
        return;
    bool const instruments = m_class == Class::InstrumentsRoot || m_class == Class::InstrumentEntry;
    auto const childClass = instruments ? Class::InstrumentEntry : Class::SamplesMapEntry;
    auto const pattern = instruments ? "*.oinst" : "*.osamp";
    // The samples maps root skips this step, which keeps that tree flat; in the instruments tree
    // subfolders become entries that can be opened in turn.
    if (m_class != Class::SamplesMapsRoot)
        for (auto const& entry : juce::RangedDirectoryIterator(
                 m_file, false, "*", juce::File::findDirectories | juce::File::ignoreHiddenFiles * 0))
            addSubItem(new Item(m_owner, childClass, entry.getFile()));
    for (auto const& entry : juce::RangedDirectoryIterator(m_file, false, pattern, juce::File::findFiles))
        addSubItem(new Item(m_owner, childClass, entry.getFile()));
    if (getNumSubItems() > 1)
    {
        // sortSubItems() wants an object with a compareElements() member; this one just forwards
        // to the static function of Item.
        struct Comparator
        {
            static int compareElements(juce::TreeViewItem* a, juce::TreeViewItem* b)
            {
                return Item::compareElements(a, b);
            }
        } comparator;
        sortSubItems(comparator);
    }
}

int LibraryTree::Item::compareElements(juce::TreeViewItem* a, juce::TreeViewItem* b)
{
    auto* first = dynamic_cast<Item*>(a);
    auto* second = dynamic_cast<Item*>(b);
    // Items of another type compare as equal to everything.
    if (first == nullptr || second == nullptr)
        return 0;
    // The kind outranks the name, so a folder Zed comes before a.oinst. Among equals the natural
    // order puts Kick 2.oinst before Kick 10.oinst.
    bool const firstFolder = first->isFolder();
    bool const secondFolder = second->isFolder();
    if (firstFolder != secondFolder)
        return firstFolder ? -1 : 1;
    return first->m_file.getFileName().compareNatural(second->m_file.getFileName(), false);
}

void LibraryTree::Item::paintItem(juce::Graphics& g, int width, int height)
{
    auto textColour = juce::Colours::white;
    if (isSelected())
    {
        g.setColour(kormi::ui::Constants::Color::SELECTION_MENU);
        g.fillRect(1, 1, width - 2, height - 2);
        textColour = editorSkin().foreground_background;
    }
    // s is the width of the icon column and also where the text starts. With s = 32 and a height
    // of 24 the icon gets a box of 28 by 20.
    int const s = kormi::ui::zsf::scaled(ICON_SIZE);
    juce::Rectangle<float> const box((float) library_tree::kIconInset, (float) library_tree::kIconInset,
                                     (float) (s - 2 * library_tree::kIconInset),
                                     (float) (height - 2 * library_tree::kIconInset));
    if (isFolder())
    {
        // Without a valid picture the space stays blank and the name keeps its place. The flags
        // allow shrinking only, so a small picture is not blown up.
        if (m_owner->m_folderImage.isValid())
            g.drawImage(m_owner->m_folderImage, box,
                        juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize);
    }
    else
    {
        // A root gets here only when its folder does not exist, and is then drawn without an icon.
        auto* icon = m_class == Class::InstrumentEntry   ? m_owner->m_instrumentIcon.get()
                     : m_class == Class::SamplesMapEntry ? m_owner->m_samplesMapIcon.get()
                                                         : nullptr;
        if (icon != nullptr)
            icon->drawWithin(g, box, juce::RectanglePlacement::centred, 1.0f);
    }
    g.setColour(textColour);
    g.setFont(library_tree::kTextHeight * (float) height);
    g.drawFittedText(FileUtils::displayName(m_file.getFileNameWithoutExtension(), 3), s, 0, width - s, height,
                     juce::Justification::centredLeft, 1);
}

void LibraryTree::Item::itemClicked(juce::MouseEvent const& e)
{
    // The right button only opens the menu and is not reported to itemClicked, so it does not
    // count as picking the file.
    if (!e.mods.isRightButtonDown())
    {
        if (m_owner->itemClicked)
            m_owner->itemClicked(m_file);
        return;
    }
    auto menu = m_owner->menuFor(*this);
    // A menu that holds nothing but separators is not shown.
    bool any = false;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        any = any || !it.getItem().isSeparator;
    if (any)
        menu.showMenuAsync(
            juce::PopupMenu::Options().withStandardItemHeight(kormi::ui::zsf::halfScaled(MENU_ITEM_HEIGHT)));
}

void LibraryTree::Item::itemDoubleClicked(juce::MouseEvent const&)
{
    // The disk is asked at the time of the click, so folders and files deleted since the column
    // was read are ignored.
    if (m_file.getFullPathName().isEmpty() || !m_file.existsAsFile())
        return;
    if (m_owner->itemDoubleClicked)
        m_owner->itemDoubleClicked(m_file);
}
} // namespace ombrix::ui::dev
