/*
 * Everything hangs on m_pSelected: a click, a hidden tab or a caller ends up in setSelected(Tab*),
 * which lets the listeners object, swaps the visible content and toolbar, and then calls
 * resized(), which places only the selected tab's content and toolbar. computeGrid() turns the tab
 * count and an area into rows, columns and strip height, and both resized() and paint() use it, so
 * that the painted strip and the buttons follow the same arithmetic. Tabs, contents and toolbars
 * are all direct children of the component. Tabs draw themselves but read the font, position and
 * selection from their owner.
 */
#include "kormi/ui/TabsComponent.h"

#include "kormi/ui/HostComponent.h"

#include <algorithm>

namespace kormi::ui
{
namespace
{
namespace tabs_layout
{
constexpr int TOOLBAR_RIGHT_GAP = 7;
constexpr int INDICATOR_HEIGHT = 3;
constexpr int CAPTION_GAP = 9;

// Null content gives null, since both casts then fail. The Tab constructor calls this once, so a
// component put into the host later does not change the tab's toolbar.
Toolbar* toolbarOf(juce::Component* content)
{
    if (auto* factory = dynamic_cast<Toolbar::Factory*>(content))
        return factory->getToolbar();
    if (auto* host = dynamic_cast<HostComponent*>(content))
        if (auto* factory = dynamic_cast<Toolbar::Factory*>(host->m_pHosted.getComponent()))
            return factory->getToolbar();
    return nullptr;
}

// Transparent white stands for "draw nothing" in the header and outline colours. The whole value
// is compared, alpha and channels, so transparent black does not count as unset.
bool isTransparentWhite(juce::Colour c)
{
    return c == juce::Colours::transparentWhite;
}
} // namespace tabs_layout
} // namespace

//==============================================================================
TabsComponent::Tab::Tab(juce::String const& caption, juce::Component* content, bool owned)
    : juce::Button(caption), m_pContent(content), m_owned(owned)
{
    m_pToolbar = tabs_layout::toolbarOf(content);
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

TabsComponent::Tab::~Tab()
{
    // The toolbar is not deleted here: the tab only borrows the pointer it got from the factory.
    if (m_owned)
        delete m_pContent;
}

void TabsComponent::Tab::paintButton(juce::Graphics& g, bool, bool)
{
    using namespace tabs_layout;
    int const w = getWidth();
    int const h = getHeight();
    g.setFont(m_pOwner != nullptr ? m_pOwner->m_fontHeight : 14.0f);
    // addTab() sets both colours to the header colour, so the gradient appears only once somebody
    // makes them differ. It runs over the upper half; below that the bottom colour continues.
    if (m_topColour != m_bottomColour)
        g.setGradientFill(
            juce::ColourGradient(m_topColour, 0.0f, 0.0f, m_bottomColour, 0.0f, static_cast<float>(h / 2), false));
    else
        g.setColour(m_topColour);
    g.fillAll();

    // A tab that has not been added yet has no owner and paints as an unselected tab of a top
    // strip.
    bool const selected = m_pOwner != nullptr && m_pOwner->getSelected() == this;
    bool const top = m_pOwner == nullptr || m_pOwner->m_position == juce::Justification::top;
    auto const ink = selected ? juce::Colours::white : Constants::Color::TAB_LABEL_DISABLED;
    if (top)
    {
        g.setColour(ink);
        // The caption sits on the lower edge of what remains above the gap. With a height of 36 it
        // ends at y 27 and the indicator fills 33 to 36, so the two do not touch. The scale of 1.0
        // keeps long captions from being squeezed.
        g.drawFittedText(getButtonText(), 0, 0, w, std::max(h - CAPTION_GAP, 0),
                         juce::Justification(juce::Justification::horizontallyCentred | juce::Justification::bottom), 1,
                         1.0f);
        if (selected)
        {
            g.setColour(Constants::Color::TAB_INDICATOR);
            g.fillRect(0, h - INDICATOR_HEIGHT, w, INDICATOR_HEIGHT);
        }
    }
    else
    {
        if (selected)
        {
            g.setColour(Constants::Color::TAB_INDICATOR);
            g.fillRect(0, 0, w, INDICATOR_HEIGHT);
        }
        // Mirror image of the top strip: indicator on the upper edge, caption below the gap. The
        // minimum keeps the text height from going negative on a very low tab.
        int const m = std::min(h, CAPTION_GAP);
        g.setColour(ink);
        g.drawFittedText(getButtonText(), 0, m, w, h - m,
                         juce::Justification(juce::Justification::horizontallyCentred | juce::Justification::top), 1,
                         1.0f);
    }
}

//==============================================================================
TabsComponent::TabsComponent(juce::Colour headerColour) : m_headerColour(headerColour) {}

TabsComponent::~TabsComponent()
{
    // Contents may be listeners themselves and can be deleted with their tabs below, so the list
    // is emptied before any of its pointers can go stale.
    m_listeners.clear();
    for (auto it = m_tabs.rbegin(); it != m_tabs.rend(); ++it)
        delete *it;
}

TabsComponent::Tab* TabsComponent::addTab(Tab* t)
{
    t->m_pOwner = this;
    // Overwrites any colours the caller gave the tab beforehand; set them after adding.
    t->m_topColour = t->m_bottomColour = m_headerColour;
    t->addListener(this);
    m_fixedWidthTabs = t->m_pToolbar != nullptr;
    addAndMakeVisible(t);
    if (t->m_pContent != nullptr)
    {
        // The content becomes a child at once but stays hidden until setSelected() shows it.
        addChildComponent(t->m_pContent);
        t->m_pContent->setVisible(false);
    }
    if (t->m_pToolbar != nullptr)
        addChildComponent(t->m_pToolbar);
    m_tabs.push_back(t);
    // A content that implements Listener is registered without further calls, so a page can refuse
    // to be left and learns which content was selected.
    if (auto* l = dynamic_cast<Listener*>(t->m_pContent))
        addListener(l);
    return t;
}

void TabsComponent::addListener(Listener* l)
{
    // Null is ignored and a second registration has no effect, so each listener is called once per
    // event.
    if (l != nullptr && std::find(m_listeners.begin(), m_listeners.end(), l) == m_listeners.end())
        m_listeners.push_back(l);
}

void TabsComponent::removeListener(Listener* l)
{
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), l), m_listeners.end());
}

void TabsComponent::setSelected(Tab* t)
{
    if (t == nullptr)
        return;
    // Choosing the current tab again changes nothing on screen and asks for no consent; only
    // listeners that want to hear of it are told.
    if (t == m_pSelected)
    {
        for (auto* l : m_listeners)
            if (l->needsNotifyIfAlreadySelected())
                l->onTabSelected(t->m_pContent);
        return;
    }
    if (m_pSelected != nullptr)
    {
        // All listeners are asked before anything is touched, so a refusal leaves the old tab
        // fully in place. The first selection has no tab to leave and is not put to them. The loop
        // walks m_listeners itself, so a callback must not add or remove listeners.
        for (auto* l : m_listeners)
            if (!l->onTabChanging(m_pSelected->m_pContent, t->m_pContent))
                return;
        if (m_pSelected->m_pContent != nullptr)
            m_pSelected->m_pContent->setVisible(false);
        if (m_pSelected->m_pToolbar != nullptr)
            m_pSelected->m_pToolbar->setVisible(false);
    }
    if (t->m_pContent != nullptr)
        t->m_pContent->setVisible(true);
    if (t->m_pToolbar != nullptr)
        t->m_pToolbar->setVisible(true);
    // Must be set before resized(), which gives bounds to the content of m_pSelected only; a
    // hidden content keeps old bounds until it is selected.
    m_pSelected = t;
    if (m_pTitlePanel != nullptr)
    {
        m_pTitlePanel->m_title.setVisible(t->getButtonText().isNotEmpty());
        m_pTitlePanel->m_title.m_title = t->getButtonText();
        m_pTitlePanel->m_title.repaint();
    }
    resized();
    repaint();
    for (auto* tab : m_tabs)
        tab->repaint();
    // Comes last, so that a listener finds the new tab selected, visible and laid out.
    if (!m_notificationsOff)
        for (auto* l : m_listeners)
            l->onTabSelected(t->m_pContent);
}

void TabsComponent::setSelected(juce::Component* content)
{
    // Null content matches the first tab that has none.
    for (auto* t : m_tabs)
        if (t->m_pContent == content)
        {
            setSelected(t);
            return;
        }
}

void TabsComponent::setTabVisible(size_t const& index, bool visible)
{
    if (index >= m_tabs.size() || m_tabs[index]->isVisible() == visible)
        return;
    m_tabs[index]->setVisible(visible);
    // Hiding the selected tab moves the selection to the first visible one. If no tab is visible
    // the selection stays as it was.
    if (m_pSelected != nullptr && !m_pSelected->isVisible())
        for (auto* t : m_tabs)
            if (t->isVisible())
            {
                setSelected(t);
                break;
            }
    resized();
}

void TabsComponent::hideStrip()
{
    if (m_stripHidden)
        return;
    // No method here clears the flag again. Tabs can still be selected from code, and resized()
    // then gives the content the strip's space.
    m_stripHidden = true;
    for (auto* t : m_tabs)
        t->setVisible(false);
    resized();
}

void TabsComponent::buttonClicked(juce::Button* b)
{
    for (auto* t : m_tabs)
        if (t == b)
        {
            setSelected(t);
            return;
        }
}

TabsComponent::Grid TabsComponent::computeGrid(int width, int height) const
{
    Grid grid;
    // The sums use long long so that many wide tabs cannot overflow an int.
    auto const n = static_cast<long long>(m_tabs.size());
    if (n == 0)
        return grid;
    // A tab width or an area width of 0 is taken as 1: there is always a row.
    long long const tabWidth = std::max(1, m_tabWidth);
    long long const w = std::max(1, width);
    // Both divisions round up. Five tabs of 100 in a width of 250 need (500 + 249) / 250 = 2 rows,
    // and (5 + 1) / 2 = 3 columns; with a tab height of 36 the strip is 72 high, or the area's
    // height if that is less.
    grid.rows = static_cast<int>(std::max(1LL, (n * tabWidth + w - 1) / w));
    grid.columns = static_cast<int>((n + grid.rows - 1) / grid.rows);
    grid.stripHeight = static_cast<int>(std::min<long long>(height, static_cast<long long>(grid.rows) * m_tabHeight));
    return grid;
}

void TabsComponent::resized()
{
    using namespace tabs_layout;
    if (getWidth() == 0 || getHeight() == 0)
        return;
    auto area = getLocalBounds();
    // Leaves one pixel on each side for the outline, except where the area is too small to give it
    // up.
    if (!isTransparentWhite(m_outlineColour))
        area = area.reduced(std::min(1, area.getWidth() / 2), std::min(1, area.getHeight() / 2));
    int const W = area.getWidth();
    int const H = area.getHeight();
    auto const grid = computeGrid(W, H);
    int const strip = m_stripHidden ? 0 : grid.stripHeight;
    bool const top = m_position == juce::Justification::top;

    if (m_pSelected != nullptr && m_pSelected->m_pContent != nullptr)
    {
        auto content = top ? area.withTrimmedTop(strip) : area.withTrimmedBottom(strip);
        // Margins are taken one after another, each limited to what the earlier ones left, and
        // negative ones count as 0, so the content's size never goes below zero.
        auto const take = [](int margin, int remains) { return std::min(std::max(margin, 0), remains); };
        content.removeFromLeft(take(static_cast<int>(m_pSelected->m_marginLeft), content.getWidth()));
        content.removeFromRight(take(static_cast<int>(m_pSelected->m_marginRight), content.getWidth()));
        content.removeFromTop(take(static_cast<int>(m_pSelected->m_marginTop), content.getHeight()));
        content.removeFromBottom(take(static_cast<int>(m_pSelected->m_marginBottom), content.getHeight()));
        m_pSelected->m_pContent->setBounds(content);
    }

    juce::Rectangle<int> const stripArea(area.getX(), top ? area.getY() : area.getBottom() - grid.stripHeight, W,
                                         grid.stripHeight);
    if (m_pSelected != nullptr && m_pSelected->m_pToolbar != nullptr)
    {
        // Square items are measured with the tab height because that is the height the toolbar
        // gets on the next line.
        int const s = m_pSelected->m_pToolbar->getItemsWidth(m_tabHeight);
        m_pSelected->m_pToolbar->setBounds(W - s - TOOLBAR_RIGHT_GAP, stripArea.getY(), s, m_tabHeight);
    }
    if (m_stripHidden || m_tabs.empty())
        return;

    int const tabWidth = std::max(1, m_tabWidth);
    int const nominal = grid.columns * tabWidth;
    // Tabs stretch to the full width when at most one tab width would be left over. Three tabs of
    // 100 fill a width of 350, but in a width of 600 they stay 300 wide. The same branch squeezes
    // them when the columns are wider than the area.
    int const gridWidth = m_fixedWidthTabs ? nominal : (W - nominal <= tabWidth ? W : nominal);

    juce::Grid layout;
    using Track = juce::Grid::TrackInfo;
    for (int r = 0; r < grid.rows; ++r)
        layout.templateRows.add(Track(juce::Grid::Fr(1)));
    for (int c = 0; c < grid.columns; ++c)
        layout.templateColumns.add(Track(juce::Grid::Fr(1)));
    layout.autoFlow = juce::Grid::AutoFlow::row;
    for (auto* t : m_tabs)
        layout.items.add(juce::GridItem(*t));
    layout.performLayout({ stripArea.getX(), stripArea.getY(), gridWidth, grid.stripHeight });
}

void TabsComponent::paint(juce::Graphics& g)
{
    bool const outline = !tabs_layout::isTransparentWhite(m_outlineColour);
    int w = getWidth();
    int h = getHeight();
    // The strip goes first so the outline stays visible over it.
    if (!tabs_layout::isTransparentWhite(m_headerColour))
    {
        int const aw = outline ? w - 1 : w;
        int const ah = outline ? h - 1 : h;
        g.fillAll(Constants::Color::BACKGROUND_TAB);
        int const strip = m_stripHidden ? 0 : computeGrid(aw, ah).stripHeight;
        g.setColour(m_headerColour);
        g.fillRect(0, m_position == juce::Justification::top ? 0 : ah - strip, aw, strip);
    }
    if (outline)
    {
        g.setColour(m_outlineColour);
        g.drawRect(0, 0, w - 1, h - 1, 1);
    }
}
} // namespace kormi::ui
