/*
 * Checks the tab set with its listeners and toolbars, and the titled panel and scrolling view used
 * along with it. Setting the size lays out a strip of tab buttons in a grid and gives the rest of
 * the area to the selected tab's content. Selecting a tab first asks the listeners in the order
 * they were added, any of which can refuse, then switches the content, toolbar and title, and then
 * reports the selection. Listeners here write into one shared log, so their order can be compared
 * as a whole.
 */
#include "kormi/ui/HostComponent.h"
#include "kormi/ui/Panel.h"
#include "kormi/ui/ScrollableComponent.h"
#include "kormi/ui/TabsComponent.h"

#include "support/Snapshot.h"

#include <gtest/gtest.h>

namespace
{
namespace tabs_test
{
using kormi::ui::TabsComponent;
using Tab = TabsComponent::Tab;

struct Recorder : TabsComponent::Listener
{
    // The log is held by reference and shared between recorders, so it must outlive them. The
    // allow flag is the answer to a tab change, and the again flag asks for a report even when the
    // tab was already selected.
    explicit Recorder(std::vector<juce::String>& log, juce::String name, bool allow = true, bool again = false)
        : m_log(log), m_name(std::move(name)), m_allow(allow), m_again(again)
    {
    }
    bool onTabChanging(juce::Component* from, juce::Component* to) override
    {
        // Both pages are used without a null check. This holds because the first selection, which
        // has no page to leave, does not ask the listeners.
        m_log.push_back(m_name + ":changing " + from->getName() + ">" + to->getName());
        return m_allow;
    }
    void onTabSelected(juce::Component* content) override
    {
        m_log.push_back(m_name + ":selected " + content->getName());
    }
    bool needsNotifyIfAlreadySelected() const override { return m_again; }

    std::vector<juce::String>& m_log;
    juce::String m_name;
    bool m_allow;
    bool m_again;
};

// Returns a new component that the caller has to hand on to an owner, here a Tab.
juce::Component* page(juce::String const& name)
{
    auto* c = new juce::Component(name);
    return c;
}

// A page that brings its own toolbar: two buttons with a narrower gap between them, 36 + 16 + 36 =
// 88 pixels wide in all.
struct ToolbarPage : juce::Component, kormi::ui::Toolbar::Factory
{
    ToolbarPage()
    {
        setName("tools");
        m_toolbar.addSVGButton(nullptr, "Play", "Play", 20);
        m_toolbar.add(nullptr, 0, 0);
        m_toolbar.addSVGButton(nullptr, "Stop", "Stop", 21);
    }
    kormi::ui::Toolbar* getToolbar() override { return &m_toolbar; }
    kormi::ui::Toolbar m_toolbar;
};

// Grid rows, columns and strip height, and where the buttons go, for tab counts and widths.
TEST(TabsLayout, GridTable)
{
    // The cases fit these rules: rows are tabs x 100 / width rounded up, and columns are tabs /
    // rows rounded up. Three tabs in 250 give 1.2, so 2 rows of 2 and a strip of 2 x 36 = 72; one
    // tab in 50 also gets 2 rows. Two tabs share a width of 290 as 145 each, but in 500 they stay
    // at 100 instead of growing to 250.
    struct Case
    {
        int tabs, width, rows, columns, strip, firstButtonWidth;
    };
    for (auto const& c :
         { Case { 3, 250, 2, 2, 72, 125 }, Case { 2, 500, 1, 2, 36, 100 }, Case { 2, 290, 1, 2, 36, 145 },
           Case { 4, 400, 1, 4, 36, 100 }, Case { 1, 50, 2, 1, 72, 50 } })
    {
        TabsComponent tabs;
        for (int i = 0; i < c.tabs; ++i)
            tabs.addTab(new Tab("T" + juce::String(i), page("p" + juce::String(i)), true));
        tabs.setSelected(tabs.getTabs()[0]);
        tabs.setSize(c.width, 300);
        auto const grid = tabs.computeGrid(c.width, 300);
        SCOPED_TRACE(testing::Message() << c.tabs << " tabs in " << c.width);
        EXPECT_EQ(grid.rows, c.rows);
        EXPECT_EQ(grid.columns, c.columns);
        EXPECT_EQ(grid.stripHeight, c.strip);
        EXPECT_EQ(tabs.getTabs()[0]->getBounds(), juce::Rectangle<int>(0, 0, c.firstButtonWidth, 36));
        EXPECT_EQ(tabs.getSelected()->m_pContent->getBounds(),
                  juce::Rectangle<int>(0, c.strip, c.width, 300 - c.strip));
    }
}

TEST(TabsLayout, StripBelowMarginsAndZeroTabWidth)
{
    TabsComponent tabs;
    // Set before the first layout, so that setSize() below already places the strip at the bottom.
    tabs.m_position = juce::Justification::bottom;
    auto* a = tabs.addTab(new Tab("A", page("a"), true));
    tabs.addTab(new Tab("B", page("b"), true));
    tabs.addTab(new Tab("C", page("c"), true));
    // Three tabs in 250 make a strip of 72. The left margin 5.9 counts as 5, the right one would
    // push the width far below 0 and is held at 0, and the height is 300 - 72 - 3 = 225.
    a->m_marginLeft = 5.9f;
    a->m_marginTop = 3.0f;
    a->m_marginRight = 1000.0f;
    tabs.setSelected(a);
    tabs.setSize(250, 300);
    EXPECT_EQ(a->getY(), 300 - 72) << "strip at the bottom";
    EXPECT_EQ(a->m_pContent->getBounds(), juce::Rectangle<int>(5, 3, 0, 300 - 72 - 3))
        << "margins truncated and limited";

    // A tab width of 0 is taken as 1 (no division by zero): one tab per pixel of width.
    tabs.m_tabWidth = 0;
    tabs.setSize(2, 300);
    auto const grid = tabs.computeGrid(2, 300);
    EXPECT_EQ(grid.rows, 2);
    EXPECT_EQ(grid.columns, 2);
    // A width of 0 must not become a divisor either; the grid then has one row for each of the
    // three tabs.
    tabs.setSize(0, 300); // nothing laid out
    EXPECT_EQ(tabs.computeGrid(0, 300).rows, 3);
}

// A Toolbar Factory's toolbar sits at W - S - 7 while its tab is selected.
TEST(TabsComponent, ToolbarAtTheStripsRightEnd)
{
    TabsComponent tabs;
    auto* tools = new ToolbarPage();
    auto* a = tabs.addTab(new Tab("Tools", tools, true));
    auto* host = new kormi::ui::HostComponent();
    auto* hosted = new ToolbarPage();
    // The page sits inside a host component, and the tab still has to find its toolbar there. It
    // is attached before the tab is added.
    host->attach(hosted, true);
    auto* b = tabs.addTab(new Tab("Hosted", host, true));
    auto* c = tabs.addTab(new Tab("Plain", page("plain"), true));
    EXPECT_EQ(b->m_pToolbar, &hosted->m_toolbar);
    EXPECT_EQ(c->m_pToolbar, nullptr);
    EXPECT_FALSE(tabs.m_fixedWidthTabs) << "the last added tab decides";
    tabs.setSize(600, 300);
    tabs.setSelected(a);
    // The toolbar's width, so with the gap of 7 at the right it starts at 600 - 88 - 7 = 505.
    int const s = 36 + 16 + 36;
    EXPECT_EQ(tools->m_toolbar.getBounds(), juce::Rectangle<int>(600 - s - 7, 0, s, 36));
    EXPECT_TRUE(tools->m_toolbar.isVisible());
    // The plain page has no toolbar, so choosing it only has to hide the one shown before.
    tabs.setSelected(c);
    EXPECT_FALSE(tools->m_toolbar.isVisible());
    tabs.setSelected(b);
    EXPECT_TRUE(hosted->m_toolbar.isVisible());
}

TEST(TabsComponent, VetoStopsLaterListenersAndSelection)
{
    std::vector<juce::String> log;
    TabsComponent tabs;
    Recorder first(log, "1"), veto(log, "2", false), late(log, "3", true, true);
    tabs.addListener(&first);
    tabs.addListener(&veto);
    tabs.addListener(&late);
    tabs.addListener(&first); // no duplicate
    auto* a = tabs.addTab(new Tab("A", page("a"), true));
    auto* b = tabs.addTab(new Tab("B", page("b"), true));
    tabs.setSize(400, 300);
    kormi::ui::Panel title("old", nullptr, false);
    tabs.m_pTitlePanel = &title;
    // An empty caption, used at the end to check that the title disappears with it.
    b->setButtonText({});

    tabs.setSelected(a);
    EXPECT_EQ(title.m_title.m_title, "A") << "the title panel shows the caption";
    EXPECT_TRUE(title.m_title.isVisible());
    EXPECT_EQ(log, (std::vector<juce::String> { "1:selected a", "2:selected a", "3:selected a" }))
        << "first selection asks nobody";
    log.clear();
    b->triggerClick();
    // triggerClick() only posts the click; the message loop has to run for a moment before the tab
    // set hears of it.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    // The second listener refuses, so the third is not asked, nothing is reported as selected and
    // the first page stays visible.
    EXPECT_EQ(log, (std::vector<juce::String> { "1:changing a>b", "2:changing a>b" }));
    EXPECT_EQ(tabs.getSelected(), a);
    EXPECT_TRUE(a->m_pContent->isVisible());
    EXPECT_FALSE(b->m_pContent->isVisible());

    log.clear();
    tabs.setSelected(a);
    EXPECT_EQ(log, (std::vector<juce::String> { "3:selected a" })) << "already selected: only who asks";

    log.clear();
    // With the refusing listener still registered, the change to the second tab below would be
    // stopped again.
    tabs.removeListener(&veto);
    // This flag silences only the reports after a selection. The listeners are still asked
    // beforehand, as the log shows. The tab is chosen through its content component this time.
    tabs.m_notificationsOff = true;
    tabs.setSelected(b->m_pContent);
    EXPECT_EQ(tabs.getSelected(), b);
    EXPECT_FALSE(title.m_title.isVisible()) << "empty caption: no title";
    EXPECT_EQ(log, (std::vector<juce::String> { "1:changing a>b", "3:changing a>b" }));
}

TEST(TabsComponent, HidingTheSelectedTabSelectsTheFirstVisible)
{
    TabsComponent tabs;
    std::vector<Tab*> t;
    for (auto const* n : { "a", "b", "c" })
        t.push_back(tabs.addTab(new Tab(n, page(n), true)));
    tabs.setSize(400, 300);
    tabs.setSelected(t[1]);
    tabs.setTabVisible(0, false);
    EXPECT_EQ(tabs.getSelected(), t[1]);
    // The first tab is hidden already, so the search from the start comes to the third.
    tabs.setTabVisible(1, false);
    EXPECT_EQ(tabs.getSelected(), t[2]) << "first visible one";
    // 400 / 3 is 133 whole pixels per cell, so the third starts at 2 x 133 = 266, although the two
    // before it are hidden.
    EXPECT_EQ(t[2]->getX(), 266) << "hidden tabs keep their cells";
    tabs.setTabVisible(2, false);
    EXPECT_EQ(tabs.getSelected(), t[2]) << "no visible tab: selection stays";
    tabs.setTabVisible(7, true); // out of range: nothing
}

TEST(Panel, TitleMarginsAndOwnership)
{
    // A SafePointer turns null when its component is deleted, which lets the last check see
    // whether the panel deleted the child it was given with true.
    juce::Component::SafePointer<juce::Component> child = new juce::Component();
    {
        kormi::ui::Panel panel("Sound", child, true);
        panel.setSize(300, 200);
        EXPECT_EQ(panel.m_title.getBounds(), juce::Rectangle<int>(7, 7, 286, 20));
        // The child starts under the title at y = 25 and keeps one pixel free for the border on
        // the other sides: 300 - 2 = 298 wide, 200 - 25 - 1 = 174 high.
        EXPECT_EQ(child->getBounds(), juce::Rectangle<int>(1, 25, 298, 174));
        panel.m_marginLeft = 10;
        panel.m_marginBottom = 500;
        // The margins are plain fields, and changing them does not lay anything out, so resized()
        // is called by hand. The width becomes 300 - 10 - 1 = 289, and the oversized bottom margin
        // leaves a height of 0, not a negative one.
        panel.resized();
        EXPECT_EQ(child->getBounds(), juce::Rectangle<int>(10, 25, 289, 0));

        kormi::ui::Panel untitled({}, nullptr, false);
        untitled.setSize(100, 100);
        EXPECT_FALSE(untitled.m_title.isVisible());
        juce::Component mine;
        // The child lives on the stack and is passed with false: the panel may detach it but must
        // not delete it.
        untitled.setChild(&mine, false);
        EXPECT_EQ(mine.getBounds(), juce::Rectangle<int>(1, 1, 98, 98)) << "margins at least the border";
        untitled.setChild(nullptr, false);
        EXPECT_EQ(mine.getParentComponent(), nullptr);
    }
    EXPECT_EQ(child.getComponent(), nullptr) << "owned child deleted";
}

struct TallChild : kormi::ui::ScrollableComponent::Child
{
    // A fixed width of 0 means none: the child takes the width of the view less the scroll bar,
    // while its height stays at 2000.
    int getFixedWidth() const override { return 0; }
    int getFixedHeight() const override { return 2000; }
};

struct AreaLog : kormi::ui::ScrollableComponent::Listener
{
    void onVisibleAreaChanged(juce::Rectangle<int> const& a) override { areas.push_back(a); }
    std::vector<juce::Rectangle<int>> areas;
};

TEST(ScrollableComponent, FixedHeightChildKeepsItsScrollPosition)
{
    auto* child = new TallChild();
    kormi::ui::ScrollableComponent view(child);
    AreaLog log;
    view.addListener(&log);
    view.setSize(300, 400);
    EXPECT_EQ(child->m_pScrollable, &view);
    // Read from the viewport because the thickness depends on the look-and-feel.
    int const bar = view.getViewport().getScrollBarThickness();
    EXPECT_EQ(child->getBounds(), juce::Rectangle<int>(0, 0, 300 - bar, 2000));
    // Within the scrollable range, which ends at 2000 - 400 = 1600, so the position is not cut
    // short.
    view.getViewport().setViewPosition(0, 700);
    ASSERT_FALSE(log.areas.empty());
    EXPECT_EQ(log.areas.back().getY(), 700);
    // A new width lays the child out again; the scroll position must survive that.
    view.setSize(320, 400);
    EXPECT_EQ(view.getViewport().getViewPositionY(), 700);
    EXPECT_EQ(child->getWidth(), 320 - bar);
}

// A four-tab set: indicator under the selected tab, other captions grey, toolbar at the right.
TEST(TabsSnapshot, FourTabsWithIndicatorAndToolbar)
{
    TabsComponent tabs;
    tabs.addTab(new Tab("Arranger", page("arranger"), true));
    auto* tools = new ToolbarPage();
    auto* mixer = tabs.addTab(new Tab("Mixer", tools, true));
    tabs.addTab(new Tab("Pads", page("pads"), true));
    tabs.addTab(new Tab("Lyrics", page("lyrics"), true));
    // Must follow the last addTab(), since each added tab sets this flag anew.
    tabs.m_fixedWidthTabs = true;
    tabs.setSize(640, 200);
    tabs.setSelected(mixer);
    auto const image = testing_support::snapshotOf(tabs, "kormi/ui/tabs.png");
    auto const orange = [](juce::Colour c) {
        return c.getRed() > 230 && c.getGreen() > 120 && c.getGreen() < 170 && c.getBlue() < 90;
    };
    // With fixed widths the second button covers x = 100 to 200, and the indicator fills the
    // lowest 3 of the strip's 36 rows.
    EXPECT_EQ(testing_support::boundsWhere(image, { 0, 0, 640, 36 }, orange), juce::Rectangle<int>(100, 33, 100, 3));
    auto const white = [](juce::Colour c) { return c.getRed() > 240 && c.getGreen() > 240 && c.getBlue() > 240; };
    // The window ends at row 30, above the indicator, so the count covers the caption alone.
    EXPECT_GT(testing_support::countWhere(image, { 100, 0, 100, 30 }, white), 20) << "selected caption in white";
    EXPECT_EQ(testing_support::countWhere(image, { 0, 0, 100, 30 }, white), 0) << "others grey";
    EXPECT_EQ(tools->m_toolbar.getX(), 640 - 88 - 7);
    EXPECT_GT(testing_support::countWhere(image, tools->m_toolbar.getBounds(), white), 20) << "toolbar icons drawn";
}
} // namespace tabs_test
} // namespace
