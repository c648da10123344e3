#pragma once

#include "kormi/Highlander.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace kormi::ui
{
/*  A read-only inspector: shows a juce::var as a two-column tree of names and values.
    An object's property "obj_tname" is the caption of its own row, an array's element 0
    the caption of its row; other properties and elements are the child rows, built
    when a branch is first opened. Each rebuild keeps the branches the user opened,
    where their paths still exist. Message thread only; the one live tree is reached
    through Highlander.
*/
class PropertiesTree : public juce::TreeView, public Highlander<PropertiesTree>
{
public:
    class TreeItem;

    /** The object property that holds an object's caption. */
    static constexpr char const* CAPTION_PROPERTY = "obj_tname";

    PropertiesTree();
    ~PropertiesTree() override;

    /*  Shows value: an object or an array becomes the new root, anything else empties
        the tree. The tree keeps its own deep copy, so later changes by the caller do
        not show.
    */
    void rebuild(juce::var const& value);

    /*  What the tree shows of something selected: a fresh read-only value for rebuild,
        built by the specialisation for that kind (the application defines them next to
        its models). Nothing in the value refers back to what.
    */
    template <class T>
    juce::var getProperties(T const* what) const;

private:
    std::unique_ptr<TreeItem> m_root;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PropertiesTree)
};

/** One row: a property name (empty for the root and array elements) and its value. */
class PropertiesTree::TreeItem : public juce::TreeViewItem
{
public:
    /** Left text column width and the start of the value column. */
    static constexpr int NAME_WIDTH = 174;
    static constexpr int COLUMN_LINE_X = 179;
    static constexpr int VALUE_X = 183;

    TreeItem(juce::String name, juce::var value);

    bool mightContainSubItems() override;
    juce::String getUniqueName() const override;
    void itemOpennessChanged(bool isNowOpen) override;
    void paintItem(juce::Graphics& g, int width, int height) override;

    juce::String const m_name;
    juce::var const m_value;
};
} // namespace kormi::ui
