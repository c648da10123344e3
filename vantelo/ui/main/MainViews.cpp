/*
 * Builds the main tabs' pages and panels on request, and tells which resource kind and name belong
 * to a panel. panel() turns an enumerator into a newly allocated component: explorers go through
 * makeExplorer(), which wraps a browser so that it can also be reached as an Explorer, and the
 * other views are built directly and named with nameOf(). kindOf() and nameOf() share the
 * EXPLORERS table and handle other panels by hand. memoryPool() finds the pool for a memory-pool
 * page. Nothing built here is remembered, so a second call makes a second object.
 */
#include "vantelo/ui/main/MainViews.h"

#include "vantelo/ui/song/SongEditorComponent.h"
#include "vantelo/ui/style/StyleEditorComponent.h"

#include "kormi/ui/uidef.h"
#include "vantelo/engine/Lib.h"
#include "vantelo/plugins/MemoryPoolExclusive.h"
#include "vantelo/ui/main/MainComponent.h"
#include "vantelo/ui/main/MidiEventsWatcher.h"
#include "vantelo/ui/arranger/PatternsComponent.h"
#include "vantelo/ui/main/PerformanceComponent.h"
#include "vantelo/ui/search/SearchResourcesComponent.h"
#include "vantelo/ui/arranger/ArrangerComponent.h"
#include "vantelo/ui/browsers/AudioTreeComponent.h"
#include "vantelo/ui/browsers/BankTreeComponent.h"
#include "vantelo/ui/browsers/InstrumentTreeComponent.h"
#include "vantelo/ui/browsers/LyricsTreeComponent.h"
#include "vantelo/ui/browsers/PadTreeComponent.h"
#include "vantelo/ui/browsers/PresetTreeComponent.h"
#include "vantelo/ui/browsers/SongTreeComponent.h"
#include "vantelo/ui/browsers/StyleTreeComponent.h"
#include "vantelo/ui/mixer/MemoryPoolComponent.h"

namespace vantelo::ui
{
namespace
{
namespace main_views
{
// One row of the explorer table. name points at a string literal, so a row owns nothing and can be
// copied freely.
struct ExplorerLook
{
    MainViews::Panel panel;
    Resource::Type kind;
    char const* name;
};

// Read by kindOf() and nameOf() through lookOf(). panel() does not use it, so a new explorer needs
// a row here and a case there. Rows are matched by panel, so their order has no meaning.
constexpr ExplorerLook EXPLORERS[] = {
    { MainViews::Panel::stylesExplorer, Resource::Style, "Styles Explorer" },
    { MainViews::Panel::padsExplorer, Resource::Pad, "Pads Explorer" },
    { MainViews::Panel::instrumentsExplorer, Resource::Program, "Instruments Explorer" },
    { MainViews::Panel::banksExplorer, Resource::Bank, "Banks Explorer" },
    { MainViews::Panel::presetsExplorer, Resource::Preset, "Presets Explorer" },
    { MainViews::Panel::songsExplorer, Resource::Song, "Songs Explorer" },
    { MainViews::Panel::audioExplorer, Resource::Audio, "Audio Explorer" },
    { MainViews::Panel::lyricsExplorer, Resource::Lyrics, "Lyrics Explorer" },
};

// Returns the first matching row, or null for a panel that is not an explorer. The pointer leads
// into the constant table and stays valid for the whole run.
ExplorerLook const* lookOf(MainViews::Panel p)
{
    for (auto const& look : EXPLORERS)
        if (look.panel == p)
            return &look;
    return nullptr;
}

//==============================================================================
/*  A resource browser as the main component keeps it: built, registered as the single
    instance of its class and initialised against its filter, reachable by the commands.
*/
template <class Browser>
class MadeExplorer final : public Browser, public MainViews::Explorer
{
public:
    // Runs once Browser's own constructor has finished, so callers receive a browser that is
    // already initialised.
    MadeExplorer() { Browser::initialise(); }
    // The forward is needed because Browser and Explorer are unrelated bases: a setFile()
    // inherited from one does not implement the pure virtual of the other.
    void setFile(juce::File const& file, bool preload) override { Browser::setFile(file, preload); }
};

// The result is typed as a plain component; a caller that wants to open files reaches the other
// base with a dynamic_cast to MainViews::Explorer.
template <class Browser>
juce::Component* makeExplorer()
{
    return new MadeExplorer<Browser>();
}
} // namespace main_views
} // namespace

//==============================================================================
juce::Component* MainViews::arrangerPage()
{
    return new ArrangerComponent();
}

ModuleBaseComponent::Upper* MainViews::styleEditorPage()
{
    return new StyleEditorComponent();
}

ModuleBaseComponent::Upper* MainViews::songEditorPage()
{
    return new SongEditorComponent();
}

std::shared_ptr<MemoryPool::Base> MainViews::memoryPool(bool exclusive)
{
    // With an engine its own pointer is returned as it is, even when null; the single instances
    // below are then not tried.
    if (auto* engines = Highlander<lib>::instance())
    {
        if (exclusive)
            return engines->m_spExclusivePool;
        return engines->m_spSharedPool;
    }
    // Without the engine singleton (the views' tests): the single instance, not owned.
    MemoryPool::Base* pool = exclusive ? static_cast<MemoryPool::Base*>(Highlander<MemoryPool::Exclusive>::instance())
                                       : Highlander<MemoryPool::Shared>::instance();
    // The aliasing constructor with an empty owner gives a pointer that counts no references and
    // never deletes, so the pool must outlive whoever holds the result.
    return pool != nullptr ? std::shared_ptr<MemoryPool::Base>(std::shared_ptr<MemoryPool::Base>(), pool) : nullptr;
}

juce::Component* MainViews::memoryPoolPage(bool exclusive)
{
    // The page is given whatever memoryPool() finds, which may be null.
    auto* page = new MemoryPoolComponent(memoryPool(exclusive));
    page->setName(exclusive ? "Exclusive" : "Shared");
    return page;
}

// The switch has no default, so a compiler that checks enumerators can point out a panel added
// without a case.
juce::Component* MainViews::panel(Panel which)
{
    using namespace main_views;
    switch (which)
    {
        case Panel::stylesExplorer: return makeExplorer<StyleTreeComponent>();
        case Panel::padsExplorer: return makeExplorer<PadTreeComponent>();
        case Panel::instrumentsExplorer: return makeExplorer<InstrumentTreeComponent>();
        case Panel::banksExplorer: return makeExplorer<BankTreeComponent>();
        case Panel::presetsExplorer: return makeExplorer<PresetTreeComponent>();
        case Panel::songsExplorer: return makeExplorer<SongTreeComponent>();
        case Panel::audioExplorer: return makeExplorer<AudioTreeComponent>();
        case Panel::lyricsExplorer: return makeExplorer<LyricsTreeComponent>();
        case Panel::searchWindow:
        {
            auto* search = new SearchResourcesComponent();
            // Taking the name from nameOf() keeps the component's name equal to what callers get
            // when they ask for that panel's name.
            search->setName(nameOf(which));
            return search;
        }
        case Panel::performanceView:
        {
            auto* view = new PerformanceComponent();
            view->setName(nameOf(which));
            return view;
        }
        case Panel::eventsWatcher:
        {
            auto* watcher = new MidiEventsWatcher();
            watcher->setName(nameOf(which));
            return watcher;
        }
        case Panel::patternsPanel:
        {
            auto* patterns = new PatternsComponent();
            patterns->setName(nameOf(which));
            return patterns;
        }
        case Panel::count: break;
    }
    return nullptr;
}

// The patterns panel is no explorer and has no row in the table, so it is answered first. Panels
// without a resource kind, such as performanceView, give Resource::Unknown.
Resource::Type MainViews::kindOf(Panel explorer)
{
    if (explorer == Panel::patternsPanel)
        return Resource::Pattern;
    auto const* look = main_views::lookOf(explorer);
    return look != nullptr ? look->kind : Resource::Unknown;
}

// Covers the explorers from the table and the four other panels by hand; Panel::count gives an
// empty string.
juce::String MainViews::nameOf(Panel which)
{
    if (auto const* look = main_views::lookOf(which))
        return look->name;
    if (which == Panel::patternsPanel)
        return "Patterns";
    if (which == Panel::performanceView)
        return "Performance";
    if (which == Panel::eventsWatcher)
        return "Midi Events";
    if (which == Panel::searchWindow)
        return "Search Resources";
    return {};
}
} // namespace vantelo::ui
