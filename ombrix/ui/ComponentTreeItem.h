#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ombrix::ui
{
/*  A tree row that its own component draws and handles: the tree paints neither the row
    nor an open/close button, and leaves the mouse to the component.
*/
class ComponentTreeItem : public juce::TreeViewItem
{
public:
    void paintItem(juce::Graphics&, int, int) override {}
    void paintOpenCloseButton(juce::Graphics&, juce::Rectangle<float> const&, juce::Colour, bool) override {}
    bool customComponentUsesTreeViewMouseHandler() const override { return false; }
    void itemClicked(juce::MouseEvent const&) override {}
    void itemSelectionChanged(bool) override {}
};
} // namespace ombrix::ui
