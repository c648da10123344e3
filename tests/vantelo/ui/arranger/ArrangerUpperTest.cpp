/*
 * Runs the arranger page without its timer and checks how the left and right tabs, the focus
 * between the two panes and the attached file browsers affect each other. A test builds one
 * UpperRig, changes tabs through selectLeft and selectRight or clicks the focus's "EXIT" action,
 * then reads titles, outlines and strips back from the page. Table-driven cases share one rig and
 * run in order, so a row starts from the state its predecessor left. The browsers belong to the
 * rig and are only lent to the page, which therefore has to be destroyed before them.
 */
#include "vantelo/ui/arranger/ArrangerUpper.h"

#include "vantelo/ui/arranger/ArrangerConsoleComponent.h"

#include "kormi/ui/uidef.h"
#include "support/LogCapture.h"
#include "support/Snapshot.h"
#include "support/TempHome.h"
#include "support/ui/PageBrowser.h"
#include "vantelo/settings/Manager.h"
#include "vantelo/settings/Options.h"

#include <gtest/gtest.h>

namespace
{
namespace arranger_upper_test
{
using vantelo::ui::ArrangerComponent;
using Upper = ArrangerComponent::Upper;

/** The page with two browsers of its own: one for the left tabs, one for the instruments. */
struct UpperRig
{
    // The settings manager already exists here, because members are built in declaration order
    // before this body runs. The browsers are initialised before the page is made, and the timer
    // is stopped so that only the test's own calls change the page.
    UpperRig()
    {
        for (auto* b : { &m_styles, &m_instruments })
            b->initialise();
        m_page = std::make_unique<ArrangerComponent>();
        m_page->stopTimer();
        m_page->setSize(1280, 800);
    }
    // The page goes first, while the browsers it may be showing and the settings manager are still
    // alive. The options return to their defaults last, once the manager is gone, so a changed
    // option does not reach the next test.
    ~UpperRig()
    {
        m_page.reset();
        m_manager.reset();
        vantelo::Settings::resetToDefaults();
    }
    Upper& upper() { return m_page->upper(); }
    Upper::Left& left() { return upper().left(); }
    Upper::Right& right() { return upper().right(); }
    ArrangerComponent::SoleViewFocus& focus() { return *m_page->soleViewFocus(); }
    // Takes an index into the tab row, which for this pane is one of the Upper::..._TAB values.
    // The index is not range-checked.
    void selectRight(int tab) { right().tabs().setSelected(right().tabs().getTabs()[static_cast<size_t>(tab)]); }
    void selectLeft(int tab) { left().tabs().setSelected(left().tabs().getTabs()[static_cast<size_t>(tab)]); }

    // Declared first so that the home folder exists before the settings manager is created and is
    // removed after it.
    testing_support::TempHome m_home;
    std::unique_ptr<vantelo::Settings::Manager> m_manager = vantelo::Settings::Manager::create();
    testing_support::PageBrowser m_styles;
    testing_support::PageBrowser m_instruments;
    std::unique_ptr<ArrangerComponent> m_page;
};

// The frames name the view in front; the left pane never shows a strip.
TEST(ArrangerUpperTest, TitlesFollowTheTabs)
{
    UpperRig rig;
    EXPECT_EQ(rig.left().frame().m_title.m_title, "STYLES");
    EXPECT_EQ(rig.right().frame().m_title.m_title, "Melody");
    EXPECT_TRUE(rig.left().tabs().m_stripHidden);
    // A hidden strip keeps its tabs: they are invisible, but still hold captions and can still be
    // selected, as selectLeft(6) does below.
    for (auto* tab : rig.left().tabs().getTabs())
        EXPECT_FALSE(tab->isVisible());
    juce::StringArray captions;
    for (auto* tab : rig.left().tabs().getTabs())
        captions.add(tab->getButtonText());
    EXPECT_EQ(captions,
              juce::StringArray({ "STYLES", "BANKS", "PRESETS", "SONGS", "AUDIO", "LYRICS", "PATTERNS", "PADS" }));
    // The right title starts as "Melody" and only takes the tab's upper-case caption after a
    // change of tab, hence the trip to another tab and back.
    rig.selectRight(Upper::PHYSICAL_TAB);
    rig.selectRight(Upper::MELODY_TAB);
    EXPECT_EQ(rig.right().frame().m_title.m_title, "MELODY");
    // Tabs count from 0, so 6 is the seventh caption, "PATTERNS".
    rig.selectLeft(6);
    EXPECT_EQ(rig.left().frame().m_title.m_title, "PATTERNS");
    // The three columns side by side, in order.
    EXPECT_LT(rig.left().getRight(), rig.upper().console().getX());
    EXPECT_LT(rig.upper().console().getRight(), rig.right().getX());
}

// The focus: which pane the navigation acts on, marked by the grey outline of the other.
TEST(ArrangerUpperTest, FocusFollowsThePanes)
{
    UpperRig rig;
    rig.right().instruments().attach(&rig.m_instruments);
    juce::Colour const grey(ArrangerComponent::SoleViewFocus::UNFOCUSED);
    // Reads both outlines afresh at each call, so one comparison covers the pair and catches a
    // pane that kept its old colour.
    auto const outlines = [&rig] {
        return std::make_pair(rig.left().frame().m_title.m_colour, rig.right().frame().m_title.m_colour);
    };
    auto const standard = kormi::ui::Constants::Color::STD_OUTLINE;
    // Gives the focus an ordinary tab to remember before the instruments come to the front.
    rig.selectRight(Upper::PHYSICAL_TAB);

    struct Case
    {
        char const* name;
        std::function<void()> act;
        bool rightFocused;
        bool stripHidden;
        juce::Colour left;
        juce::Colour right;
    };
    // In the second row the focus moves left while the instruments stay in front, so the right
    // strip remains hidden although the right pane is now the grey one. After "exit" neither pane
    // is grey and the strip is back.
    std::vector<Case> const cases {
        { "instruments", [&] { rig.selectRight(Upper::INSTRUMENTS_TAB); }, true, true, grey, standard },
        { "a left view meanwhile", [&] { rig.selectLeft(1); }, false, true, standard, grey },
        { "exit", [&] { rig.focus().actionClick(); }, false, false, standard, standard },
        { "lyrics", [&] { rig.selectRight(Upper::LYRICS_TAB); }, false, false, standard, standard },
    };
    for (auto const& c : cases)
    {
        c.act();
        // False covers two states, focus on the left pane and no focus at all; the outlines
        // compared below tell them apart.
        EXPECT_EQ(rig.focus().focused() == &rig.right(), c.rightFocused) << c.name;
        EXPECT_EQ(rig.right().tabs().m_stripHidden, c.stripHidden) << c.name;
        EXPECT_EQ(rig.right().tabs().getTabs()[0]->isVisible(), !c.stripHidden) << c.name;
        EXPECT_EQ(outlines(), std::make_pair(c.left, c.right)) << c.name;
    }
    EXPECT_EQ(rig.right().tabs().getSelected(), rig.right().tabs().getTabs()[Upper::LYRICS_TAB]);
    EXPECT_EQ(rig.focus().rememberedRightTab(), Upper::LYRICS_TAB);
    // "EXIT" returns to the tab shown before the instruments: here PHYSICAL was.
    rig.selectRight(Upper::PHYSICAL_TAB);
    rig.selectRight(Upper::INSTRUMENTS_TAB);
    rig.focus().actionClick();
    EXPECT_EQ(rig.right().tabs().getSelected(), rig.right().tabs().getTabs()[Upper::PHYSICAL_TAB]);
}

// The browser that navigation acts on.
TEST(ArrangerUpperTest, ActiveBrowserForNavigation)
{
    UpperRig rig;
    rig.left().host(0).attach(&rig.m_styles);
    rig.right().instruments().attach(&rig.m_instruments);
    testing_support::LogCapture log;
    // The rows build on each other. The third leaves the left pane on a tab whose host has no
    // browser, which gives null without an error; the fourth moves the focus right, so the tree
    // view still set on the left browser no longer matters.
    struct Case
    {
        char const* name;
        std::function<void()> set;
        vantelo::ui::FileTreeComponentBase* expected;
        bool logged;
    };
    std::vector<Case> const cases {
        { "left list view", [&] { rig.m_styles.m_viewFlags = 2; }, &rig.m_styles, false },
        { "left tree view", [&] { rig.m_styles.m_viewFlags = 1; }, nullptr, true },
        { "an empty host", [&] { rig.selectLeft(6); }, nullptr, false },
        { "right focus", [&] { rig.selectRight(Upper::INSTRUMENTS_TAB); }, &rig.m_instruments, false },
    };
    for (auto const& c : cases)
    {
        c.set();
        EXPECT_EQ(vantelo::ui::getActiveFileTreeComponentToSelect(rig.m_page->soleViewFocus()), c.expected) << c.name;
        EXPECT_EQ(log.contains("Can only select files in List View mode", spdlog::level::err), c.logged) << c.name;
        // Cleared after each row, or the tree view's error would also count for the rows that
        // expect none.
        log.clear();
    }
    EXPECT_EQ(vantelo::ui::getActiveFileTreeComponentToSelect(nullptr), nullptr);
}

// The instrument browser alone in list view, inside a pages view with "EXIT" in tree view.
TEST(ArrangerUpperTest, InstrumentHostLayoutByViewMode)
{
    UpperRig rig;
    auto& host = rig.right().instruments();
    // The flag is set before attach, since the layout follows the view mode the browser has when
    // it is attached. The same browser is attached again below after its flag changes.
    rig.m_instruments.m_viewFlags = 1;
    host.attach(&rig.m_instruments);
    EXPECT_EQ(host.layout(), Upper::Right::HostInstrumentsComponent::PAGED);
    EXPECT_EQ(host.pages().m_pAction, static_cast<kormi::ui::IStripAction*>(&host));
    EXPECT_EQ(host.pages().m_pages.size(), 1);
    EXPECT_TRUE(host.isParentOf(&rig.m_instruments));
    EXPECT_EQ(host.getActionText(), "EXIT");
    rig.m_instruments.m_viewFlags = 2;
    host.attach(&rig.m_instruments);
    EXPECT_EQ(host.layout(), Upper::Right::HostInstrumentsComponent::DIRECT);
    // Returning to the direct layout also empties the pages view, so no page is left over from the
    // tree view.
    EXPECT_EQ(host.pages().m_pages.size(), 0);
    EXPECT_EQ(host.host().getParentComponent(), &host);
    EXPECT_EQ(host.host().getBounds(), host.getLocalBounds());
}

// The pane as the performer sees it.
TEST(ArrangerUpperTest, Snapshot)
{
    UpperRig rig;
    rig.left().host(0).attach(&rig.m_styles);
    rig.m_styles.m_viewFlags = 2;
    rig.m_styles.setError();
    rig.upper().setSize(1266, 320);
    auto const image = testing_support::snapshotOn(rig.upper(), juce::Colour(ArrangerComponent::BACKGROUND),
                                                   "vantelo/ui/arranger/arranger_upper.png");
    auto const title = rig.left().frame().m_title.getBounds();
    EXPECT_GT(testing_support::countWhere(image, title, [](juce::Colour c) { return c.getBrightness() > 0.7f; }), 20)
        << "STYLES";
    // A component's bounds are relative to its parent, so the positions of the tab row, the frame
    // and the right pane are added to reach the coordinates of the image, which is taken of the
    // whole upper pane.
    auto const strip = rig.right().tabs().getTabs()[0]->getBounds() + rig.right().tabs().getPosition()
                       + rig.right().frame().getPosition() + rig.right().getPosition();
    EXPECT_GT(testing_support::countWhere(image, strip, [](juce::Colour c) { return c.getBrightness() > 0.7f; }), 20)
        << "the MELODY tab";
}
} // namespace arranger_upper_test
} // namespace
