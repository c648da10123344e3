#pragma once

#include "kormi/ui/StripAction.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kormi::ui
{
/*  Paged tree view: browses a tree of juce::TreeViewItem objects one node at a time,
    for stage use with a mouse, a touch screen, a numeric keypad or a MIDI controller.
    The children of the current node are large numbered tiles in a grid, one page at a
    time; a strip underneath holds BACK (to the parent), PREV and NEXT (the previous and
    next page, enabled while there is one; past the edge of the strip's range of page
    numbers they move the range), the page numbers and an optional owner action.

    The items belong to their parents and the root to the owner, who keeps them alive
    while the view points to them. The view opens the nodes it shows and the items close
    to delete their children, so no other view may share them: a juce::TreeView over the
    same items would delete the view's current node when its user closes a folder.
    Message thread only.
*/
class TreeSoleView : public juce::Component, public juce::TableListBoxModel
{
public:
    class Item;
    class Button;
    class Page;
    using ICustomAction = IStripAction;

    /** Page-strip indices of the buttons that are not page numbers, and of the two
        steps that have no button. */
    enum PageIndex
    {
        PREV_RANGE = -1,
        NEXT_RANGE = -2,
        BACK = -3,
        ACTION = -4,
        PREV_PAGE = -5,
        NEXT_PAGE = -6
    };

    /** Height of the page strip under the grid. */
    static constexpr int STRIP_HEIGHT = 28;
    /** Minimum width of a strip button. */
    static constexpr int STRIP_BUTTON_WIDTH = 50;

    /*  The page size: how many tiles a page holds; below 1, every child is on one page.
        The application points this at its settings (option ui::sole_view_max_page_items);
        it is asked afresh on every use. Unset, the size is 10.
    */
    static inline std::function<int()> m_maxPageItemsSource_S;
    static int maxPageItems();

    TreeSoleView();
    ~TreeSoleView() override;

    /** Root and current node become item; the node is entered. */
    void setRootItem(Item* item);
    /** The node to show; entered as if chosen. */
    void setCurrentItem(Item* item);

    /*  Depth-first search by unique name below and including item. Opens the folders on
        the searched path (a file item lists its folder then) and closes again what it
        opened without a match. A node already on the searched path (a folder reached
        again through a link) is not searched twice. Null when nothing matches.
    */
    static Item* findItemByUniqueName(Item* item, juce::String const& name);
    /** Enters the item with that unique name; false without a root or a match. */
    bool setCurrentItemByUniqueName(juce::String const& name);
    /** Enters the item with JUCE's identifier string (from the root), when found. */
    void setCurrentFromIdentifierString(juce::String const& identifier);
    /*  JUCE's identifier string of the current node, taken when the node was entered
        (empty without one): what an owner that rebuilds the items hands to
        setCurrentFromIdentifierString, without reading the old items.
    */
    juce::String const& currentIdentifier() const noexcept { return m_currentIdentifier; }

    /** Rebuilds the page strip for item, page numbers from firstPage. */
    void createPages(Item const* item, int firstPage);
    /** Places the strip buttons. */
    void updatePagesLayout();
    /** Page and strip navigation by button. */
    void setPage(Page* page, bool notify);
    /** Shows the strip's next (direction > 0) or previous range of page numbers, on its
        first or its last page; nothing past either end. */
    void moveRange(int direction, bool notify);
    /** By strip index; PREV_PAGE and NEXT_PAGE step one page. */
    void setPage(int index, bool notify);

    /*  Acts as a left click on the tile numbered index (from 0) of the current page, or
        on the child at *absoluteIndex when given: a folder is entered, and the child's
        itemClicked gets a made-up left click. An index without a child is logged.
    */
    void simulateItemClick(int index, int* absoluteIndex = nullptr);

    int getNumRowsHorizontalOrder();
    Item* getCellItemVerticalOrder(int row, int columnId);
    Item* getCellItemHorizontalOrder(int row, int columnId);
    Item* getCellItem(int row, int columnId);

    void mouseDrag(juce::MouseEvent const& event) override;
    void mouseUp(juce::MouseEvent const& event) override;
    void mouseDoubleClick(juce::MouseEvent const& event) override;
    void resized() override;

    int getNumRows() override;
    void paintRowBackground(juce::Graphics&, int, int, int, bool) override {}
    void paintCell(juce::Graphics&, int, int, int, int, bool) override {}
    juce::Component* refreshComponentForCell(int row, int columnId, bool isRowSelected,
                                             juce::Component* existingComponentToUpdate) override;
    void cellClicked(int row, int columnId, juce::MouseEvent const& event) override;

    juce::TableListBox m_table;
    Item* m_pRootItem = nullptr;
    Item* m_pCurrentItem = nullptr;
    juce::OwnedArray<Page> m_pages;
    Page* m_pCurrentPage = nullptr;
    int m_maxPageButtons = 5;
    ICustomAction* m_pCustomAction = nullptr;
    int m_focusIndex = -1;
    int m_maxColumns = 6;
    int m_cellWidth = 180;
    int m_rowHeight = 50;
    int m_columns = 1;
    bool m_verticalOrder = false;

private:
    juce::String m_currentIdentifier;

    void enterNode(Item* item);
    /** Makes item (or null) the current node and notes its identifier string. */
    void makeCurrent(Item* item);
    /** The strip button with that index, or null. */
    Page* findPage(int index) const;
    /** PREV and NEXT enabled while the current page has a previous or a next page. */
    void updateNavigation();
    int currentPageIndex() const;
    /** Left click on a back-entry tile: leaves the current node for its parent. */
    void leaveThroughBackEntry(Item* backEntry, juce::MouseEvent const& event);
    static bool onSearchPath(juce::Array<Item*> const& path, Item const* item);
    static Item* findItemByUniqueName(Item* item, juce::String const& name, juce::Array<Item*>& path);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TreeSoleView)
};

/*  An item of the paged tree view: a juce::TreeViewItem that paints itself as a tile
    (paintButton) and, through paintItem, as a row of a classic juce::TreeView.
*/
class TreeSoleView::Item : public juce::TreeViewItem
{
public:
    /** Interface for owners whose item classes report user actions. */
    class Listener
    {
    public:
        virtual void itemClicked(Item const* item) = 0;
        virtual void itemDoubleClicked(Item const* item) = 0;
        virtual bool isItemSelected(Item const* item) const = 0;
        virtual ~Listener() = default;
    };

    enum Flags
    {
        BACK_ENTRY = 2,
        FILE = 16,
        FOLDER = 32
    };

    /*  Whether an item named name may lie below this one; the search by unique name
        opens only the items that say so. Items whose unique names are paths answer by
        prefix; by default every item may.
    */
    virtual bool mayHoldUniqueName(juce::String const& name) const
    {
        juce::ignoreUnused(name);
        return true;
    }
    /*  What the item stands for, when two items can stand for one node (a folder and a
        link to it): the search by unique name enters a node once per path. Empty (the
        default) means the item is only itself.
    */
    virtual juce::String getSearchIdentity() const { return {}; }

    /** Paints the item as a tile into area. */
    virtual void paintButton(juce::Rectangle<int> const& area, juce::Graphics& g, bool isMouseOver,
                             bool isButtonDown) = 0;

    /*  Paints one tile. The drawing depends neither on the item (may be null) nor on the
        mouse-over flag. number is the tag's number from 0 (-1: no tag); icon wins over
        image; details may be empty.
    */
    static void paintAsButton(Item const* item, juce::Rectangle<int> const& area, juce::Graphics& g, bool isMouseOver,
                              bool isButtonDown, bool selected, bool focused, juce::Drawable const* icon,
                              juce::Image const* image, int number, juce::String const& name,
                              juce::String const& details);
    /** Paints one row of a classic tree view. */
    static void paintAsItem(juce::Graphics& g, int width, int height, juce::Drawable const* icon,
                            juce::Image const* image, juce::String const& text);

    TreeSoleView* m_pOwner = nullptr;
    int m_number = 0;
    int m_index = 0;
    int m_flags = 0;
};

/** One tile of the grid; the view gets its mouse events as a listener. */
class TreeSoleView::Button : public juce::Button
{
public:
    /** Inset of the item's painting inside the tile. */
    static constexpr int INSET = 4;

    explicit Button(Item* item);
    void paintButton(juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;

    Item* m_pItem;
};

/** One button of the page strip; its index says which (PageIndex, or a page from 0). */
class TreeSoleView::Page : public juce::Button
{
public:
    Page(TreeSoleView* owner, int index);
    using juce::Button::clicked;
    void clicked() override;
    void paintButton(juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;
    /** The text the button shows. */
    juce::String getText() const;

    TreeSoleView* m_pOwner;
    int m_index;
};
} // namespace kormi::ui
