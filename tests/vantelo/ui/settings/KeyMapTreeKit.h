#pragma once

#include "support/MessageLoop.h"
#include "vantelo/arranger/control/MidiController.h"
#include "vantelo/ui/settings/ControllersCatalogue.h"
#include "vantelo/ui/settings/KeyMapTree.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantelo::testing
{
using KeyMapTree = vantelo::ui::KeyMapTree;
using DataItem = vantelo::ui::KeyMapTree::DataItem;
using RowComponent = vantelo::ui::KeyMapTree::ViewItem::Component;
using MapEditor = vantelo::ui::KeyMapTree::ViewItem::Component::ControllerMapEditor;

/** The first node below root (in order) with that function id, or null. */
inline DataItem* findFunction(DataItem* root, int id)
{
    DataItem* found = nullptr;
    DataItem::recursiveCallbackToSubItems(root, [&](DataItem* item) {
        if (found == nullptr && !item->isGroup() && item->functionId() == id)
            found = item;
    });
    return found;
}

/** The group of that caption directly below root, or null. */
inline DataItem* findGroup(DataItem* root, juce::String const& caption)
{
    for (auto const& child : root->m_children)
        if (child->isGroup() && child->m_name == caption)
            return child.get();
    return nullptr;
}

/** Groups and function rows below root. */
struct CatalogueCounts
{
    int groups = 0;
    int rows = 0;
};
inline CatalogueCounts countOf(DataItem* root)
{
    CatalogueCounts c;
    DataItem::recursiveCallbackToSubItems(root, [&](DataItem* item) {
        if (item == root)
            return;
        (item->isGroup() ? c.groups : c.rows)++;
    });
    return c;
}

/** The catalogue as the MIDI page builds it: every function up to 400, bound to controller. */
inline DataItem* midiCatalogue(MidiController& controller)
{
    return vantelo::ui::createControllersRootItem([&controller](juce::String const& caption, int id) -> DataItem* {
        if (id > 400)
            return nullptr;
        auto* item = new DataItem(caption, KeyMapTree::FLAG_MIDI, (uint32_t) id);
        item->m_pController = &controller;
        return item;
    });
}

/** The row component showing a function now, or null. */
inline RowComponent* rowOf(DataItem* root, int id)
{
    auto* item = findFunction(root, id);
    return item != nullptr && item->m_pView != nullptr ? item->m_pView->m_pComponent : nullptr;
}

inline MapEditor* fieldOf(DataItem* root, int id)
{
    auto* row = rowOf(root, id);
    return row != nullptr ? row->m_pMidiEditor.get() : nullptr;
}

/** Opens the group of that caption and lets the view make the components of its rows. */
inline bool openGroup(KeyMapTree& tree, juce::String const& caption)
{
    auto* group = tree.root() != nullptr ? findGroup(tree.root(), caption) : nullptr;
    if (group == nullptr || group->m_pView == nullptr)
        return false;
    group->m_pView->setOpen(true);
    auto* first = group->m_children.empty() ? nullptr : group->m_children.front().get();
    return testing_support::pumpUntil(
        [first] { return first == nullptr || (first->m_pView != nullptr && first->m_pView->m_pComponent != nullptr); },
        1000);
}
} // namespace vantelo::testing
