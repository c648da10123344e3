#pragma once

#include "kormi/Highlander.h"
#include "kormi/SuffixArray.h"
#include "kormi/ui/FileTreeItem.h"
#include "kormi/ui/SVGButton.h"
#include "vantelo/resources/Resource.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace vantelo::ui
{
class FileTreeComponentBase;

/*  Finds resources of every kind by any part of their names. A thread of its own
    ("Search Resources") indexes the file names of the working directories, of the
    factory programs and of the installed bundles, and the names of the instrument
    plug-ins, into a suffix array; the user types into the box of a small pop-up and
    gets the matches (3 or more characters) as rows that open, right-click and drag like
    the browsers' rows. As the search service it relocates missing resources.

    Threads: the folders, the plug-in list and the bundles are read on the message
    thread by rebuild(), which hands a snapshot to the indexing thread; the thread only
    walks those folders into a new index. The new index replaces the old one on the
    message thread under m_indexLock, which findMissingResource (any thread) also takes.
    The objects belong to the index; m_matches only points at them and is emptied
    before an index is replaced.
*/
class SearchResourcesComponent : public juce::Component,
                                 public Highlander<SearchResourcesComponent>,
                                 public Resource::Search,
                                 public juce::DragAndDropContainer,
                                 public juce::TreeViewItem,
                                 public juce::Thread
{
public:
    class SuffixObject;
    class Item;
    class SearchTextEditor;

    static constexpr int WIDTH = 380;
    static constexpr int HEIGHT = 520;
    static constexpr int MIN_QUERY = 3;
    static constexpr int PLUGIN_RESULT_BASE = 5000;
    static constexpr uint32_t DEFAULT_FILTER = 351;
    static constexpr uint32_t ARRANGER_KINDS = 863;
    static constexpr uint32_t STYLE_EDITOR_KINDS = 517;
    static constexpr uint32_t SONG_EDITOR_KINDS = 8;
    static constexpr char const* INDEXING_PROMPT = "Indexing Resources. Please wait...";

    SearchResourcesComponent();
    ~SearchResourcesComponent() override;

    /** Asks for a new index: snapshots the folders and plug-ins and wakes the thread. */
    void rebuild();
    /** Opens the pop-up over the main window, with the kinds the page in front accepts. */
    void show();
    /** The kinds the page in front accepts (m_available), the pop-up aside. */
    void setAvailable(uint32_t kinds);

    // vantelo::Resource::Search
    bool findMissingResource(Resource::Type type, juce::File& file) override;

    /** True while a pass runs: the box refuses typing. */
    bool isIndexing() const noexcept { return m_indexing; }
    /** The query of the box's text (message thread): m_matches, then the rows. */
    void runQuery();
    /** The kind filter menu (the filter button shows it). */
    std::unique_ptr<juce::PopupMenu> createFilterMenu();
    /** Toggles a kind's bit in m_filter, stores option 132, saves and re-lists. */
    void toggleKind(Resource::Type kind);
    /** The rows again from m_matches. */
    void relist();
    /** Hides (deletes) the pop-up window that shows the component, if any. */
    void hidePopUp();
    /** The caption of a kind in the filter menu, "" for kinds without one. */
    static juce::String caption(int kind);
    /** The browser that shows rows of the kind, or null. */
    static FileTreeComponentBase* browserFor(Resource::Type kind);

    // juce::TreeViewItem: the invisible root of the results.
    juce::String getUniqueName() const override { return "ROOT"; }
    bool mightContainSubItems() override { return true; }
    void paintItem(juce::Graphics&, int, int) override {}
    void itemOpennessChanged(bool isNowOpen) override;

    juce::Image getDragAndDropImage(juce::TreeViewItem& item, bool& fallBackToSnapshot);
    void dragOperationEnded(juce::DragAndDropTarget::SourceDetails const& details) override;
    void dragOperationStarted(juce::DragAndDropTarget::SourceDetails const& details) override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    bool keyPressed(juce::KeyPress const& key) override;

    // juce::Thread
    void run() override;

    std::unique_ptr<kormi::SuffixArray> m_index;
    std::vector<SuffixObject const*> m_matches;
    std::vector<kormi::SuffixArray::IObject const*> m_missingMatches;
    std::unique_ptr<SearchTextEditor> m_searchBox;
    std::unique_ptr<kormi::ui::SVGButton> m_filterButton;
    juce::TreeView m_results;
    juce::String m_pendingQuery;
    uint32_t m_filter = DEFAULT_FILTER;
    uint32_t m_available = 0;

private:
    /** What one pass indexes, read on the message thread. */
    struct Snapshot
    {
        struct Folder
        {
            Resource::Type type;
            juce::File folder;
        };
        struct Plugin
        {
            juce::PluginDescription description;
            int resultId;
        };
        std::vector<Folder> folders; // in indexing order, each kind's plug-ins after its folders
        std::vector<Plugin> plugins; // kind Program
        std::vector<std::pair<Resource::Type, juce::StringArray>> extensions;
        uint64_t generation = 0; // the rebuild() that took it
    };
    static std::unique_ptr<Snapshot> takeSnapshot();
    /** Builds an index from the snapshot; null when the thread was asked to exit. */
    std::unique_ptr<kormi::SuffixArray> index(Snapshot const& snapshot);
    /** Message thread, after a pass: the new index in, the box back to the query. */
    void finishPass();
    void showFilterMenu();

    /** Return and Escape on the focused results, before the tree view takes them. */
    struct ResultKeys : juce::KeyListener
    {
        explicit ResultKeys(SearchResourcesComponent& owner) : m_owner(owner) {}
        bool keyPressed(juce::KeyPress const& key, juce::Component*) override
        {
            return (key == juce::KeyPress(juce::KeyPress::returnKey)
                    || key == juce::KeyPress(juce::KeyPress::escapeKey))
                   && m_owner.keyPressed(key);
        }
        SearchResourcesComponent& m_owner;
    };
    ResultKeys m_resultKeys { *this };
    std::mutex m_indexLock; // m_index (replacement and other threads' reads), m_pFresh, m_pSnapshot
    std::unique_ptr<kormi::SuffixArray> m_pFresh;
    uint64_t m_freshGeneration = 0;
    std::unique_ptr<Snapshot> m_pSnapshot;
    // Message thread: the last rebuild() asked for, and the one m_index was built from.
    uint64_t m_requested = 0;
    uint64_t m_indexGeneration = 0;
    bool m_indexing = false;
    /*  Made on the message thread before the indexing thread starts, which only copies
        it: JUCE makes a component's weak-reference master without a guard, so the
        thread must never be the first to ask for it.
    */
    juce::Component::SafePointer<SearchResourcesComponent> m_self;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SearchResourcesComponent)
};

/** One indexed name: a file of a kind, or (m_resultId not 0) an instrument plug-in. */
class SearchResourcesComponent::SuffixObject : public kormi::SuffixArray::IObject
{
public:
    char const* str() const override { return m_utf8.c_str(); }

    Resource::Type m_type = Resource::Unknown;
    juce::File m_file;
    juce::PluginDescription m_description;
    int m_resultId = 0;
    juce::String m_text; // lower case
    std::string m_utf8;
};

/** A result row, painted, named and dragged as a row of its kind's browser. */
class SearchResourcesComponent::Item : public kormi::ui::FileTreeItem
{
public:
    Item(juce::File const& file, FileTreeComponentBase* browser, int resultId);
    ~Item() override;

    int getItemHeight() const override { return 24; }
    void itemClicked(juce::MouseEvent const& event) override;
    void itemDoubleClicked(juce::MouseEvent const& event) override;

    FileTreeComponentBase* m_pBrowser;
    int m_resultId;
};

/** The search box: its arrows move into the results. */
class SearchResourcesComponent::SearchTextEditor : public juce::TextEditor
{
public:
    explicit SearchTextEditor(SearchResourcesComponent& owner) : m_pOwner(&owner) {}
    bool keyPressed(juce::KeyPress const& key) override;

    SearchResourcesComponent* m_pOwner;
};
} // namespace vantelo::ui
