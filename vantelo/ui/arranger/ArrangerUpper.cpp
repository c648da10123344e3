/*
 * Builds the arranger page's upper area as three stretchable columns and works out which file
 * browser controller navigation acts on. The side panes start with mostly empty hosts; takeViews
 * later attaches the shared browsers and the lyrics viewer, and the pane destructors detach them
 * again because they are borrowed. Tab selections in either side pane reach SoleViewFocus, which
 * picks the focused pane, recolours the frames and hides or shows the right strip.
 * getActiveFileTreeComponentToSelect reads that focus to find the browser.
 */
#include "vantelo/ui/arranger/ArrangerUpper.h"

#include "kormi/ui/uidef.h"
#include "vantelo/ui/viewers/LyricsViewer.h"
#include "vantelo/ui/main/MainComponent.h"
#include "vantelo/ui/arranger/ArrangerConsoleComponent.h"
#include "vantelo/ui/browsers/AudioTreeComponent.h"
#include "vantelo/ui/browsers/BankTreeComponent.h"
#include "vantelo/ui/browsers/FileTreeComponentBase.h"
#include "vantelo/ui/browsers/LyricsTreeComponent.h"
#include "vantelo/ui/browsers/PadTreeComponent.h"
#include "vantelo/ui/browsers/PatternTreeComponent.h"
#include "vantelo/ui/browsers/PresetTreeComponent.h"
#include "vantelo/ui/browsers/SongTreeComponent.h"
#include "vantelo/ui/browsers/StyleTreeComponent.h"

#include <spdlog/spdlog.h>

namespace vantelo::ui
{
namespace
{
namespace arranger_upper
{
struct ColumnRule
{
    double minimum;
    double maximum;
    double preferred;
};
constexpr ColumnRule LEFT_COLUMN { -0.2, -0.8, -0.32 };
constexpr ColumnRule CONSOLE_COLUMN { -0.2, -0.8, -0.33 };
constexpr ColumnRule RIGHT_COLUMN { -0.2, -0.8, -0.35 };

constexpr int STRIP_AT_BOTTOM = 16;
constexpr int LEFT_ROW_HEIGHT = 32;
constexpr int RIGHT_ROW_HEIGHT = 28;
constexpr float CAPTION_FONT = 13.0f;
constexpr float PANE_MARGIN = 5.0f;
constexpr int INSTRUMENT_PAGE_BUTTONS = 4;

/** The browser of a left tab when it is built, else the main window's explorer of its kind. */
juce::Component* leftView(int index)
{
    using P = MainViews::Panel;
    // Both tables follow the order of LEFT_CAPTIONS, and index is not checked, so it must stay
    // within 0 to 7. The explicit nullptr at 6 (PATTERNS) keeps PADS at 7. Instances are looked up
    // on each call, so a browser built later is found by the next takeViews.
    juce::Component* browsers[ArrangerComponent::Upper::LEFT_TABS] = { StyleTreeComponent::instance(),
                                                                       BankTreeComponent::instance(),
                                                                       PresetTreeComponent::instance(),
                                                                       SongTreeComponent::instance(),
                                                                       AudioTreeComponent::instance(),
                                                                       LyricsTreeComponent::instance(),
                                                                       nullptr,
                                                                       PadTreeComponent::instance() };
    constexpr P explorers[ArrangerComponent::Upper::LEFT_TABS] = { P::stylesExplorer,  P::banksExplorer,
                                                                   P::presetsExplorer, P::songsExplorer,
                                                                   P::audioExplorer,   P::lyricsExplorer,
                                                                   P::patternsPanel,   P::padsExplorer };
    if (auto* browser = browsers[index])
        return browser;
    return MainComponent::panel(explorers[index]);
}

void configure(kormi::ui::TabsComponent& tabs, int rowHeight)
{
    tabs.m_position = STRIP_AT_BOTTOM;
    tabs.m_headerColour = juce::Colours::transparentWhite;
    tabs.m_outlineColour = juce::Colours::transparentWhite;
    tabs.m_tabWidth = 100;
    tabs.m_tabHeight = rowHeight;
    tabs.m_fontHeight = CAPTION_FONT;
}

juce::Colour outline(bool focused)
{
    return focused ? kormi::ui::Constants::Color::STD_OUTLINE
                   : juce::Colour(ArrangerComponent::SoleViewFocus::UNFOCUSED);
}
} // namespace arranger_upper
} // namespace

//==============================================================================
ArrangerComponent::Upper::Upper(MixerMaker const& makeMixer)
{
    using namespace arranger_upper;
    m_pLeft = std::make_unique<Left>();
    m_pConsole = std::make_unique<Console>();
    m_pRight = std::make_unique<Right>(makeMixer);
    // Without a settings manager the container gets no property set to keep the column sizes in.
    auto* manager = Highlander<Settings::Manager>::instance();
    m_pColumns = std::make_unique<kormi::ui::StretchableContainer>(
        manager != nullptr ? &manager->getProperties() : nullptr, COLUMNS_KEY, true);
    m_pColumns->push(this, m_pLeft.get(), LEFT_COLUMN.minimum, LEFT_COLUMN.maximum, LEFT_COLUMN.preferred);
    m_pColumns->push(this, m_pConsole.get(), CONSOLE_COLUMN.minimum, CONSOLE_COLUMN.maximum, CONSOLE_COLUMN.preferred);
    m_pColumns->push(this, m_pRight.get(), RIGHT_COLUMN.minimum, RIGHT_COLUMN.maximum, RIGHT_COLUMN.preferred);
}

ArrangerComponent::Upper::~Upper()
{
    // The container goes first because it was given raw pointers to the three panes. The explicit
    // resets keep that order even if the member declarations are rearranged.
    m_pColumns.reset();
    m_pRight.reset();
    m_pConsole.reset();
    m_pLeft.reset();
}

void ArrangerComponent::Upper::resized()
{
    m_pColumns->resize(getLocalBounds());
}

ArrangerMixer& ArrangerComponent::Upper::melodyMixer()
{
    return m_pRight->melodyMixer();
}
ArrangerMixer& ArrangerComponent::Upper::physicalMixer()
{
    return m_pRight->physicalMixer();
}
kormi::ui::TabsComponent& ArrangerComponent::Upper::rightTabs()
{
    return m_pRight->tabs();
}
kormi::ui::HostComponent& ArrangerComponent::Upper::lyricsHost()
{
    return m_pRight->lyricsHost();
}

void ArrangerComponent::Upper::takeViews()
{
    // A null view leaves the host as it is, and a view already hosted is not attached again, so
    // repeated calls are cheap. A JUCE component has one parent at a time, so a browser shown
    // elsewhere must be claimed back here.
    for (int i = 0; i < LEFT_TABS; ++i)
        if (auto* view = arranger_upper::leftView(i); view != nullptr && m_pLeft->host(i).m_pHosted != view)
            m_pLeft->host(i).attach(view);
    auto& instruments = m_pRight->instruments();
    // Goes through HostInstrumentsComponent::attach rather than its inner host, because that call
    // also picks the layout for the browser's view mode.
    if (auto* browser = MainComponent::panel(MainViews::Panel::instrumentsExplorer);
        browser != nullptr && instruments.host().m_pHosted != browser)
        instruments.attach(browser);
    auto& lyrics = m_pRight->lyricsHost();
    if (auto* viewer = LyricsViewer::instance();
        viewer != nullptr && LyricsViewer::Window::instance() == nullptr && lyrics.m_pHosted != viewer)
        lyrics.attach(viewer);
}

//==============================================================================
ArrangerComponent::Upper::Left::Left()
{
    using namespace arranger_upper;
    configure(m_tabs, LEFT_ROW_HEIGHT);
    for (int i = 0; i < LEFT_TABS; ++i)
    {
        auto* host = new kormi::ui::HostComponent();
        m_hosts[static_cast<size_t>(i)] = host;
        auto* tab = m_tabs.addTab(new kormi::ui::TabsComponent::Tab(LEFT_CAPTIONS[i], host, true));
        tab->m_marginLeft = PANE_MARGIN;
        // Runs once, at construction, on whatever leftView finds then. A null view, or one that is
        // not a file tree, fails the cast and the tab keeps its default colours.
        if (auto* browser = dynamic_cast<FileTreeComponentBase*>(leftView(i)))
        {
            tab->m_topColour = browser->fileFilter().m_colour;
            tab->m_bottomColour = juce::Colours::transparentWhite;
        }
    }
    m_tabs.setSelected(m_tabs.getTabs().front());
    m_tabs.hideStrip();
    // The title is given by hand because m_pTitlePanel is set only after the first tab was
    // selected. m_tabs is a member, so the frame must not own it.
    m_pFrame = std::make_unique<kormi::ui::Panel>("STYLES", &m_tabs, false);
    m_pFrame->m_marginRight = PANE_MARGIN;
    m_pFrame->m_marginBottom = PANE_MARGIN;
    m_tabs.m_pTitlePanel = m_pFrame.get();
    addAndMakeVisible(*m_pFrame);
}

ArrangerComponent::Upper::Left::~Left()
{
    // The tabs go before the frame that shows them.
    m_tabs.m_pTitlePanel = nullptr;
    // m_tabs is declared after m_pFrame and is therefore destroyed before it; without this call
    // the frame would still point at a dead child.
    m_pFrame->setChild(nullptr, false);
    // The browsers are shared, so they are let go while the hosts still exist; the hosts are
    // deleted later with their tabs.
    for (auto* host : m_hosts)
        host->attach(nullptr);
}

void ArrangerComponent::Upper::Left::resized()
{
    m_pFrame->setBounds(getLocalBounds());
}

//==============================================================================
ArrangerComponent::Upper::Right::Right(MixerMaker const& makeMixer)
{
    using namespace arranger_upper;
    configure(m_tabs, RIGHT_ROW_HEIGHT);
    auto melody = ArrangerComponent::makeMixer(makeMixer);
    auto physical = ArrangerComponent::makeMixer(makeMixer);
    m_pMelodyMixer = melody.get();
    m_pPhysicalMixer = physical.get();
    m_pInstruments = new HostInstrumentsComponent();
    m_pLyrics = new kormi::ui::HostComponent();
    // The tabs must be added in the order of the RightTab enum, whose values are positions in this
    // list: MELODY is 0 and LYRICS is 3.
    m_tabs.addTab(new kormi::ui::TabsComponent::Tab("MELODY", melody.release(), true));
    m_tabs.addTab(new kormi::ui::TabsComponent::Tab("PHYSICAL", physical.release(), true));
    auto* instruments = m_tabs.addTab(new kormi::ui::TabsComponent::Tab("INSTRUMENTS", m_pInstruments, true));
    instruments->m_marginLeft = PANE_MARGIN;
    instruments->m_marginBottom = PANE_MARGIN;
    m_tabs.addTab(new kormi::ui::TabsComponent::Tab("LYRICS", m_pLyrics, true));
    m_tabs.setSelected(m_tabs.getTabs().front());
    if (auto* viewer = LyricsViewer::instance(); viewer != nullptr && LyricsViewer::Window::instance() == nullptr)
        m_pLyrics->attach(viewer);
    m_pFrame = std::make_unique<kormi::ui::Panel>("Melody", &m_tabs, false);
    m_tabs.m_pTitlePanel = m_pFrame.get();
    addAndMakeVisible(*m_pFrame);
}

ArrangerComponent::Upper::Right::~Right()
{
    // As in the left pane, the tabs die before the frame, so the links are cut first. The tabs
    // still own live hosts here, so these can be emptied.
    m_tabs.m_pTitlePanel = nullptr;
    m_pFrame->setChild(nullptr, false);
    m_pInstruments->host().attach(nullptr);
    m_pLyrics->attach(nullptr);
}

void ArrangerComponent::Upper::Right::resized()
{
    m_pFrame->setBounds(getLocalBounds());
}

//==============================================================================
ArrangerComponent::Upper::Right::HostInstrumentsComponent::HostInstrumentsComponent()
{
    m_pages.m_window = 5;
}

// m_host is declared after m_pages and so is destroyed first. Left in the page list, it would be
// deleted a second time; passing false takes it out without deleting it.
ArrangerComponent::Upper::Right::HostInstrumentsComponent::~HostInstrumentsComponent()
{
    // The pages view owns its pages: the host is ours.
    m_pages.m_pages.removeObject(&m_host, false);
    m_host.attach(nullptr);
}

// Settles the layout first and hosts the browser last. VIEW_PAGED wins when both flags are set,
// and with neither flag the current layout stays. Null counts as tree view, so a first
// attach(nullptr) goes from NONE to PAGED with an empty host.
void ArrangerComponent::Upper::Right::HostInstrumentsComponent::attach(juce::Component* browser)
{
    auto const* tree = dynamic_cast<FileTreeComponentBase*>(browser);
    auto const mode = tree != nullptr ? tree->m_viewFlags : FileTreeComponentBase::VIEW_TREE;
    if ((mode & FileTreeComponentBase::VIEW_PAGED) != 0 && m_layout != DIRECT)
    {
        // The host must leave the list before clear() deletes the pages that remain in it. On the
        // first call, from NONE, it is not in the list and the removal does nothing.
        m_pages.m_pages.removeObject(&m_host, false);
        m_pages.removeChildComponent(&m_host);
        m_pages.m_pages.clear();
        removeChildComponent(&m_pages);
        addAndMakeVisible(m_host);
        m_layout = DIRECT;
        // Swapping children does not change this component's size, so JUCE would not call
        // resized() and the newly shown child would keep its old bounds.
        resized();
    }
    else if ((mode & FileTreeComponentBase::VIEW_PAGED) == 0 && (mode & FileTreeComponentBase::VIEW_TREE) != 0
             && m_layout != PAGED)
    {
        removeChildComponent(&m_host);
        m_pages.m_navigation = false;
        m_pages.m_hideSingle = false;
        m_pages.m_pAction = this;
        m_pages.m_pages.removeObject(&m_host, false);
        m_pages.m_pages.clear();
        m_pages.addComponent(&m_host);
        m_pages.createPages(0);
        addAndMakeVisible(m_pages);
        m_layout = PAGED;
        resized();
    }
    m_host.attach(browser);
}

void ArrangerComponent::Upper::Right::HostInstrumentsComponent::resized()
{
    if (m_layout == PAGED)
        m_pages.setBounds(getLocalBounds());
    else if (m_layout == DIRECT)
        m_host.setBounds(getLocalBounds());
}

void ArrangerComponent::Upper::Right::HostInstrumentsComponent::actionClick()
{
    if (auto* page = Highlander<ArrangerComponent>::instance())
        if (auto* focus = page->soleViewFocus())
            focus->actionClick();
}

//==============================================================================
ArrangerComponent::SoleViewFocus::SoleViewFocus(Upper::Left& left, Upper::Right& right)
    : m_left(left), m_right(right), m_pFocused(&left)
{
    // Both panes are kept as references and used again in the destructor, so they must outlive
    // this object.
    m_left.tabs().addListener(this);
    m_right.tabs().addListener(this);
}

ArrangerComponent::SoleViewFocus::~SoleViewFocus()
{
    m_left.tabs().removeListener(this);
    m_right.tabs().removeListener(this);
}

// There are three outcomes. Content inside the left pane focuses the left and keeps m_instruments
// as it was. The instrument host holding a file tree focuses the right and sets the flag. Other
// content, or null, focuses the left and clears the flag. Selecting a left tab while the
// instruments show thus leaves the right strip hidden.
void ArrangerComponent::SoleViewFocus::onTabSelected(juce::Component* selected)
{
    juce::Component* pane = &m_left;
    auto instruments = m_instruments;
    auto const inLeft = selected != nullptr && m_left.isParentOf(selected);
    if (!inLeft)
    {
        auto* host = dynamic_cast<Upper::Right::HostInstrumentsComponent*>(selected);
        if (host != nullptr && dynamic_cast<FileTreeComponentBase*>(host->host().m_pHosted.getComponent()) != nullptr)
        {
            pane = &m_right;
            instruments = true;
        }
        else
            instruments = false;
    }
    if (pane != m_pFocused || instruments != m_instruments)
    {
        m_pFocused = pane;
        m_instruments = instruments;
        auto const leftFocused = pane == &m_left;
        m_left.frame().m_title.m_colour = arranger_upper::outline(leftFocused);
        // With the flag false both titles get the normal outline. With it true, left focus greys
        // the right title and right focus greys the left one.
        m_right.frame().m_title.m_colour = arranger_upper::outline(!(leftFocused && instruments));
        m_left.frame().m_title.repaint();
        m_right.frame().m_title.repaint();
    }
    auto& tabs = m_right.tabs();
    // The tab buttons are hidden along with the strip, and resized() is called by hand because the
    // pane's own size has not changed.
    if (tabs.m_stripHidden != instruments)
    {
        tabs.m_stripHidden = instruments;
        for (auto* t : tabs.getTabs())
            t->setVisible(!instruments);
        tabs.resized();
    }
    // The index is frozen while the instrument browser shows, which gives EXIT its target. With
    // LYRICS in front it is 3; selecting the instrument tree skips this block, so 3 is kept.
    if (!instruments)
    {
        auto const& list = tabs.getTabs();
        auto const it = std::find(list.begin(), list.end(), tabs.getSelected());
        m_rememberedRight = it != list.end() ? static_cast<int>(it - list.begin()) : 0;
    }
}

void ArrangerComponent::SoleViewFocus::actionClick()
{
    auto const& tabs = m_right.tabs().getTabs();
    // Selecting the remembered tab comes back through onTabSelected, which clears the instrument
    // flag and shows the strip again. An index outside the list does nothing.
    if (m_rememberedRight >= 0 && m_rememberedRight < static_cast<int>(tabs.size()))
        m_right.tabs().setSelected(tabs[static_cast<size_t>(m_rememberedRight)]);
}

//==============================================================================
FileTreeComponentBase* getActiveFileTreeComponentToSelect(ArrangerComponent::SoleViewFocus* focus)
{
    auto* upper = Highlander<ArrangerComponent::Upper>::instance();
    if (focus == nullptr || upper == nullptr)
        return nullptr;
    FileTreeComponentBase* candidate = nullptr;
    if (focus->focused() != &upper->left())
    {
        // The instrument browser: the one the right pane hosts.
        return dynamic_cast<FileTreeComponentBase*>(upper->right().instruments().host().m_pHosted.getComponent());
    }
    else
    {
        auto* selected = upper->left().tabs().getSelected();
        auto* host = selected != nullptr ? dynamic_cast<kormi::ui::HostComponent*>(selected->m_pContent) : nullptr;
        auto* hosted = host != nullptr ? host->m_pHosted.getComponent() : nullptr;
        if (hosted == nullptr)
            return nullptr;
        candidate = dynamic_cast<FileTreeComponentBase*>(hosted);
        // The patterns panel holds the pattern browser.
        if (auto* patterns = PatternTreeComponent::instance();
            candidate == nullptr && patterns != nullptr && hosted->isParentOf(patterns))
            candidate = patterns;
        if (candidate == nullptr)
            return nullptr;
    }
    // The "List View" of the message is the VIEW_PAGED flag; a left browser whose flags lack it is
    // logged and refused.
    if ((candidate->m_viewFlags & FileTreeComponentBase::VIEW_PAGED) != 0)
        return candidate;
    spdlog::error("Can only select files in List View mode");
    return nullptr;
}
} // namespace vantelo::ui
