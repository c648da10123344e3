#pragma once

#include "ombrix/PluginProcessor.h"

#include "kormi/platform/FileSystemWatcher.h"
#include "kormi/ui/MillerColumns.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace ombrix::ui::dev
{
/*  The column browser of one library folder: the instruments folder "Library"
    (".oinst" files in folders of any depth) or the samples-maps folder "SampleMaps"
    (".osamp" files, one flat level). Items read their folder when a column opens
    them and forget it when it closes them; folders sort first, names naturally.

    The tree does no library work itself: its context menus call the callbacks the
    panel holding it installs (a callback left empty hides its entries). It follows
    changes in its folder through a watcher and keeps the open folders across
    rebuilds. The search hands it a root of its own (rebuild(Item*)).

    Menu actions run after the menu has closed and act on the file and the tree as
    they were when the menu was made, never on the item (a rebuild may have deleted
    it); they do nothing once the tree is gone. Message thread only.
*/
class LibraryTree : public kormi::ui::MillerColumns,
                    public PluginProcessor::Listener,
                    public FileSystemWatcher::Listener
{
public:
    enum class Class : std::int32_t
    {
        InstrumentEntry = 1,
        InstrumentsRoot = 2,
        SamplesMapEntry = 3,
        SamplesMapsRoot = 4,
    };

    class Item;

    LibraryTree(PluginProcessor& processor, Class cls);
    ~LibraryTree() override;

    /** A new root for the tree's folder, shown with the open folders kept. */
    void rebuild();
    /** Shows root (the tree takes it), with the open folders kept. */
    void rebuild(Item* root);

    /*  The full paths from root down to file's folder (to file itself when it is a
        folder), root first. A file outside root ends the walk at the top of the file
        system and gives root alone, so the columns stay at the root. */
    static std::vector<juce::String> getFileHierarchy(juce::File const& root, juce::File const& file);

    /** The library folder a tree of cls browses ("Library" or "SampleMaps" in the
        working folder); an empty file without a library. */
    static juce::File folderOf(Class cls);

    /** The context menu of item as a right click shows it. */
    juce::PopupMenu menuFor(Item const& item);

    void onInstrumentChanged(std::shared_ptr<Instrument>) override { repaint(); }
    void folderChanged(juce::File) override { rebuild(); }

    Class treeClass() const noexcept { return m_class; }
    Item* root() const noexcept { return m_root.get(); }

    /** Shows a file in the desktop's file manager; replaceable (tests). */
    static std::function<void(juce::File const&)>& revealFunction();
    /** The watcher's settings for trees made from now on (tests shorten its latency). */
    static FileSystemWatcher::Options& watcherOptions();

    static constexpr int ROW_HEIGHT = 24;
    static constexpr int COLUMNS = 3;
    static constexpr int ICON_SIZE = 32;
    static constexpr int MENU_ITEM_HEIGHT = 22;
    static constexpr int INSTRUMENT_ICON = 7;
    static constexpr int SAMPLES_MAP_ICON = 72;
    static constexpr juce::uint32 INSTRUMENT_COLOUR = 0xFF99E6CD;
    static constexpr juce::uint32 SAMPLES_MAP_COLOUR = 0xFF796082;

    std::function<void(juce::File const& folder)> createDirectory;
    std::function<void(juce::File const& folder, bool drums)> createInstrument;
    std::function<void(juce::File const&)> itemClicked;
    std::function<void(juce::File const&)> itemDoubleClicked;
    std::function<void(juce::Array<juce::File> const& files, juce::File& folder)> importFiles;
    std::function<void(juce::File const&, bool encrypted)> exportItem;
    std::function<void(juce::File const& folder)> importNative;
    std::function<void(juce::File const&, int format, bool instruments)> convertAudio;

    PluginProcessor& m_processor;
    juce::Image m_folderImage;
    std::unique_ptr<juce::Drawable> m_instrumentIcon;
    std::unique_ptr<juce::Drawable> m_samplesMapIcon;

private:
    Class m_class;
    FileSystemWatcher m_watcher;
    std::unique_ptr<Item> m_root;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LibraryTree)
};

/*  A folder or a file of the library. */
class LibraryTree::Item : public juce::TreeViewItem
{
public:
    Item(LibraryTree* owner, Class cls, juce::File const& file);

    bool mightContainSubItems() override;
    juce::String getUniqueName() const override;
    void itemOpennessChanged(bool isNowOpen) override;
    void paintItem(juce::Graphics& g, int width, int height) override;
    void itemClicked(juce::MouseEvent const& e) override;
    void itemDoubleClicked(juce::MouseEvent const& e) override;

    /** Folders first, then names with extension, naturally and ignoring case. */
    static int compareElements(juce::TreeViewItem* a, juce::TreeViewItem* b);

    /** Whether the item names an existing folder. */
    bool isFolder() const;

    LibraryTree* m_owner;
    Class m_class;
    juce::File m_file;
};
} // namespace ombrix::ui::dev
