/*
 * Drives a PagesView with synthetic button clicks and compares its button row and visible pages,
 * written as short strings, with the expected text. rowOf and visiblePages only read the view,
 * while click finds a button through buttonFor, triggers it and runs the message loop so that the
 * result can be checked on the next line. The tests are sequential: each expectation starts from
 * the page and window the previous click left behind.
 */
#include "kormi/ui/PagesView.h"
#include "kormi/ui/uidef.h"

#include <gtest/gtest.h>

namespace
{
namespace pages_view_test
{
using kormi::ui::PagesView;

/** The row as text: "PREV- P1* P2 ... NEXT" ('-' disabled, '*' current). */
juce::String rowOf(PagesView const& view)
{
    juce::StringArray parts;
    // Page indices count from 0 but labels from 1, so index 2 reads "P3". Hidden buttons are
    // listed too, since visibility is not looked at here.
    for (auto* b : view.getButtons())
    {
        juce::String s = b->m_index == PagesView::Page::PREV     ? "PREV"
                         : b->m_index == PagesView::Page::NEXT   ? "NEXT"
                         : b->m_index == PagesView::Page::ACTION ? "ACT"
                                                                 : "P" + juce::String(b->m_index + 1);
        if (!b->isEnabled())
            s << "-";
        if (view.m_pCurrent == b)
            s << "*";
        parts.add(s);
    }
    return parts.joinIntoString(" ");
}

juce::String visiblePages(PagesView const& view)
{
    juce::StringArray shown;
    // Goes through all pages, not just those with a button in the row, so a page left showing in
    // another window is caught. isVisible reads the component's own flag, so no desktop window is
    // needed.
    for (int i = 0; i < view.m_pages.size(); ++i)
        if (view.m_pages[i]->isVisible())
            shown.add("P" + juce::String(i + 1));
    return shown.joinIntoString(",");
}

PagesView::Page* buttonFor(PagesView& view, int index)
{
    // Finds just the buttons now in the row: with P1 to P5 shown, index 7 gives null.
    for (auto* b : view.getButtons())
        if (b->m_index == index)
            return b;
    return nullptr;
}

void click(PagesView& view, int index)
{
    auto* b = buttonFor(view, index);
    // A failed ASSERT returns from this helper alone; the calling test carries on.
    ASSERT_NE(b, nullptr) << index;
    // triggerClick only posts a message, so without the dispatch loop below the row would still be
    // unchanged when the caller checks it. A disabled button ignores the click.
    b->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
}

TEST(PagesView, TwelvePagesInWindowsOfFive)
{
    PagesView view;
    // The window size is left at its default. The 12 pages split into P1 to P5, P6 to P10 and P11
    // to P12.
    for (int i = 0; i < 12; ++i)
    {
        auto* page = new juce::Component();
        page->setVisible(true); // pages keep their visibility when added
        view.addComponent(page);
    }
    view.setSize(600, 300);
    EXPECT_EQ(rowOf(view), "PREV- P1* P2 P3 P4 P5 NEXT");
    EXPECT_EQ(visiblePages(view), "P1") << "only the current button's page shows";
    EXPECT_EQ(view.m_pages[0]->getBounds(), juce::Rectangle<int>(0, 0, 600, 272));

    click(view, PagesView::Page::PREV); // disabled: nothing
    EXPECT_EQ(rowOf(view), "PREV- P1* P2 P3 P4 P5 NEXT");
    click(view, 2);
    EXPECT_EQ(visiblePages(view), "P3") << "only the selected page shows";
    EXPECT_EQ(rowOf(view), "PREV P1 P2 P3* P4 P5 NEXT") << "a previous page: PREV is enabled";
    click(view, PagesView::Page::NEXT);
    EXPECT_EQ(rowOf(view), "PREV P1 P2 P3 P4* P5 NEXT") << "NEXT shows the next page";
    click(view, PagesView::Page::NEXT);
    click(view, PagesView::Page::NEXT);
    EXPECT_EQ(rowOf(view), "PREV P6* P7 P8 P9 P10 NEXT") << "past the window's last page the row moves";
    EXPECT_EQ(visiblePages(view), "P6");
    // From P6, four clicks reach P10, the fifth moves the row to P11 and the sixth ends on P12.
    for (int i = 0; i < 6; ++i)
        click(view, PagesView::Page::NEXT);
    EXPECT_EQ(rowOf(view), "PREV P11 P12* NEXT-") << "the last page: NEXT is disabled";
    click(view, PagesView::Page::NEXT);
    EXPECT_EQ(rowOf(view), "PREV P11 P12* NEXT-");
    // P12 goes to P11, then over the window's edge to P10, which is the last button of its row,
    // not the first.
    click(view, PagesView::Page::PREV);
    click(view, PagesView::Page::PREV);
    EXPECT_EQ(rowOf(view), "PREV P6 P7 P8 P9 P10* NEXT");
    EXPECT_EQ(visiblePages(view), "P10");

    // A page added later: the row starts again at page 0, and the page shown is the one its
    // indicator marks.
    auto* late = new juce::Component();
    late->setVisible(true);
    view.addComponent(late);
    EXPECT_EQ(rowOf(view), "PREV- P1* P2 P3 P4 P5 NEXT");
    EXPECT_EQ(visiblePages(view), "P1");
    EXPECT_EQ(late->getParentComponent(), &view);
    EXPECT_FALSE(late->isVisible());

    // Buttons are laid out in the bottom row, at least 50 wide.
    auto* prev = buttonFor(view, PagesView::Page::PREV);
    EXPECT_EQ(prev->getY(), 272);
    EXPECT_EQ(prev->getHeight(), 28);
    EXPECT_GE(prev->getWidth(), 50);
}

struct Action : PagesView::ICustomAction
{
    bool isActionEnabled() override { return enabled; }
    juce::String getActionText() override { return "Edit"; }
    juce::Colour getActionColour() override { return juce::Colours::yellow; }
    void actionClick() override { ++clicks; }
    bool enabled = true;
    int clicks = 0;
};

TEST(PagesView, SinglePageActionNamesAndWindowZero)
{
    // Declared before the view, so it is destroyed after it and the view's pointer to it stays
    // valid.
    Action action;
    PagesView view;
    view.m_navigation = false;
    view.m_hideSingle = true;
    view.m_pAction = &action;
    auto* named = new juce::Component("Upper");
    view.addComponent(named);
    view.setSize(400, 200);
    EXPECT_EQ(rowOf(view), "P1* ACT");
    EXPECT_FALSE(view.getButtons()[0]->isVisible()) << "single button hidden";
    auto* act = buttonFor(view, PagesView::Page::ACTION);
    EXPECT_TRUE(act->isVisible());
    EXPECT_EQ(act->getRight(), 400) << "at the right end";
    EXPECT_EQ(named->getBounds(), juce::Rectangle<int>(0, 0, 400, 172));
    click(view, PagesView::Page::ACTION);
    EXPECT_EQ(action.clicks, 1);
    action.enabled = false;
    // The action's enabled state has changed, so the row is made again before the button is
    // checked.
    view.createPages(0);
    EXPECT_FALSE(buttonFor(view, PagesView::Page::ACTION)->isEnabled());
    click(view, PagesView::Page::ACTION);
    EXPECT_EQ(action.clicks, 1);

    // Two pages in one window: NEXT and PREV still go from one to the other.
    PagesView two;
    two.addComponent(new juce::Component());
    two.addComponent(new juce::Component());
    two.setSize(400, 100);
    EXPECT_EQ(rowOf(two), "PREV- P1* P2 NEXT");
    click(two, PagesView::Page::NEXT);
    EXPECT_EQ(rowOf(two), "PREV P1 P2* NEXT-");
    click(two, PagesView::Page::PREV);
    EXPECT_EQ(rowOf(two), "PREV- P1* P2 NEXT");

    // A page window of 0 is taken as 1: no division by zero.
    PagesView zero;
    // Set before pages are added. With one page per window, each NEXT or PREV also moves the row.
    zero.m_window = 0;
    for (int i = 0; i < 3; ++i)
        zero.addComponent(new juce::Component());
    zero.setSize(400, 100);
    EXPECT_EQ(rowOf(zero), "PREV- P1* NEXT");
    click(zero, PagesView::Page::NEXT);
    EXPECT_EQ(rowOf(zero), "PREV P2* NEXT");
    click(zero, PagesView::Page::PREV);
    EXPECT_EQ(rowOf(zero), "PREV- P1* NEXT");

    // Named page text on its button.
    juce::Image image(juce::Image::ARGB, 100, 28, true);
    juce::Graphics g(image);
    // Sized to match the image, so x 50 is the middle of the button and y 1 lies near its top
    // edge. The image starts transparent, so the colour found must come from the button's
    // painting.
    view.getButtons()[0]->setSize(100, 28);
    view.getButtons()[0]->paintEntireComponent(g, false);
    EXPECT_EQ(image.getPixelAt(50, 1), kormi::ui::Constants::Color::TAB_INDICATOR);
}
} // namespace pages_view_test
} // namespace
