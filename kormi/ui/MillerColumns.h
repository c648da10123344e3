#pragma once

#include "kormi/ui/ScrollableComponent.h"

#include <memory>
#include <optional>
#include <vector>

namespace kormi::ui
{
/*  A column browser over juce::TreeViewItems: column 0 lists the root's sub-items, each
    further column the sub-items of the item chosen to its left, side by side in a
    horizontally scrolling view that shows its rightmost column whenever one opens.
    An item is open (setOpenness) exactly while a column shows it, so items may load
    their sub-items when opened and drop them when closed. Items are never owned: clear
    the root (setRootItem(nullptr)) before deleting it. Message thread only.
*/
class MillerColumns : public juce::Component
{
public:
    class Child;

    /** One list of an item's sub-items; the items paint and answer their own rows. */
    class Column : public juce::Component, public juce::ListBoxModel, public juce::Timer
    {
    public:
        Column(Child* owner, int index);
        ~Column() override;

        void setItem(juce::TreeViewItem* item);

        void paint(juce::Graphics& g) override;
        void resized() override;
        int getNumRows() override;
        void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected) override;
        void listBoxItemClicked(int row, juce::MouseEvent const& e) override;
        void listBoxItemDoubleClicked(int row, juce::MouseEvent const& e) override;
        void backgroundClicked(juce::MouseEvent const& e) override;
        void timerCallback() override;

        Child* m_pOwner;
        int index;
        juce::TreeViewItem* item = nullptr;
        juce::ListBox m_list;

    private:
        juce::TreeViewItem* subItem(int row) const;
        void deselectAll();
    };

    class Child : public ScrollableComponent::Child
    {
    public:
        explicit Child(MillerColumns* owner) : m_pOwner(owner) {}
        ~Child() override;

        /** Shows item's sub-items in column index (null empties it) and closes every
            column to its right; then scrolls to the far right. */
        void setItemOnColumn(juce::TreeViewItem* item, int index);

        /** Reopens the path an openness state records, from the item in column index. */
        void restorOpenessStateOnColumn(juce::XmlElement const& state, int index);

        int getFixedWidth() const override;
        int getFixedHeight() const override { return 0; }
        void resized() override;

        /** Each column's width: the browser's width / columnCount (integer division). */
        int columnWidth() const;

        juce::OwnedArray<Column> columns;
        std::optional<int> columnCount;
        std::optional<int> rowHeight;
        MillerColumns* m_pOwner;
    };

    MillerColumns();
    ~MillerColumns() override;

    /** Discards every column and lists root's sub-items in a new column 0. */
    void setRootItem(juce::TreeViewItem* root);

    /** The openness state of column 0's item with "scrollPosX", or null with none. */
    std::unique_ptr<juce::XmlElement> getOpennessState(bool) const;

    /** Opens, column by column, the items named (the first name, the root's, is not
        compared). */
    void restoreOpenessFromHierarchy(std::vector<juce::String> const& hierarchy);

    void resized() override;

    ScrollableComponent m_scrollable;
    Child* m_pChild;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MillerColumns)
};

/** A chain of "OPEN" elements, root first, with the names from level on as ids. */
std::unique_ptr<juce::XmlElement> openessStateFromHierarchy(std::vector<juce::String> const& hierarchy, int level);
} // namespace kormi::ui
