/*
 * Shows the children of one tree node at a time as a grid of tiles in a table, with a strip of
 * page buttons below it. Entering or leaving a node sets m_pCurrentItem, rebuilds the strip in
 * createPages and refreshes the table; setPage changes m_pCurrentPage and refreshes it too. The
 * table then asks for its rows and cells, and getCellItem turns page, row and column into a child
 * index. Both pointers must therefore be up to date before updateContent is called. Mouse events
 * of the tiles come back to the view, where mouseUp decides between entering a node, leaving it
 * and passing the click on.
 */
#include "kormi/ui/TreeSoleView.h"

#include <spdlog/spdlog.h>

namespace kormi::ui
{
namespace
{
namespace tree_sole_view
{
constexpr int DEFAULT_MAX_PAGE_ITEMS = 10;
constexpr int COLUMN_INITIAL_WIDTH = 110;

int divideRoundingUp(int numerator, int denominator)
{
    // 23 items at 10 per page give 32 / 10 = 3 pages, and 0 items give 0 pages.
    return denominator <= 0 ? 0 : (numerator + denominator - 1) / denominator;
}

/** The event moved onto component: the item calls that may replace the tile that got it
    see the view instead. */
juce::MouseEvent retarget(juce::MouseEvent const& event, juce::Component* component)
{
    // getEventRelativeTo changes the event's component but keeps the original one, which would
    // still be the tile. The event is rebuilt so that both name the given component.
    auto const relative = event.getEventRelativeTo(component);
    return { event.source,
             relative.position,
             event.mods,
             event.pressure,
             event.orientation,
             event.rotation,
             event.tiltX,
             event.tiltY,
             component,
             component,
             event.eventTime,
             relative.mouseDownPosition,
             event.mouseDownTime,
             event.getNumberOfClicks(),
             event.mouseWasDraggedSinceMouseDown() };
}

/** A left click at (1, 1) that no component made, for keypad and controller picks. */
juce::MouseEvent madeUpLeftClick()
{
    // Both component pointers are null, so an itemClicked that gets this event must not rely on
    // eventComponent.
    return { juce::Desktop::getInstance().getMainMouseSource(),
             { 1.0f, 1.0f },
             juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier),
             0.0f,
             0.0f,
             0.0f,
             0.0f,
             0.0f,
             nullptr,
             nullptr,
             juce::Time(),
             { 1.0f, 1.0f },
             juce::Time(),
             1,
             false };
}

TreeSoleView::Item* childAt(juce::TreeViewItem const* node, int index)
{
    // Callers use the null result for empty cells and positions past the end, so they need no
    // range check of their own.
    if (node == nullptr || index < 0 || index >= node->getNumSubItems())
        return nullptr;
    return dynamic_cast<TreeSoleView::Item*>(node->getSubItem(index));
}
/*  JUCE's identifier-string walk (TreeViewItem's own is private): "/" + the unique name
    with each "/" as "\\" per level; opens the items on the way and closes again those
    it opened on a path that led nowhere.
*/
juce::TreeViewItem* findFromIdentifier(juce::TreeViewItem* item, juce::String const& identifier)
{
    // An item "a/b" with a child "c" is found as "/a\b/c": the slash inside a name must not look
    // like a level.
    auto const id = "/" + item->getUniqueName().replaceCharacter('/', '\\');
    if (id == identifier)
        return item;
    // The added "/" keeps "/ab" from counting as a path below "/a".
    if (!identifier.startsWith(id + "/"))
        return nullptr;
    auto const rest = identifier.substring(id.length());
    bool const wasOpen = item->isOpen();
    // Items may create their children only when opened, so this comes before the children are
    // counted. On success the items stay open, since the result lies below them.
    item->setOpen(true);
    for (int i = 0; i < item->getNumSubItems(); ++i)
        if (auto* found = findFromIdentifier(item->getSubItem(i), rest))
            return found;
    item->setOpen(wasOpen);
    return nullptr;
}
} // namespace tree_sole_view
} // namespace

int TreeSoleView::maxPageItems()
{
    // A value below 1 turns paging off: the callers then put all children on one page.
    return m_maxPageItemsSource_S ? m_maxPageItemsSource_S() : tree_sole_view::DEFAULT_MAX_PAGE_ITEMS;
}

//==============================================================================
TreeSoleView::TreeSoleView()
{
    // All columns are created once, with ids from 1; resized() only shows or hides them. The
    // header is invisible but still defines the columns.
    auto& header = m_table.getHeader();
    for (int id = 1; id <= m_maxColumns; ++id)
        header.addColumn({}, id, tree_sole_view::COLUMN_INITIAL_WIDTH, m_cellWidth, -1,
                         juce::TableHeaderComponent::visible);
    header.setStretchToFitActive(true);
    m_table.setHeaderHeight(0);
    header.setSize(0, 0);
    header.setVisible(false);
    // No vertical scroll bar is shown, yet the rows can still be scrolled vertically.
    m_table.getViewport()->setScrollBarsShown(false, true, true, false);
    m_table.setRowHeight(m_rowHeight);
    m_table.setModel(this);
    addAndMakeVisible(m_table);
    // Without nested children: each tile registers the view itself in refreshComponentForCell, so
    // an event's component tells table and tile apart.
    m_table.addMouseListener(this, false);
}

TreeSoleView::~TreeSoleView()
{
    // The model goes first, so the table no longer asks a view that is being taken apart for
    // cells.
    m_table.setModel(nullptr);
    m_table.removeMouseListener(this);
    for (auto* page : m_pages)
        removeChildComponent(page);
    m_pCurrentPage = nullptr;
    m_pages.clear();
}

//==============================================================================
void TreeSoleView::setRootItem(Item* item)
{
    // Must be set before enterNode: createPages compares the current node with the root to decide
    // whether BACK is enabled.
    m_pRootItem = item;
    enterNode(item);
}

void TreeSoleView::setCurrentItem(Item* item)
{
    enterNode(item);
}

void TreeSoleView::makeCurrent(Item* item)
{
    // Changes neither strip nor grid; callers follow it with createPages and updateContent.
    m_pCurrentItem = item;
    m_currentIdentifier = item != nullptr ? item->getItemIdentifierString() : juce::String();
}

void TreeSoleView::enterNode(Item* item)
{
    // Comes first because createPages reads m_pCurrentItem for the state of the BACK, PREV and
    // NEXT buttons. With a null item the strip ends up empty and the grid has no rows.
    makeCurrent(item);
    if (item != nullptr)
    {
        item->m_pOwner = this;
        // A focus further on belonged to the node being left and returns to the first tile; a
        // negative index stays as it is.
        if (m_focusIndex >= 1)
            m_focusIndex = 0;
        // Opening may be what creates the children, so it precedes handing them their owner and
        // counting them for the pages.
        item->setOpen(true);
        for (int i = 0; i < item->getNumSubItems(); ++i)
            if (auto* child = tree_sole_view::childAt(item, i))
                child->m_pOwner = this;
    }
    createPages(item, 0);
    m_table.updateContent();
}

bool TreeSoleView::onSearchPath(juce::Array<Item*> const& path, Item const* item)
{
    // Stops the search from descending without end when a node leads back to one of its ancestors,
    // either as the same object or as a new one with the same identity. An empty identity matches
    // nothing, which leaves the pointer comparison.
    auto const identity = item->getSearchIdentity();
    for (auto* entry : path)
        if (entry == item || (identity.isNotEmpty() && entry->getSearchIdentity() == identity))
            return true;
    return false;
}

TreeSoleView::Item* TreeSoleView::findItemByUniqueName(Item* item, juce::String const& name)
{
    juce::Array<Item*> path;
    return findItemByUniqueName(item, name, path);
}

TreeSoleView::Item* TreeSoleView::findItemByUniqueName(Item* item, juce::String const& name, juce::Array<Item*>& path)
{
    if (item == nullptr)
        return nullptr;
    // Tested before the container check, so leaves can be found too. The walk is depth first, and
    // the first match in child order wins.
    if (item->getUniqueName() == name)
        return item;
    // mayHoldUniqueName lets an item rule out its whole subtree before it is opened.
    if (!item->mightContainSubItems() || !item->mayHoldUniqueName(name) || onSearchPath(path, item))
        return nullptr;

    bool const wasOpen = item->isOpen();
    // When the name is found below, this item stays open, because closing it could delete the
    // result.
    item->setOpen(true);
    path.add(item);
    for (int i = 0; i < item->getNumSubItems(); ++i)
        if (auto* found = findItemByUniqueName(tree_sole_view::childAt(item, i), name, path))
            return found;
    // The path holds ancestors only, so siblings with the same identity are still searched, each
    // in its turn.
    path.removeLast();
    if (!wasOpen)
        item->setOpen(false);
    return nullptr;
}

bool TreeSoleView::setCurrentItemByUniqueName(juce::String const& name)
{
    if (m_pRootItem == nullptr)
        return false;
    // The search starts at the root, not at the current node; when it fails, the view stays where
    // it is.
    auto* found = findItemByUniqueName(m_pRootItem, name);
    if (found == nullptr)
        return false;
    enterNode(found);
    return true;
}

void TreeSoleView::setCurrentFromIdentifierString(juce::String const& identifier)
{
    if (m_pRootItem == nullptr)
        return;
    if (auto* found = dynamic_cast<Item*>(tree_sole_view::findFromIdentifier(m_pRootItem, identifier)))
        enterNode(found);
}

//==============================================================================
void TreeSoleView::createPages(Item const* item, int firstPage)
{
    // Deletes every button of the strip, possibly the one whose click led here. No Page pointer
    // taken before a call to this method may be used after it.
    for (auto* page : m_pages)
        removeChildComponent(page);
    m_pCurrentPage = nullptr;
    m_pages.clear();

    if (item != nullptr)
    {
        int const m = maxPageItems();
        int const n = item->getNumSubItems();
        // With paging on, a node without children has 0 pages: no numbered button is made,
        // m_pCurrentPage stays null and the grid is empty. With paging off there is one page even
        // then.
        int const pages = m < 1 ? 1 : tree_sole_view::divideRoundingUp(n, m);
        int const shown = juce::jmin(pages, m_maxPageButtons);

        auto add = [this](int index, bool enabled) {
            auto* page = m_pages.add(new Page(this, index));
            if (!enabled)
            {
                page->setEnabled(false);
                page->setMouseCursor(juce::MouseCursor::NormalCursor);
            }
            return page;
        };

        // BACK has to be the first button, since setPage reads its enabled state through
        // m_pages.getFirst().
        add(BACK, m_pCurrentItem != m_pRootItem);
        add(PREV_RANGE, true);
        // With 7 pages, 5 buttons and firstPage 5 this adds the indices 5 and 6; the second limit
        // cuts the range at the last page.
        if (shown >= 1 && firstPage != pages)
            for (int index = firstPage; index < firstPage + shown && index <= pages - 1; ++index)
                add(index, true);
        add(NEXT_RANGE, true);
        if (m_pCustomAction != nullptr)
            add(ACTION, m_pCustomAction->isActionEnabled());

        for (auto* page : m_pages)
        {
            addAndMakeVisible(page);
            // Control buttons have negative indices, so the first numbered page becomes the
            // current one.
            if (m_pCurrentPage == nullptr && page->m_index >= 0)
                m_pCurrentPage = page;
        }
    }
    // PREV and NEXT were added as enabled; their real state depends on the current page, which is
    // known only now.
    updateNavigation();
    updatePagesLayout();
}

void TreeSoleView::moveRange(int direction, bool notify)
{
    if (m_pCurrentItem == nullptr || direction == 0)
        return;
    int const m = maxPageItems();
    int const pages = m < 1 ? 1 : tree_sole_view::divideRoundingUp(m_pCurrentItem->getNumSubItems(), m);
    int const p = juce::jmax(0, currentPageIndex());
    // Ranges start at multiples of m_maxPageButtons. With 5 buttons and page 7, the current range
    // starts at 7 - 2 = 5, the next at 10 and the previous at 0.
    int const start = p - (p % m_maxPageButtons) + (direction > 0 ? m_maxPageButtons : -m_maxPageButtons);
    // Past either end the strip is left as it is.
    if (start < 0 || start >= pages)
        return;
    createPages(m_pCurrentItem, start);
    // Forward, createPages has already chosen the wanted first page. Backward, the loop takes the
    // last one, so that going back from page 5 lands on page 4 and not on page 0.
    Page* page = direction > 0 ? m_pCurrentPage : nullptr;
    if (direction < 0)
        for (auto* candidate : m_pages)
            if (candidate->m_index >= 0)
                page = candidate;
    if (page != nullptr)
        setPage(page, notify);
    else
        m_table.updateContent();
}

void TreeSoleView::updateNavigation()
{
    int const m = maxPageItems();
    int const n = m_pCurrentItem != nullptr ? m_pCurrentItem->getNumSubItems() : 0;
    int const pages = m < 1 ? 1 : tree_sole_view::divideRoundingUp(n, m);
    int const current = currentPageIndex();
    for (auto* page : m_pages)
    {
        if (page->m_index != PREV_RANGE && page->m_index != NEXT_RANGE)
            continue;
        // Compared with all pages of the node, not with the range in the strip, so NEXT stays
        // enabled at the range's edge and can move it. Without a current page both buttons are
        // disabled.
        bool const enabled = current >= 0 && (page->m_index == PREV_RANGE ? current > 0 : current < pages - 1);
        page->setEnabled(enabled);
        page->setMouseCursor(enabled ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    }
}

void TreeSoleView::updatePagesLayout()
{
    // The strip is whatever height the table leaves free, so the table's bounds must be set before
    // this runs.
    int const top = juce::jmin(m_table.getHeight(), getHeight());
    juce::Rectangle<float> const strip(0.0f, (float) top, (float) getWidth(), (float) (getHeight() - top));

    auto item = [&strip](juce::Component& component) {
        return juce::FlexItem(component)
            .withMinWidth((float) STRIP_BUTTON_WIDTH)
            .withMinHeight(strip.getHeight())
            .withFlex(0.0f, 1.0f, 0.0f);
    };

    juce::FlexBox row(juce::FlexBox::Direction::row, juce::FlexBox::Wrap::noWrap, juce::FlexBox::AlignContent::center,
                      juce::FlexBox::AlignItems::stretch, juce::FlexBox::JustifyContent::flexStart);
    // The action button is kept out of the row and laid out by a second box, which pushes it to
    // the right end of the strip.
    Page* action = nullptr;
    for (auto* page : m_pages)
    {
        if (page->m_index == ACTION)
            action = page;
        else
            row.items.add(item(*page));
    }
    row.performLayout(strip);

    if (action != nullptr)
    {
        juce::FlexBox end(juce::FlexBox::Direction::row, juce::FlexBox::Wrap::noWrap,
                          juce::FlexBox::AlignContent::flexEnd, juce::FlexBox::AlignItems::stretch,
                          juce::FlexBox::JustifyContent::flexEnd);
        end.items.add(item(*action));
        end.performLayout(strip);
    }
}

TreeSoleView::Page* TreeSoleView::findPage(int index) const
{
    // A page number outside the range in the strip has no button and gives null, which setPage
    // takes as the sign to move the range.
    for (auto* page : m_pages)
        if (page->m_index == index)
            return page;
    return nullptr;
}

int TreeSoleView::currentPageIndex() const
{
    return m_pCurrentPage != nullptr ? m_pCurrentPage->m_index : -1;
}

void TreeSoleView::setPage(Page* page, bool notify)
{
    // Only the pointer value is compared, so a button that is no longer in the strip is ignored
    // without being touched. In the rest of the method, notify decides whether m_focusIndex
    // follows the page.
    if (page == nullptr || !m_pages.contains(page))
        return;

    int const m = maxPageItems();
    if (page->m_index < 0)
    {
        int const p = juce::jmax(0, currentPageIndex());
        switch (page->m_index)
        {
            case ACTION:
                // Asked again here because the button's own state dates from the last createPages.
                // The current page does not change.
                if (m_pCustomAction != nullptr && m_pCustomAction->isActionEnabled())
                    m_pCustomAction->actionClick();
                return;

            case BACK:
            {
                if (!m_pages.getFirst()->isEnabled() || m_pCurrentItem == nullptr)
                    return;
                auto* parent = dynamic_cast<Item*>(m_pCurrentItem->getParentItem());
                if (parent == nullptr)
                    return;
                // enterNode shows the parent from its first page and deletes the clicked button,
                // so the node being left is remembered to find its place among the parent's
                // children.
                auto* from = m_pCurrentItem;
                enterNode(parent);
                int q = -1;
                for (int i = 0; i < parent->getNumSubItems(); ++i)
                    if (parent->getSubItem(i) == from)
                        q = i;
                // Puts the focus on the tile of the node just left.
                if (notify && m_focusIndex >= 0 && q >= 0)
                    m_focusIndex = q;
                // Child 23 at 10 per page is on page 2. Passing false keeps setPage from moving
                // the focus to the first tile of that page.
                if (q >= 0)
                    if (auto* shownPage = findPage(m < 1 ? 0 : q / m))
                        setPage(shownPage, false);
                return;
            }

            // NEXT and PREV show the next and the previous page; past the edge of the
            // strip's range of page numbers they move the range.
            case NEXT_RANGE:
                if (!page->isEnabled())
                    return;
                if (auto* next = findPage(p + 1))
                {
                    page = next;
                    break;
                }
                moveRange(1, notify);
                return;

            case PREV_RANGE:
                if (!page->isEnabled())
                    return;
                // On page 0 the lookup is skipped: findPage(-1) could match a control button, as
                // those have negative indices.
                if (auto* previous = p >= 1 ? findPage(p - 1) : nullptr)
                {
                    page = previous;
                    break;
                }
                moveRange(-1, notify);
                return;

            default: return;
        }
        if (page == nullptr)
        {
            m_table.updateContent();
            return;
        }
    }

    m_pCurrentPage = page;
    updateNavigation();
    if (notify && m_focusIndex >= 0 && m_pCurrentItem != nullptr)
    {
        // Page 2 at 10 items per page starts at child 20, which gets the focus.
        int const first = m < 1 ? 0 : page->m_index * m;
        if (first < m_pCurrentItem->getNumSubItems())
            m_focusIndex = first;
    }
    // The table works out its cells from m_pCurrentPage, so this follows the assignment above.
    m_table.updateContent();
    for (auto* strip : m_pages)
        strip->repaint();
}

void TreeSoleView::setPage(int index, bool notify)
{
    // These two values are steps relative to the current page, not indices of buttons. If the
    // neighbour has no button, the matching range button is used, and its case in the other
    // overload moves the range. On the last page that button is disabled, so nothing happens.
    if (index == PREV_PAGE || index == NEXT_PAGE)
    {
        if (m_pCurrentPage == nullptr)
            return;
        int const p = m_pCurrentPage->m_index;
        Page* target = nullptr;
        if (index == PREV_PAGE)
        {
            if (p - 1 < 0)
                return;
            target = findPage(p - 1);
            if (target == nullptr)
                target = findPage(PREV_RANGE);
        }
        else
        {
            target = findPage(p + 1);
            if (target == nullptr)
                target = findPage(NEXT_RANGE);
        }
        setPage(target, notify);
        return;
    }
    setPage(findPage(index), notify);
}

//==============================================================================
void TreeSoleView::simulateItemClick(int index, int* absoluteIndex)
{
    if (m_pCurrentItem == nullptr || m_pCurrentPage == nullptr)
        return;
    int const m = maxPageItems();
    // An absolute index ignores the page. Otherwise index 3 on page 2 with 10 items per page means
    // child 23.
    int const position =
        absoluteIndex != nullptr ? *absoluteIndex : (m >= 1 ? m_pCurrentPage->m_index * m + index : index);
    auto* child = tree_sole_view::childAt(m_pCurrentItem, position);
    if (child == nullptr)
    {
        spdlog::error("Cannot select file/directory {0}", index + 1);
        return;
    }
    // The child becomes the current node first and then gets the click, the same order as in
    // mouseUp.
    if (child->mightContainSubItems())
        enterNode(child);
    child->itemClicked(tree_sole_view::madeUpLeftClick());
}

//==============================================================================
int TreeSoleView::getNumRowsHorizontalOrder()
{
    if (m_pCurrentItem == nullptr || m_pCurrentPage == nullptr || m_columns < 1)
        return 0;
    int const m = maxPageItems();
    int const n = m_pCurrentItem->getNumSubItems();
    int const p = m_pCurrentPage->m_index;
    int tiles = n;
    if (m >= 1)
    {
        tiles = m;
        if (p == tree_sole_view::divideRoundingUp(n, m) - 1)
        {
            // Only the last page can be short: 23 items at 10 per page leave 3 tiles on page 2. A
            // remainder of 0, as with 20 items, means that the last page is full.
            tiles = n - (n / m) * m;
            if (tiles == 0)
                tiles = m;
        }
    }
    return tree_sole_view::divideRoundingUp(tiles, m_columns);
}

TreeSoleView::Item* TreeSoleView::getCellItemHorizontalOrder(int row, int columnId)
{
    if (m_pCurrentItem == nullptr || m_pCurrentPage == nullptr || row < 0 || columnId < 1 || columnId > m_columns)
        return nullptr;
    int const m = maxPageItems();
    int const c = m_columns;
    // With 10 items per page and 4 columns, row 2 has tiles in columns 1 and 2 only; column 3
    // would be cell 11 and show an item of the next page.
    if (m >= 1 && row * c + columnId > m)
        return nullptr;
    // Column ids start at 1. On page 2, row 1 and column 2 give 20 + 4 + 2 - 1 = child 25.
    int const first = m >= 1 ? m_pCurrentPage->m_index * m : 0;
    return tree_sole_view::childAt(m_pCurrentItem, first + row * c + columnId - 1);
}

TreeSoleView::Item* TreeSoleView::getCellItemVerticalOrder(int row, int columnId)
{
    if (m_pCurrentItem == nullptr || m_pCurrentPage == nullptr || row < 0 || columnId < 1 || columnId > m_columns)
        return nullptr;
    int const m = maxPageItems();
    int const n = m_pCurrentItem->getNumSubItems();
    int const c = m_columns;
    if (m < 1)
        return tree_sole_view::childAt(m_pCurrentItem, row + tree_sole_view::divideRoundingUp(n, c) * (columnId - 1));
    // Tiles run down each column, whose height is that of a full page: 10 items in 4 columns make
    // 3 rows, so row 1 of column 2 is position 4. In column 4, row 1 would be position 10 and
    // stays empty.
    int const k = row + tree_sole_view::divideRoundingUp(m, c) * (columnId - 1);
    if (k >= m)
        return nullptr;
    return tree_sole_view::childAt(m_pCurrentItem, m_pCurrentPage->m_index * m + k);
}

TreeSoleView::Item* TreeSoleView::getCellItem(int row, int columnId)
{
    return m_verticalOrder ? getCellItemVerticalOrder(row, columnId) : getCellItemHorizontalOrder(row, columnId);
}

int TreeSoleView::getNumRows()
{
    if (!m_verticalOrder)
        return getNumRowsHorizontalOrder();
    if (m_pCurrentItem == nullptr || m_pCurrentPage == nullptr || m_columns < 1)
        return 0;
    int const m = maxPageItems();
    int const n = m_pCurrentItem->getNumSubItems();
    if (m < 1)
        return tree_sole_view::divideRoundingUp(n, m_columns);
    int const p = m_pCurrentPage->m_index;
    if (juce::jmin(n - p * m, m) < 1)
        return 0;
    // A short last page gets as many rows as a full one, because getCellItemVerticalOrder works
    // out the column height from the page size too.
    return tree_sole_view::divideRoundingUp(m, m_columns);
}

juce::Component* TreeSoleView::refreshComponentForCell(int row, int columnId, bool, juce::Component* existing)
{
    auto* item = getCellItem(row, columnId);
    // The item pointer alone could name a new item at a freed one's address: the name
    // must match too.
    if (auto* tile = dynamic_cast<Button*>(existing);
        tile != nullptr && item != nullptr && tile->m_pItem == item && tile->getName() == item->getUniqueName())
        return tile;
    // The table hands over the existing component: it must either be returned or deleted here. The
    // table owns what is returned.
    delete existing;
    if (item == nullptr)
        return nullptr;
    // The tile's name is the item's unique name, which is what the reuse test above compares
    // later.
    auto* tile = new Button(item);
    tile->addMouseListener(this, false);
    return tile;
}

void TreeSoleView::cellClicked(int row, int columnId, juce::MouseEvent const& event)
{
    // A click on a cell without a tile counts as a click on the current node.
    if (getCellItem(row, columnId) == nullptr && m_pCurrentItem != nullptr)
        m_pCurrentItem->itemClicked(event);
}

//==============================================================================
void TreeSoleView::leaveThroughBackEntry(Item* backEntry, juce::MouseEvent const& event)
{
    auto* node = m_pCurrentItem;
    // The entry is usually a child of the node it leaves: it is told first, while it
    // still exists; closing the node may delete it.
    backEntry->itemClicked(event);
    // The entry's own handler may already have moved the view to another node; then there is
    // nothing left to leave.
    if (node == nullptr || m_pCurrentItem != node)
        return;
    auto* parent = dynamic_cast<Item*>(node->getParentItem());
    if (parent == nullptr)
        return;
    node->setOpen(false);
    // Unlike enterNode this leaves m_focusIndex alone and does not open the parent. backEntry must
    // not be used from here on.
    makeCurrent(parent);
    createPages(parent, 0);
    m_table.updateContent();
}

void TreeSoleView::mouseUp(juce::MouseEvent const& event)
{
    auto* source = event.eventComponent;
    if (source == nullptr)
        return;
    auto const at = event.getPosition();
    // A button released outside the component it was pressed on is not a click.
    if (at.x < 0 || at.y < 0 || at.x >= source->getWidth() || at.y >= source->getHeight())
        return;

    if (source == &m_table)
    {
        if (m_pCurrentItem != nullptr)
            m_pCurrentItem->itemClicked(event);
        return;
    }
    auto* tile = dynamic_cast<Button*>(source);
    // Events from anything but a tile with an item, such as the view itself, end here.
    if (tile == nullptr || tile->m_pItem == nullptr)
        return;
    auto* item = tile->m_pItem;
    bool const backEntry = (item->m_flags & Item::BACK_ENTRY) != 0;
    // The flags are compared as a whole: with a modifier key or a second button held, neither case
    // below applies. Shift and a left click on a container therefore only calls its itemClicked
    // and does not enter it.
    auto const buttons = event.mods.getRawFlags();

    if (buttons == juce::ModifierKeys::rightButtonModifier)
    {
        if (backEntry && m_pCurrentItem != nullptr)
            m_pCurrentItem->itemClicked(event);
        item->itemClicked(event);
    }
    else if (buttons == juce::ModifierKeys::leftButtonModifier)
    {
        // Entering or leaving a node replaces the tiles, this one included.
        auto const onView = tree_sole_view::retarget(event, this);
        if (backEntry)
            leaveThroughBackEntry(item, onView);
        else if (!item->mightContainSubItems())
            item->itemClicked(event);
        else
        {
            // The item is already the current node when it is told about the click, so its handler
            // sees the view showing its children.
            enterNode(item);
            item->itemClicked(onView);
        }
    }
    else
        item->itemClicked(event);
}

void TreeSoleView::mouseDoubleClick(juce::MouseEvent const& event)
{
    if (auto* tile = dynamic_cast<Button*>(event.eventComponent); tile != nullptr && tile->m_pItem != nullptr)
        tile->m_pItem->itemDoubleClicked(event);
}

void TreeSoleView::mouseDrag(juce::MouseEvent const& event)
{
    auto* tile = dynamic_cast<Button*>(event.eventComponent);
    if (tile == nullptr || tile->m_pItem == nullptr)
        return;
    auto const description = tile->m_pItem->getDragSourceDescription();
    // A void description marks an item that cannot be dragged.
    if (description.isVoid())
        return;
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor(this);
    if (container == nullptr)
        return;
    auto image = tile->createComponentSnapshot(tile->getLocalBounds(), true, 1.0f);
    image.multiplyAllAlphas(0.6f);
    // A zero offset puts the top left corner of the faded tile image at the pointer.
    juce::Point<int> const offset;
    container->startDragging(description, tile, juce::ScaledImage(image, 1.0), true, &offset, nullptr);
}

void TreeSoleView::resized()
{
    int const before = m_columns;
    // 350 px with cells of 100 px give 3 columns. There is at least one, however narrow the view,
    // and at most m_maxColumns.
    m_columns = juce::jlimit(1, juce::jmax(1, m_maxColumns), m_cellWidth > 0 ? getWidth() / m_cellWidth : 1);
    auto& header = m_table.getHeader();
    for (int id = 1; id <= m_maxColumns; ++id)
        header.setColumnVisible(id, id <= m_columns);
    m_table.setBounds(0, 0, getWidth(), juce::jmax(0, getHeight() - STRIP_HEIGHT));
    updatePagesLayout();
    // The mapping from cells to children depends on the column count, so the tiles have to be
    // fetched again when it changes.
    if (m_columns != before)
        m_table.updateContent();
}

//==============================================================================
TreeSoleView::Button::Button(Item* item) : juce::Button(item->getUniqueName()), m_pItem(item)
{
    // Neither tabbing nor clicking gives a tile the keyboard focus.
    setWantsKeyboardFocus(false);
    setMouseClickGrabsKeyboardFocus(false);
}

void TreeSoleView::Button::paintButton(juce::Graphics& g, bool isMouseOver, bool isButtonDown)
{
    if (m_pItem == nullptr)
        return;
    // In a tile smaller than its two margins the area becomes empty rather than negative. The item
    // itself draws the content.
    juce::Rectangle<int> const area(INSET, INSET, juce::jmax(0, getWidth() - 2 * INSET),
                                    juce::jmax(0, getHeight() - 2 * INSET));
    m_pItem->paintButton(area, g, isMouseOver, isButtonDown);
}

//==============================================================================
TreeSoleView::Page::Page(TreeSoleView* owner, int index) : juce::Button({}), m_pOwner(owner), m_index(index)
{
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

void TreeSoleView::Page::clicked()
{
    // The call may delete this button when the strip is rebuilt, so nothing may follow it.
    if (m_pOwner != nullptr)
        m_pOwner->setPage(this, true);
}

juce::String TreeSoleView::Page::getText() const
{
    switch (m_index)
    {
        case PREV_RANGE: return "PREV";
        case NEXT_RANGE: return "NEXT";
        case BACK: return "BACK";
        case ACTION:
            return m_pOwner != nullptr && m_pOwner->m_pCustomAction != nullptr
                       ? m_pOwner->m_pCustomAction->getActionText()
                       : juce::String();
        // Page numbers are shown from 1: index 0 reads "P1".
        default: return m_index >= 0 ? "P" + juce::String(m_index + 1) : juce::String();
    }
}
} // namespace kormi::ui
