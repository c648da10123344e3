#include "kormi/ui/TreeSoleView.h"
#include "kormi/ui/uidef.h"

#include "support/LogCapture.h"
#include "support/MessageLoop.h"
#include "support/Snapshot.h"
#include "support/XServer.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
namespace tree_sole_view_test
{
using kormi::ui::TreeSoleView;

/** A plain item that records what the view asks of it. */
class Node : public TreeSoleView::Item
{
public:
    Node(juce::String name, bool folder, std::vector<std::string>* log)
        : m_name(std::move(name)), m_folder(folder), m_log(log)
    {
        m_flags = folder ? FOLDER : FILE;
    }

    Node* add(juce::String const& name, bool folder)
    {
        auto* child = new Node(name, folder, m_log);
        child->m_index = getNumSubItems();
        child->m_number = child->m_index % 10;
        addSubItem(child);
        return child;
    }

    bool mightContainSubItems() override { return m_folder; }
    juce::String getUniqueName() const override { return m_name; }
    void itemClicked(juce::MouseEvent const& event) override
    {
        m_log->push_back((event.mods.isRightButtonDown() ? "right " : "click ") + m_name.toStdString());
    }
    void itemDoubleClicked(juce::MouseEvent const&) override { m_log->push_back("double " + m_name.toStdString()); }
    juce::var getDragSourceDescription() override { return m_drag; }
    void paintButton(juce::Rectangle<int> const& area, juce::Graphics& g, bool isMouseOver, bool isButtonDown) override
    {
        bool const focused = m_pOwner != nullptr && m_index == m_pOwner->m_focusIndex;
        paintAsButton(this, area, g, isMouseOver, isButtonDown, m_selected, focused, nullptr, nullptr, m_number, m_name,
                      m_folder ? juce::String() : juce::String("5 Mar 2024 - 12 KB"));
    }

    juce::String m_name;
    bool m_folder;
    bool m_selected = false;
    juce::var m_drag;
    std::vector<std::string>* m_log;
};

/*  root > lib > n children "c0".."c<n-1>"; the children in folders are folders (each
    holding one file). The view shows lib at the given width; the page size is set
    through the view's hook.
*/
class PagedTree : public ::testing::Test
{
protected:
    void TearDown() override { TreeSoleView::m_maxPageItemsSource_S = nullptr; }

    void build(int n, int pageSize, int width = 540, std::set<int> const& folders = {})
    {
        m_pageSize = pageSize;
        TreeSoleView::m_maxPageItemsSource_S = [this] { return m_pageSize; };
        root = std::make_unique<Node>("root", true, &log);
        lib = root->add("lib", true);
        for (int i = 0; i < n; ++i)
        {
            auto* child = lib->add("c" + juce::String(i), folders.count(i) != 0);
            if (folders.count(i) != 0)
                child->add("inner" + juce::String(i), false);
        }
        view = std::make_unique<TreeSoleView>();
        view->setSize(width, 4 * 50 + TreeSoleView::STRIP_HEIGHT);
        view->setRootItem(root.get());
        view->setCurrentItem(lib);
    }

    /** The strip as text: "-" after a disabled button, "*" after the current page. */
    std::string strip() const
    {
        std::string text;
        for (auto* page : view->m_pages)
        {
            if (!text.empty())
                text += ' ';
            text += page->getText().toStdString();
            if (!page->isEnabled())
                text += "-";
            if (page == view->m_pCurrentPage)
                text += "*";
        }
        return text;
    }

    /** The grid's cells as child indices (-1 empty), from the tiles the table made. */
    std::vector<std::vector<int>> grid() const
    {
        std::vector<std::vector<int>> rows;
        for (int row = 0; row < view->getNumRows(); ++row)
        {
            std::vector<int> cells;
            for (int column = 1; column <= view->m_columns; ++column)
            {
                auto* tile = dynamic_cast<TreeSoleView::Button*>(view->m_table.getCellComponent(column, row));
                auto* item = view->getCellItem(row, column);
                EXPECT_EQ(tile != nullptr ? tile->m_pItem : nullptr, item) << row << "," << column;
                cells.push_back(item != nullptr ? item->m_index : -1);
            }
            rows.push_back(cells);
        }
        return rows;
    }

    TreeSoleView::Button* tileOf(int childIndex) const
    {
        for (int row = 0; row < view->getNumRows(); ++row)
            for (int column = 1; column <= view->m_columns; ++column)
                if (auto* tile = dynamic_cast<TreeSoleView::Button*>(view->m_table.getCellComponent(column, row)))
                    if (tile->m_pItem->m_index == childIndex)
                        return tile;
        return nullptr;
    }

    static juce::MouseEvent releaseOn(juce::Component& component, juce::ModifierKeys mods,
                                      juce::Point<float> at = { 5, 5 })
    {
        auto const now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(),
                 at,
                 mods,
                 0.0f,
                 0.0f,
                 0.0f,
                 0.0f,
                 0.0f,
                 &component,
                 &component,
                 now,
                 at,
                 now,
                 1,
                 false };
    }

    void clickTile(int childIndex, juce::ModifierKeys mods = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier))
    {
        auto* tile = tileOf(childIndex);
        ASSERT_NE(tile, nullptr) << childIndex;
        view->mouseUp(releaseOn(*tile, mods));
    }

    int m_pageSize = 10;
    std::vector<std::string> log;
    std::unique_ptr<Node> root;
    Node* lib = nullptr;
    std::unique_ptr<TreeSoleView> view;
};

// Rows and cells per page, in both orders, from the tiles the table made.
TEST_F(PagedTree, GridFollowsPageSizeColumnsAndOrder)
{
    using Grid = std::vector<std::vector<int>>;
    struct Case
    {
        char const* name;
        int n, pageSize, width;
        bool vertical;
        int page;
        Grid expected;
    };
    Case const cases[] = {
        { "rows, page 1", 23, 10, 540, false, 0, { { 0, 1, 2 }, { 3, 4, 5 }, { 6, 7, 8 }, { 9, -1, -1 } } },
        { "rows, page 2", 23, 10, 540, false, 1, { { 10, 11, 12 }, { 13, 14, 15 }, { 16, 17, 18 }, { 19, -1, -1 } } },
        { "rows, page 3", 23, 10, 540, false, 2, { { 20, 21, 22 } } },
        { "columns, page 1", 23, 10, 540, true, 0, { { 0, 4, 8 }, { 1, 5, 9 }, { 2, 6, -1 }, { 3, 7, -1 } } },
        { "columns, page 3", 23, 10, 540, true, 2, { { 20, -1, -1 }, { 21, -1, -1 }, { 22, -1, -1 }, { -1, -1, -1 } } },
        { "no paging, rows", 5, 0, 400, false, 0, { { 0, 1 }, { 2, 3 }, { 4, -1 } } },
        { "no paging, columns", 5, -2, 400, true, 0, { { 0, 3 }, { 1, 4 }, { 2, -1 } } },
        { "one column", 3, 10, 200, false, 0, { { 0 }, { 1 }, { 2 } } },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        build(c.n, c.pageSize, c.width);
        view->m_verticalOrder = c.vertical;
        view->m_table.updateContent();
        view->setPage(c.page, false);
        EXPECT_EQ(grid(), c.expected);
    }

    // Row counts across the pages of 23 children: 4, 4, 1 by rows; 4 on every page by columns.
    build(23, 10);
    std::vector<int> rows;
    for (int page = 0; page < 3; ++page)
    {
        view->setPage(page, false);
        rows.push_back(view->getNumRows());
    }
    EXPECT_EQ(rows, (std::vector<int> { 4, 4, 1 }));
    view->m_verticalOrder = true;
    view->m_table.updateContent();
    rows.clear();
    for (int page = 0; page < 3; ++page)
    {
        view->setPage(page, false);
        rows.push_back(view->getNumRows());
    }
    EXPECT_EQ(rows, (std::vector<int> { 4, 4, 4 }));
}

TEST_F(PagedTree, ColumnsFitTheWidth)
{
    build(23, 10);
    struct Case
    {
        int width, columns;
    };
    for (auto const c :
         { Case { 400, 2 }, Case { 1300, 6 }, Case { 2000, 6 }, Case { 100, 1 }, Case { 0, 1 }, Case { 540, 3 } })
    {
        view->setSize(c.width, 300);
        EXPECT_EQ(view->m_columns, c.columns) << c.width;
        for (int id = 1; id <= view->m_maxColumns; ++id)
            EXPECT_EQ(view->m_table.getHeader().isColumnVisible(id), id <= c.columns) << c.width << " " << id;
        EXPECT_EQ(view->m_table.getBounds(), juce::Rectangle<int>(0, 0, c.width, 300 - 28));
    }
    // The strip: 50-pixel buttons from the left edge, along the bottom 28 pixels.
    view->setSize(540, 228);
    ASSERT_EQ(view->m_pages.size(), 6);
    for (int i = 0; i < view->m_pages.size(); ++i)
        EXPECT_EQ(view->m_pages[i]->getBounds(), juce::Rectangle<int>(50 * i, 200, 50, 28)) << i;
}

TEST_F(PagedTree, StripButtonsAndNavigation)
{
    struct Case
    {
        char const* name;
        int n, pageSize;
        char const* strip;
    };
    Case const cases[] = {
        { "23 children", 23, 10, "BACK PREV- P1* P2 P3 NEXT" },
        { "60 children", 60, 10, "BACK PREV- P1* P2 P3 P4 P5 NEXT" },
        { "no children", 0, 10, "BACK PREV- NEXT-" },
        { "page size 0", 23, 0, "BACK PREV- P1* NEXT-" },
        { "page size below 0", 23, -1, "BACK PREV- P1* NEXT-" },
        { "exactly one page", 10, 10, "BACK PREV- P1* NEXT-" },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        build(c.n, c.pageSize);
        EXPECT_EQ(strip(), c.strip);
    }

    // At the root BACK is disabled and does nothing.
    build(3, 10);
    view->setCurrentItem(root.get());
    EXPECT_EQ(strip(), "BACK- PREV- P1* NEXT-");
    view->setPage(TreeSoleView::BACK, true);
    EXPECT_EQ(view->m_pCurrentItem, root.get());

    // NEXT shows the next page, and past the range's last page the next range; PREV the
    // previous page, and before the range's first the last of the previous range.
    build(23, 10);
    view->setPage(TreeSoleView::NEXT_RANGE, true);
    EXPECT_EQ(strip(), "BACK PREV P1 P2* P3 NEXT") << "a second page: NEXT goes to it";
    view->setPage(TreeSoleView::NEXT_RANGE, true);
    EXPECT_EQ(strip(), "BACK PREV P1 P2 P3* NEXT-");
    view->setPage(TreeSoleView::PREV_RANGE, true);
    EXPECT_EQ(strip(), "BACK PREV P1 P2* P3 NEXT");
    build(60, 10);
    view->setPage(4, true);
    view->setPage(TreeSoleView::NEXT_RANGE, true);
    EXPECT_EQ(strip(), "BACK PREV P6* NEXT-");
    EXPECT_EQ(grid().front().front(), 50);
    view->setPage(TreeSoleView::NEXT_RANGE, true); // disabled
    EXPECT_EQ(strip(), "BACK PREV P6* NEXT-");
    view->setPage(TreeSoleView::PREV_RANGE, true);
    EXPECT_EQ(strip(), "BACK PREV P1 P2 P3 P4 P5* NEXT");
    // Page steps: within the range, then over its edge through NEXT.
    view->setPage(TreeSoleView::NEXT_PAGE, false);
    EXPECT_EQ(strip(), "BACK PREV P6* NEXT-");
    view->setPage(TreeSoleView::PREV_PAGE, false);
    EXPECT_EQ(strip(), "BACK PREV P1 P2 P3 P4 P5* NEXT");
    view->setPage(0, false);
    view->setPage(TreeSoleView::PREV_PAGE, false);
    EXPECT_EQ(strip(), "BACK PREV- P1* P2 P3 P4 P5 NEXT");
    view->setPage(42, false); // no such button
    EXPECT_EQ(strip(), "BACK PREV- P1* P2 P3 P4 P5 NEXT");

    // No children: the grid is empty and a click on the table goes to the current node.
    build(0, 10);
    EXPECT_EQ(view->getNumRows(), 0);
    log.clear();
    view->mouseUp(releaseOn(view->m_table, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier)));
    EXPECT_EQ(log, (std::vector<std::string> { "click lib" }));
}

TEST_F(PagedTree, BackShowsThePageOfTheFolderLeftWithTheCursorOnIt)
{
    build(30, 10, 540, { 26 });
    view->m_focusIndex = 3;
    view->setPage(2, true);
    EXPECT_EQ(view->m_focusIndex, 20); // first tile of the page chosen
    clickTile(26);
    EXPECT_EQ(view->m_pCurrentItem->getUniqueName(), "c26");
    EXPECT_EQ(view->m_focusIndex, 0);
    EXPECT_EQ(log, (std::vector<std::string> { "click c26" }));

    view->setPage(TreeSoleView::BACK, true);
    EXPECT_EQ(view->m_pCurrentItem, lib);
    EXPECT_EQ(strip(), "BACK PREV P1 P2 P3* NEXT-");
    EXPECT_EQ(view->m_focusIndex, 26);
    EXPECT_TRUE(lib->getSubItem(26)->isOpen()); // the view does not close what it passes

    // Without a cursor the cursor stays off through every move.
    view->m_focusIndex = -1;
    view->setCurrentItem(static_cast<Node*>(lib->getSubItem(26)));
    view->setPage(TreeSoleView::BACK, true);
    view->setPage(1, true);
    EXPECT_EQ(view->m_focusIndex, -1);
}

TEST_F(PagedTree, TileClicksByButtonAndModifiers)
{
    build(12, 10, 540, { 3 });
    // Right click: only the item; a folder is not entered.
    clickTile(3, juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ(view->m_pCurrentItem, lib);
    // Left click with shift held: only the item.
    clickTile(3, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier));
    EXPECT_EQ(view->m_pCurrentItem, lib);
    // Left click on a file: the item, nothing else changes.
    clickTile(4);
    EXPECT_EQ(view->m_pCurrentItem, lib);
    // A release outside the tile is no click.
    view->mouseUp(releaseOn(*tileOf(5), juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), { -3, 5 }));
    // Double click.
    view->mouseDoubleClick(releaseOn(*tileOf(6), juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier)));
    // Left click on a folder: entered, then the item is told.
    clickTile(3);
    EXPECT_EQ(view->m_pCurrentItem->getUniqueName(), "c3");
    EXPECT_EQ(log, (std::vector<std::string> { "right c3", "click c3", "click c4", "double c6", "click c3" }));
    EXPECT_EQ(view->m_pCurrentItem->getSubItem(0), tileOf(0)->m_pItem);
}

TEST_F(PagedTree, KeypadPicksTheNthTileOfThePage)
{
    build(23, 10, 540, { 14 });
    testing_support::LogCapture capture;
    view->setPage(1, false);
    view->simulateItemClick(4);
    EXPECT_EQ(log, (std::vector<std::string> { "click c14" }));
    EXPECT_EQ(view->m_pCurrentItem->getUniqueName(), "c14");

    view->setCurrentItem(lib);
    view->setPage(2, false);
    log.clear();
    view->simulateItemClick(4); // page 3 holds 20 to 22 only
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(capture.contains("Cannot select file/directory 5", spdlog::level::err));

    int absolute = 7;
    view->simulateItemClick(0, &absolute);
    EXPECT_EQ(log, (std::vector<std::string> { "click c7" }));
}

TEST_F(PagedTree, FindsItemsByNameAndIdentifier)
{
    build(5, 10, 540, { 2 });
    view->setCurrentItem(root.get());
    lib->setOpen(false);
    // A failed search closes again what it opened; a found item stays open with its path.
    EXPECT_EQ(TreeSoleView::findItemByUniqueName(root.get(), "nothing"), nullptr);
    EXPECT_FALSE(lib->isOpen());
    EXPECT_TRUE(view->setCurrentItemByUniqueName("inner2"));
    EXPECT_EQ(view->m_pCurrentItem->getUniqueName(), "inner2");
    EXPECT_TRUE(lib->isOpen());
    EXPECT_FALSE(view->setCurrentItemByUniqueName("nothing"));

    view->setCurrentFromIdentifierString("/root/lib/c2");
    EXPECT_EQ(view->m_pCurrentItem->getUniqueName(), "c2");
    view->setCurrentFromIdentifierString("/root/missing");
    EXPECT_EQ(view->m_pCurrentItem->getUniqueName(), "c2");

    TreeSoleView empty;
    EXPECT_FALSE(empty.setCurrentItemByUniqueName("lib"));
    EXPECT_TRUE(empty.m_pages.isEmpty());
    EXPECT_EQ(empty.getNumRows(), 0);
}

/** A desktop window that can drag, holding the view. */
struct DragWindow : juce::Component, juce::DragAndDropContainer
{
    explicit DragWindow(TreeSoleView& view)
    {
        addAndMakeVisible(view);
        setBounds(20, 20, view.getWidth(), view.getHeight());
        addToDesktop(0);
        setVisible(true);
    }
    ~DragWindow() override
    {
        removeAllChildren();
        removeFromDesktop();
    }

    /** Presses the left button on component, moves by 30 pixels in steps, and reports
        the drag's description while the button is still down. */
    juce::var dragFrom(juce::Component& component)
    {
        auto* peer = getPeer();
        auto const start = getLocalPoint(&component, component.getLocalBounds().getCentre()).toFloat();
        auto const left = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier);
        auto send = [&](juce::Point<float> at, juce::ModifierKeys mods) {
            peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                   juce::MouseInputSource::defaultPressure, 0.0f, juce::Time::currentTimeMillis());
        };
        send(start, {});
        send(start, left);
        for (float dx = 5.0f; dx <= 30.0f; dx += 5.0f)
            send(start + juce::Point<float>(dx, 0.0f), left);
        auto const description = isDragAndDropActive() ? getCurrentDragDescription() : juce::var();
        send(start + juce::Point<float>(30.0f, 0.0f), {});
        return description;
    }
};

struct Action : TreeSoleView::ICustomAction
{
    bool isActionEnabled() override { return enabled; }
    juce::String getActionText() override { return "LOAD"; }
    juce::Colour getActionColour() override { return juce::Colours::yellow; }
    void actionClick() override { ++clicks; }
    bool enabled = true;
    int clicks = 0;
};

// A drag of a tile carries the item's description; an item without one does not drag.
TEST_F(PagedTree, DraggingATileCarriesItsDescription)
{
    testing_support::withPrivateDisplay([this] {
        build(5, 10);
        static_cast<Node*>(lib->getSubItem(1))->m_drag = "style:c1";
        DragWindow window(*view);
        testing_support::pumpMessages(50);
        EXPECT_EQ(window.dragFrom(*tileOf(1)).toString(), "style:c1");
        // The drag ends with the release, on the drag image's next check.
        EXPECT_TRUE(testing_support::pumpUntil([&] { return !window.isDragAndDropActive(); }, 3000));
        EXPECT_TRUE(window.dragFrom(*tileOf(2)).isVoid());
    });
}

// The performer's view of a page: numbered tiles, one selected, one under the cursor,
// the strip on P2 with its orange bar, an action at the right edge.
TEST_F(PagedTree, TileGridSnapshot)
{
    build(23, 10, 540);
    Action action;
    view->m_pCustomAction = &action;
    view->createPages(view->m_pCurrentItem, 0);
    view->m_focusIndex = 0;
    view->setPage(1, true);
    EXPECT_EQ(view->m_focusIndex, 10);
    static_cast<Node*>(lib->getSubItem(14))->m_selected = true;
    view->setPage(TreeSoleView::ACTION, true);
    EXPECT_EQ(action.clicks, 1);
    EXPECT_EQ(strip(), "BACK PREV P1 P2* P3 NEXT LOAD");
    EXPECT_EQ(view->m_pages.getLast()->getBounds(), juce::Rectangle<int>(490, 200, 50, 28));

    // Shown on the window's background, as in the application.
    auto const image = testing_support::snapshotOn(*view, kormi::ui::Constants::Color::BACKGROUND_WINDOW,
                                                   "kormi/ui/tree_sole_view.png");
    // Tile of child 10 (row 0, column 1): focused border; 14 (row 1, column 2): selected.
    EXPECT_EQ(image.getPixelAt(4 + 12, 4 + 1), juce::Colour(0xFF41B0B0)) << "focused";
    EXPECT_EQ(image.getPixelAt(180 + 4 + 12, 50 + 4 + 1), kormi::ui::Constants::Color::SELECTION_MENU) << "selected";
    EXPECT_EQ(image.getPixelAt(360 + 4 + 12, 4 + 1), juce::Colour(0xFF4F6785)) << "plain";
    // Number tags: ink in the 24-pixel tag of each tile, white digits on the plain border,
    // dark ones on the focused border (too light for white).
    for (int column = 0; column < 3; ++column)
    {
        bool const focused = column == 0;
        EXPECT_GT(testing_support::countWhere(image, { 180 * column + 5, 5, 24, 40 },
                                              [focused](juce::Colour c) {
                                                  return focused ? c.getBrightness() < 0.4f : c.getBrightness() > 0.9f;
                                              }),
                  5)
            << column;
    }
    // The current page's bar over P2.
    EXPECT_EQ(image.getPixelAt(175, 201), kormi::ui::Constants::Color::TAB_INDICATOR);
    EXPECT_NE(image.getPixelAt(125, 201), kormi::ui::Constants::Color::TAB_INDICATOR);
    // Its white label; the other page numbers grey, BACK blue-grey, the action yellow.
    EXPECT_GT(testing_support::countWhere(
                  image, { 150, 209, 50, 19 },
                  [](juce::Colour c) { return c.getBrightness() > 0.9f && c.getSaturation() < 0.1f; }),
              5);
    EXPECT_GT(testing_support::countWhere(
                  image, { 490, 209, 50, 19 },
                  [](juce::Colour c) { return c.getRed() > 200 && c.getGreen() > 200 && c.getBlue() < 80; }),
              5);
    // A separator at the left edge of every strip button but BACK, over the text area
    // less 2 pixels at each end: y 211 to 225.
    juce::Colour const separator(0xFF787882);
    for (int i = 0; i < view->m_pages.size(); ++i)
    {
        auto const* page = view->m_pages[i];
        auto const line = testing_support::boundsWhere(image, { page->getX(), 200, 1, 28 },
                                                       [&](juce::Colour c) { return c == separator; });
        if (page->m_index == TreeSoleView::BACK)
            EXPECT_TRUE(line.isEmpty());
        else
            EXPECT_EQ(line, juce::Rectangle<int>(page->getX(), 211, 1, 15)) << page->getText();
    }
}

// A row of a classic tree view: the icon in (2, 2, 28, h - 4), proportions kept and
// centred, the text from x 32; an image when there is no icon, never enlarged.
TEST(TreeSolePainting, TreeRowIconAndText)
{
    auto paint = [](juce::Drawable const* icon, juce::Image const* picture) {
        juce::Image image(juce::Image::ARGB, 300, 24, true);
        juce::Graphics g(image);
        g.fillAll(juce::Colours::black);
        TreeSoleView::Item::paintAsItem(g, 300, 24, icon, picture, "Bossa Nova.sty");
        return image;
    };
    juce::DrawableRectangle square;
    square.setRectangle(juce::Parallelogram<float>({ 0.0f, 0.0f, 10.0f, 10.0f }));
    square.setFill(juce::Colours::red);
    auto const red = [](juce::Colour c) { return c.getRed() > 200 && c.getGreen() < 60; };
    auto const white = [](juce::Colour c) { return c.getBrightness() > 0.9f && c.getSaturation() < 0.1f; };

    auto const withIcon = paint(&square, nullptr);
    EXPECT_EQ(testing_support::boundsWhere(withIcon, withIcon.getBounds(), red), juce::Rectangle<int>(6, 2, 20, 20));
    auto const text = testing_support::boundsWhere(withIcon, withIcon.getBounds(), white);
    EXPECT_GE(text.getX(), 32);
    EXPECT_NEAR(text.getCentreY(), 12, 2);

    juce::Image small(juce::Image::ARGB, 8, 8, true);
    small.clear(small.getBounds(), juce::Colours::red);
    auto const withImage = paint(nullptr, &small);
    EXPECT_EQ(testing_support::boundsWhere(withImage, withImage.getBounds(), red), juce::Rectangle<int>(12, 8, 8, 8));
    EXPECT_EQ(testing_support::boundsWhere(paint(nullptr, nullptr), { 0, 0, 32, 24 }, red), juce::Rectangle<int>());
    EXPECT_EQ(testing_support::boundsWhere(paint(nullptr, nullptr), withImage.getBounds(), white).getX(), text.getX())
        << "no picture: the text starts at the same place";
}

// A tile with number -1 has no tag; a pressed tile moves right and down; details put
// the name at the top.
TEST(TreeSolePainting, TileGeometry)
{
    auto paint = [](int number, bool down, juce::String const& details) {
        juce::Image image(juce::Image::ARGB, 200, 50, true);
        juce::Graphics g(image);
        TreeSoleView::Item::paintAsButton(nullptr, { 0, 0, 200, 50 }, g, false, down, false, false, nullptr, nullptr,
                                          number, "Name", details);
        return image;
    };
    auto const white = [](juce::Colour c) { return c.getBrightness() > 0.95f && c.getSaturation() < 0.1f; };

    auto const tagged = paint(0, false, {});
    auto const plain = paint(-1, false, {});
    // The tag is the border colour at (1..25); without one the body starts at x 1.
    EXPECT_EQ(tagged.getPixelAt(10, 25), juce::Colour(0xFF4F6785));
    EXPECT_NE(plain.getPixelAt(10, 25), juce::Colour(0xFF4F6785));
    // The name: after tag (24), content inset (7), icon square (34 high) and gap (6).
    auto const nameTagged = testing_support::boundsWhere(tagged, { 40, 0, 160, 50 }, white);
    auto const namePlain = testing_support::boundsWhere(plain, { 0, 0, 200, 50 }, white);
    EXPECT_NEAR(nameTagged.getX(), 1 + 24 + 7 + 34 + 6, 2);
    EXPECT_NEAR(namePlain.getX(), 1 + 7 + 34 + 6, 2);
    EXPECT_NEAR(namePlain.getCentreY(), 25, 2); // centred without details

    auto const withDetails = paint(-1, false, "5 Mar 2024 - 12 KB");
    auto const nameTop = testing_support::boundsWhere(withDetails, { 0, 0, 200, 25 }, white);
    EXPECT_LT(nameTop.getY(), 16);
    EXPECT_GT(testing_support::countWhere(
                  withDetails, { 0, 30, 200, 20 },
                  [](juce::Colour c) { return std::abs(c.getRed() - 0x96) < 30 && c.getSaturation() < 0.1f; }),
              5);

    // Pressed, the inner area starts a pixel lower and further right: the border shows there.
    auto const pressed = paint(-1, true, {});
    EXPECT_NE(plain.getPixelAt(100, 1), juce::Colour(0xFF4F6785));
    EXPECT_EQ(pressed.getPixelAt(100, 1), juce::Colour(0xFF4F6785));
    EXPECT_NE(plain.getPixelAt(1, 25), juce::Colour(0xFF4F6785));
    EXPECT_EQ(pressed.getPixelAt(1, 25), juce::Colour(0xFF4F6785));
}
} // namespace tree_sole_view_test
} // namespace
