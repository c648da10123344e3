#pragma once

#include "kormi/midi/EventsFilter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace vantelo::ui
{
/*  A table of check boxes, one per MIDI event kind, that edits an events filter in
    place. Groups (bits of `kinds`): 1 notes and pedals (one "Note" box stands for all
    128 note ids, then sustain, sostenuto and soft), 2 controllers (ids 131 to 142),
    4 meta events (ids 143 to 154); one column per group present, 4 rows with the
    first group alone, else 12. The header is hidden. The filter is not owned and must
    outlive the component; nobody is told of a change: owners read the filter when
    they apply. Message thread only.
*/
class MidiEventsFilterComponent : public juce::TableListBox, public juce::TableListBoxModel
{
public:
    enum Kinds : unsigned
    {
        NOTES = 1,
        CONTROLLERS = 2,
        META = 4,
        ALL = 7,
    };

    MidiEventsFilterComponent(kormi::midi::EventsFilter* filter, unsigned int kinds);

    /** The event id of a cell, or -1 outside the table. Column ids count from 1. */
    int eventIdOf(int row, int columnId) const noexcept;

    int getNumRows() override { return m_numRows; }
    void paintRowBackground(juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell(juce::Graphics&, int, int, int, int, bool) override {}
    juce::Component* refreshComponentForCell(int row, int columnId, bool selected, juce::Component* existing) override;

    /** What a click on the box of an event id does: flips it; id 0 switches every note together. */
    void toggle(int id);

    kormi::midi::EventsFilter* m_filter;
    unsigned int m_kinds;
    int m_numColumns = 0;
    int m_numRows = 0;
    std::array<int, 3> m_columnKinds {};
};
} // namespace vantelo::ui
