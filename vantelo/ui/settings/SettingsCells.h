#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantelo::ui::settings_cells
{
/** The cell handed back by a table when it is a Cell, else a new one (the other is deleted). */
template <class Cell>
Cell* reuse(juce::Component* existing)
{
    if (auto* cell = dynamic_cast<Cell*>(existing))
        return cell;
    delete existing;
    return new Cell();
}

/** The rows of the settings tables: odd rows 3 % towards the list's text colour, even rows unpainted. */
inline void paintOddRow(juce::Component const& list, juce::Graphics& g, int row)
{
    if ((row & 1) == 0)
        return;
    g.fillAll(list.findColour(juce::ListBox::backgroundColourId)
                  .interpolatedWith(list.findColour(juce::ListBox::textColourId), 0.03f));
}
} // namespace vantelo::ui::settings_cells
