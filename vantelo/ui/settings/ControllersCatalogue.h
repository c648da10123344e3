#pragma once

#include "vantelo/ui/settings/KeyMapTree.h"

#include <functional>

namespace vantelo::ui
{
/** Makes the row of a function (caption, id), or null to leave the function out. */
using ControllerRowFactory = std::function<KeyMapTree::DataItem*(juce::String const& caption, int id)>;

/*  The grouped catalogue of the functions a MIDI message or a computer key can trigger:
    a root ("Root", id -1) holding the groups (id -1) in their fixed order, each holding
    the rows the factory made for its functions, in order. A group that gets no row is
    left out. "Style Sections (by index)" holds option 109's number of numbered rows
    (at most 128). The caller owns the root.
*/
KeyMapTree::DataItem* createControllersRootItem(ControllerRowFactory const& factory);

/** Whether the function takes the value of its controller (tempo, transposition, encoder navigation, volumes, split). */
bool isContinuousFunction(int id);
} // namespace vantelo::ui
