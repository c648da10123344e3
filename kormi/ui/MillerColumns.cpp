/*
 * Turns a tree of items into side-by-side lists, each Column being the model of its own ListBox. A
 * left click selects the item, deselects its siblings and hands it to Child::setItemOnColumn(),
 * which empties the columns to the right, fills the next one and scrolls to the right end.
 * Restoring a path ends in the same method: restoreOpenessFromHierarchy() builds a chain of XML
 * elements, and restorOpenessStateOnColumn() walks it, one column per level. Columns hold plain
 * pointers to items, so the order in which items are closed matters.
 */
#include "kormi/ui/MillerColumns.h"

#include <algorithm>

namespace kormi::ui
{
namespace miller_columns
{
constexpr int FRAME_INSET = 3;
constexpr float FRAME_CORNER = 5.0f;
constexpr int LIST_INSET = 7;
constexpr int MENU_CHECK_MS = 300;
} // namespace miller_columns

//==============================================================================
MillerColumns::Column::Column(Child* owner, int i) : m_pOwner(owner), index(i)
{
    m_list.setModel(this);
    // Read once per column: a rowHeight set later affects just the columns made after that.
    if (owner->rowHeight)
        m_list.setRowHeight(std::max(1, *owner->rowHeight));
    addAndMakeVisible(m_list);
}

MillerColumns::Column::~Column()
{
    // The list is a member and outlives this body; without a model it cannot call back into a
    // column that is being destroyed.
    m_list.setModel(nullptr);
}

juce::TreeViewItem* MillerColumns::Column::subItem(int row) const
{
    if (item == nullptr || row < 0 || row >= item->getNumSubItems())
        return nullptr;
    return item->getSubItem(row);
}

void MillerColumns::Column::deselectAll()
{
    if (item != nullptr)
        for (int i = 0; i < item->getNumSubItems(); ++i)
            if (auto* s = item->getSubItem(i))
                s->setSelected(false, false, juce::sendNotification);
}

void MillerColumns::Column::setItem(juce::TreeViewItem* newItem)
{
    // The old item is closed before the new one opens. Setting the same item again leaves it open,
    // so its sub-items are not reloaded, and merely clears their selection.
    if (newItem != item)
    {
        if (item != nullptr)
            item->setOpenness(juce::TreeViewItem::Openness::opennessClosed);
        item = newItem;
        if (item != nullptr)
            item->setOpenness(juce::TreeViewItem::Openness::opennessOpen);
    }
    else if (item != nullptr)
    {
        deselectAll();
    }
    m_list.updateContent();
    m_list.repaint();
}

void MillerColumns::Column::paint(juce::Graphics& g)
{
    using namespace miller_columns;
    g.setColour(findColour(juce::ListBox::backgroundColourId));
    g.fillRoundedRectangle((float) FRAME_INSET, (float) FRAME_INSET, (float) std::max(0, getWidth() - 2 * FRAME_INSET),
                           (float) std::max(0, getHeight() - 2 * FRAME_INSET), FRAME_CORNER);
}

void MillerColumns::Column::resized()
{
    using namespace miller_columns;
    m_list.setBounds(LIST_INSET, LIST_INSET, std::max(0, getWidth() - 2 * LIST_INSET),
                     std::max(0, getHeight() - 2 * LIST_INSET));
}

int MillerColumns::Column::getNumRows()
{
    return item != nullptr ? item->getNumSubItems() : 0;
}

void MillerColumns::Column::paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected)
{
    // This frame follows the list's own row selection, not the item's selected state, which
    // setSelected() keeps separately.
    if (selected)
    {
        g.setColour(findColour(juce::TreeView::selectedItemBackgroundColourId));
        g.drawRect(1, 1, width - 2, height - 2, 1);
    }
    if (auto* s = subItem(row))
        s->paintItem(g, width, height);
}

void MillerColumns::Column::listBoxItemClicked(int row, juce::MouseEvent const& e)
{
    auto* s = subItem(row);
    if (e.mods.isRightButtonDown())
    {
        if (s != nullptr)
            s->itemClicked(e);
        // The clicked row keeps its frame while a context menu may be open; the timer removes it
        // afterwards.
        startTimer(miller_columns::MENU_CHECK_MS);
        return;
    }
    // setSelected() is told not to deselect other items, so the loop does that itself and leaves
    // just the clicked row's item selected.
    if (item != nullptr)
        for (int i = 0; i < item->getNumSubItems(); ++i)
            if (auto* each = item->getSubItem(i))
                each->setSelected(i == row, false, juce::sendNotification);
    // An item that cannot have sub-items passes null, which empties the columns to the right
    // instead of leaving the previous choice's contents there.
    m_pOwner->setItemOnColumn(s != nullptr && s->mightContainSubItems() ? s : nullptr, index + 1);
    m_list.deselectAllRows();
    m_list.repaint();
    if (s != nullptr)
        s->itemClicked(e);
}

void MillerColumns::Column::listBoxItemDoubleClicked(int row, juce::MouseEvent const& e)
{
    if (auto* s = subItem(row))
        s->itemDoubleClicked(e);
}

void MillerColumns::Column::backgroundClicked(juce::MouseEvent const& e)
{
    deselectAll();
    m_pOwner->setItemOnColumn(nullptr, index + 1);
    m_list.deselectAllRows();
    m_list.repaint();
    // The empty area stands for the item whose sub-items are listed, so a right click there goes
    // to that item.
    if (e.mods.isRightButtonDown() && item != nullptr)
        item->itemClicked(e);
}

void MillerColumns::Column::timerCallback()
{
    // JUCE keeps its menu windows to itself; a menu shows as a desktop component.
    for (int i = juce::Desktop::getInstance().getNumComponents(); --i >= 0;)
        if (auto* c = juce::Desktop::getInstance().getComponent(i);
            c != nullptr && c->isShowing() && c->getName() == "menu")
            return;
    // Reached once no menu is showing; until then the timer keeps running and checks again every
    // 300 ms.
    m_list.deselectAllRows();
    stopTimer();
}

//==============================================================================
MillerColumns::Child::~Child()
{
    for (int i = columns.size(); --i >= 0;)
        columns.remove(i);
}

int MillerColumns::Child::columnWidth() const
{
    if (!columnCount || *columnCount <= 0)
        return 0;
    // A browser 900 px wide with a columnCount of 4 gives 225 px per column, and a fifth visible
    // column raises getFixedWidth() to 1125.
    return m_pOwner->getWidth() / *columnCount;
}

int MillerColumns::Child::getFixedWidth() const
{
    if (!columnCount)
        return 0;
    int leading = 0;
    while (leading < columns.size() && columns[leading]->isVisible())
        ++leading;
    return columnWidth() * leading;
}

void MillerColumns::Child::resized()
{
    if (!columnCount)
        return;
    int const w = columnWidth();
    int x = 0;
    for (auto* column : columns)
    {
        column->setBounds(x, 0, std::max(0, w), getHeight());
        // x stops at the right edge: in a width of 900 with 225 px columns, the fifth column and
        // any after it are all placed at 900.
        x += std::min(getWidth() - x, w);
    }
}

void MillerColumns::Child::setItemOnColumn(juce::TreeViewItem* item, int index)
{
    if (index < columns.size())
    {
        // Goes from right to left because closing an item may drop its sub-items, and a column
        // further right may be showing one of them. For the same reason this comes before
        // setItem(), which closes the item that column index showed.
        for (int i = columns.size(); --i > index;)
        {
            auto* column = columns[i];
            if (column->item != nullptr)
                column->item->setOpenness(juce::TreeViewItem::Openness::opennessClosed);
            column->item = nullptr;
            column->m_list.updateContent();
            column->m_list.repaint();
        }
        columns[index]->setItem(item);
        columns[index]->setVisible(item != nullptr || (columnCount && *columnCount > index));
        // The first columnCount columns stay visible even when empty. With a columnCount of 3,
        // emptying column 0 keeps columns 1 and 2 on show and hides those from 3 on.
        for (int i = columnCount ? std::max(index + 1, *columnCount) : index + 1; i < columns.size(); ++i)
            columns[i]->setVisible(false);
    }
    else if (item != nullptr)
    {
        // Appends a single column, so index should equal columns.size(). The calls from a click
        // and from the restore keep to this by passing the index of an existing column plus 1.
        auto* column = columns.add(new Column(this, index));
        column->setItem(item);
        addAndMakeVisible(column);
    }

    if (m_pScrollable != nullptr)
    {
        // The scroll position is computed from getWidth(), so the scrollable is laid out first to
        // take in the changed number of visible columns.
        m_pScrollable->resized();
        auto& viewport = m_pScrollable->getViewport();
        viewport.setViewPosition(getWidth() - viewport.getViewWidth(), 0);
    }
}

void MillerColumns::Child::restorOpenessStateOnColumn(juce::XmlElement const& state, int index)
{
    if (index < 0 || index >= columns.size())
        return;
    auto* it = columns[index]->item;
    // An element without children marks the end of the recorded path and so ends the recursion.
    if (it == nullptr || state.getNumChildElements() == 0)
        return;
    for (auto* e : state.getChildIterator())
    {
        if (!e->getTagName().equalsIgnoreCase("OPEN"))
            continue;
        auto const id = e->getStringAttribute("id");
        for (int i = 0; i < it->getNumSubItems(); ++i)
        {
            auto* s = it->getSubItem(i);
            if (s == nullptr)
                continue;
            // Ids are compared with the unique names of the sub-items, so the id of the element
            // passed in is not looked at, just those of its children.
            bool const chosen = s->getUniqueName() == id;
            s->setSelected(chosen, false, juce::sendNotification);
            if (chosen)
                setItemOnColumn(s, index + 1);
        }
        restorOpenessStateOnColumn(*e, index + 1);
    }
}

//==============================================================================
MillerColumns::MillerColumns() : m_scrollable(new Child(this)), m_pChild(static_cast<Child*>(m_scrollable.getChild()))
{
    addAndMakeVisible(m_scrollable);
}

MillerColumns::~MillerColumns() = default;

void MillerColumns::resized()
{
    m_scrollable.setBounds(getLocalBounds());
}

void MillerColumns::setRootItem(juce::TreeViewItem* root)
{
    m_pChild->columns.clear();
    auto* first = m_pChild->columns.add(new Column(m_pChild, 0));
    first->setItem(root);
    m_pChild->addAndMakeVisible(first);
    // Pads with empty columns so that columnCount lists show from the start; without a columnCount
    // there is just column 0.
    while (m_pChild->columnCount && m_pChild->columns.size() < *m_pChild->columnCount)
        m_pChild->addAndMakeVisible(m_pChild->columns.add(new Column(m_pChild, m_pChild->columns.size())));
    resized();
    // Setting unchanged bounds does not trigger resized(), so the scrollable and the child are
    // laid out explicitly for the new columns.
    m_scrollable.resized();
    m_pChild->resized();
}

std::unique_ptr<juce::XmlElement> MillerColumns::getOpennessState(bool) const
{
    if (m_pChild->columns.isEmpty() || m_pChild->columns[0]->item == nullptr)
        return nullptr;
    // JUCE 7 keeps the item's getOpennessState(bool) private; the public one is the same
    // for an item outside a TreeView.
    auto state = m_pChild->columns[0]->item->getOpennessState();
    if (state != nullptr)
        state->setAttribute("scrollPosX",
                            const_cast<ScrollableComponent&>(m_scrollable).getViewport().getViewPositionX());
    return state;
}

void MillerColumns::restoreOpenessFromHierarchy(std::vector<juce::String> const& hierarchy)
{
    if (hierarchy.empty())
        return;
    // The names Root, A, B become three nested elements. Column 0 then looks for A among the
    // root's sub-items and shows it in column 1, where B is looked up in turn.
    auto const state = openessStateFromHierarchy(hierarchy, 0);
    if (state != nullptr && state->getTagName().equalsIgnoreCase("OPEN"))
        m_pChild->restorOpenessStateOnColumn(*state, 0);
}

std::unique_ptr<juce::XmlElement> openessStateFromHierarchy(std::vector<juce::String> const& hierarchy, int level)
{
    auto element = std::make_unique<juce::XmlElement>("OPEN");
    // addChildElement() takes ownership, hence the release(). An empty hierarchy yields a single
    // element without an id.
    if ((size_t) (level + 1) < hierarchy.size())
        element->addChildElement(openessStateFromHierarchy(hierarchy, level + 1).release());
    if ((size_t) level < hierarchy.size())
        element->setAttribute("id", hierarchy[(size_t) level]);
    return element;
}
} // namespace kormi::ui
