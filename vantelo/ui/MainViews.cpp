/*
 * Makes the pages and panels that the main window shows, each call returning a new component. One
 * table describes the explorers, and panel, kindOf and nameOf all consult it first, so those three
 * agree on what an explorer is. An explorer shows the working folder of its resource kind through
 * a filter and can hand a style file to the arranger. The song editor page is empty itself; when
 * its tab comes to the front it refills the shared lower area with explorers obtained through
 * MainComponent.
 */
#include "vantelo/ui/MainViews.h"
#include "vantelo/ui/style/StyleEditorComponent.h"

#include "kormi/ui/FileTreeItem.h"
#include "kormi/ui/TreeSoleView.h"
#include "kormi/ui/svg.h"
#include "kormi/ui/uidef.h"
#include "vantelo/arranger/Arranger.h"
#include "vantelo/style/Style.h"
#include "vantelo/ui/MainComponent.h"
#include "vantelo/ui/arranger/ArrangerComponent.h"

namespace vantelo::ui
{
namespace main_views
{
// One row of the explorer table: which panel it serves, which resource kind it lists, and how it
// is named and drawn.
struct ExplorerLook
{
    MainViews::Panel panel;
    Resource::Type kind;
    char const* description;
    // Number passed to SVG::get; if no drawing is found for it, the explorer shows its files
    // without an icon.
    int icon;
    // Alpha, red, green, blue from the highest byte down: 0xff6495ed is opaque with red 0x64,
    // green 0x95 and blue 0xed.
    juce::uint32 colour;
    char const* name;
};

// A panel listed here gets a working explorer from MainViews::panel; one that is not gets an empty
// component. Keep one row per panel, because lookOf stops at the first match.
constexpr ExplorerLook EXPLORERS[] = {
    { MainViews::Panel::stylesExplorer, Resource::Style, "vantelo style files filter", 4, 0xff6495ed, "Styles Explorer" },
    { MainViews::Panel::padsExplorer, Resource::Pad, "vantelo pad files filter", 5, 0xff9b76a7, "Pads Explorer" },
    { MainViews::Panel::instrumentsExplorer, Resource::Program, "vantelo instrument files filter", 7, 0xff99e6cd,
        "Instruments Explorer" },
    { MainViews::Panel::banksExplorer, Resource::Bank, "vantelo bank files filter", 62, 0xffd4c878, "Banks Explorer" },
    { MainViews::Panel::presetsExplorer, Resource::Preset, "vantelo preset files filter", 8, 0xff90ee90, "Presets Explorer" },
    { MainViews::Panel::songsExplorer, Resource::Song, "vantelo song files filter", 6, 0xffee82ee, "Songs Explorer" },
    { MainViews::Panel::audioExplorer, Resource::Audio, "vantelo audio files filter", 9, 0xffcd5c5c, "Audio Explorer" },
    { MainViews::Panel::lyricsExplorer, Resource::Lyrics, "vantelo lyrics files filter", 64, 0xff898cc9, "Lyrics Explorer" },
};

// The result points into the constant table, so it stays valid and is not to be deleted. Null
// means that the panel is not an explorer, and the callers branch on that.
ExplorerLook const* lookOf(MainViews::Panel p)
{
    for (auto const& look : EXPLORERS)
        if (look.panel == p)
            return &look;
    return nullptr;
}

/** An empty place, named for the view it stands in for. */
struct StandIn : juce::Component
{
    explicit StandIn(juce::String const& name) { setName(name); }
};

/** An editor page or a memory-pool page with nothing of its own yet. */
struct StandInUpper : ModuleBaseComponent::Upper
{
    explicit StandInUpper(juce::String const& name) { setName(name); }
};

//==============================================================================
/*  An explorer: its kind's working folder in a paged tree view, folders first, files of
    the kind's extensions with the kind's icon in the kind's colour.
*/
class StandInExplorer : public juce::Component, public MainViews::Explorer
{
public:
    // Decides which files an explorer lists and how they look. The tree items are given a pointer
    // to it, so it has to outlive them.
    class Filter : public kormi::ui::FileTreeItem::Filter
    {
    public:
        explicit Filter(ExplorerLook const& look) : kormi::ui::FileTreeItem::Filter(look.description)
        {
            // Fills the extension list for the kind; isFileSuitable goes by this list alone.
            Resource::supportedFileExtensions(look.kind, m_extensions);
            // The icon stays null when there is no drawing or it cannot be parsed. Only the black
            // parts of the drawing take the kind's colour; parts in other colours keep theirs.
            if (auto const* svg = kormi::ui::SVG::get(look.icon))
                if ((m_icon = juce::Drawable::createFromSVG(*svg)) != nullptr)
                    m_icon->replaceColour(juce::Colours::black, juce::Colour(look.colour));
        }
        // An entry ".*" admits every file. Otherwise one matching extension is enough, and an
        // empty list admits none.
        bool isFileSuitable(juce::File const& file) const override
        {
            if (m_extensions.contains(".*"))
                return true;
            for (auto const& extension : m_extensions)
                if (file.hasFileExtension(extension))
                    return true;
            return false;
        }
        // Folders are shown whatever they contain, so that files deeper down can be reached.
        bool isDirectorySuitable(juce::File const&) const override { return true; }
        // The filter keeps ownership of the drawing; null means no icon.
        juce::Drawable const* icon(juce::File const&) const override { return m_icon.get(); }
        juce::var getDragSourceDescription(juce::File const&) const override { return {}; }
        juce::String getDisplayName(kormi::ui::FileTreeItem const* item, bool forTile) const override
        {
            // A file "Waltz 1.abc" reads "Waltz 1" on a tile and "Waltz 1.abc" elsewhere.
            return forTile ? item->m_file.getFileNameWithoutExtension() : item->m_file.getFileName();
        }

        juce::StringArray m_extensions;
        std::unique_ptr<juce::Drawable> m_icon;
    };

    // The filter is complete before the root item receives its address, because members are built
    // in the order of their declaration.
    explicit StandInExplorer(ExplorerLook const& look) : m_filter(look), m_kind(look.kind)
    {
        setName(look.name);
        m_root = std::make_unique<kormi::ui::FileTreeItem>(juce::DirectoryEntry(), &m_filter, nullptr);
        // The root starts from an empty directory entry, so its folder and its folder flag are set
        // by hand, before the view gets to see it.
        m_root->m_file = Resource::workingDirectory(look.kind);
        m_root->m_flags = kormi::ui::TreeSoleView::Item::FOLDER;
        m_view.setRootItem(m_root.get());
        addAndMakeVisible(m_view);
    }
    // Detaches the root while both objects still exist, so the view is not left with a pointer to
    // an item being destroyed.
    ~StandInExplorer() override { m_view.setRootItem(nullptr); }

    void resized() override { m_view.setBounds(getLocalBounds()); }

    /** A style goes to the arranger, as when it is activated; other kinds wait for their explorers. */
    void setFile(juce::File const& file, bool preload) override
    {
        // Remembered for every kind and for a preload too, even when nothing further happens with
        // the file.
        m_lastFile = file;
        if (preload || m_kind != Resource::Style)
            return;
        auto* arranger = Highlander<Arranger>::instance();
        if (arranger == nullptr)
            return;
        // Read into a new object, so a file that cannot be read leaves the arranger's current
        // style in place.
        auto style = std::make_shared<Style>();
        if (style->read(file, nullptr))
            arranger->setStyle(std::move(style));
    }

    Filter m_filter;
    Resource::Type m_kind;
    juce::File m_lastFile; // the file last given to setFile
    std::unique_ptr<kormi::ui::FileTreeItem> m_root;
    kormi::ui::TreeSoleView m_view; // goes first: it points at the root
};

//==============================================================================
/*  An editor page's place: empty above; while its tab is in front it fills the shared
    lower area with the explorers its editor works with.
*/
class StandInEditor : public ModuleBaseComponent::Upper
{
public:
    // One explorer to place in the lower area: its caption, its panel, and whether it goes to the
    // second of the two lower panels or to the first.
    struct Push
    {
        char const* caption;
        MainViews::Panel panel;
        bool second;
    };

    StandInEditor(juce::String const& name, std::vector<Push> pushes) : m_pushes(std::move(pushes)) { setName(name); }

    // Receives the component whose tab is now in front. Any other than this page only clears
    // m_active; the lower area is left for the page in front to fill.
    void onTabSelected(juce::Component* selected) override
    {
        m_active = selected == this;
        if (!m_active)
            return;
        // The lower area may not exist, and then nothing is shown. The callback keeps a pointer to
        // this page, whose list of pushes it reads.
        if (auto* lower = ModuleBaseComponent::Lower::instance())
            lower->reset(this,
                [this](ModuleBaseComponent::Lower::Panel* first, ModuleBaseComponent::Lower::Panel* second)
                {
                    // Views are added in the order of the list, and a panel for which there is no
                    // view is left out.
                    for (auto const& push : m_pushes)
                        if (auto* view = MainComponent::panel(push.panel))
                            (push.second ? second : first)->push(push.caption, view);
                });
    }

private:
    std::vector<Push> m_pushes;
};
} // namespace main_views

//==============================================================================
juce::Component* MainViews::arrangerPage() { return new ArrangerComponent(); }

ModuleBaseComponent::Upper* MainViews::styleEditorPage() { return new StyleEditorComponent(); }

// Both explorers go to the first lower panel, songs before lyrics; the second receives nothing
// from this page.
ModuleBaseComponent::Upper* MainViews::songEditorPage()
{
    return new main_views::StandInEditor("Song Editor",
        { { "SONGS", Panel::songsExplorer, false }, { "LYRICS", Panel::lyricsExplorer, false } });
}

// Both variants are the same empty page and differ only in their name.
juce::Component* MainViews::memoryPoolPage(bool exclusive)
{
    return new main_views::StandInUpper(exclusive ? "Exclusive" : "Shared");
}

// Explorers come first, from the table. Panel::count marks the end of the enum and is no panel, so
// it gives null; the rest become empty components with the name from nameOf, for example
// "Patterns".
juce::Component* MainViews::panel(Panel which)
{
    if (auto const* look = main_views::lookOf(which))
        return new main_views::StandInExplorer(*look);
    if (which == Panel::count)
        return nullptr;
    return new main_views::StandIn(nameOf(which));
}

// Patterns have a resource kind but no row in the table, so they are answered separately. A panel
// without a kind gives Resource::Unknown.
Resource::Type MainViews::kindOf(Panel explorer)
{
    if (explorer == Panel::patternsPanel)
        return Resource::Pattern;
    auto const* look = main_views::lookOf(explorer);
    return look != nullptr ? look->kind : Resource::Unknown;
}

// Explorer names come from the table and the other panels are named here; a value without a name,
// such as Panel::count, gives an empty string.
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
