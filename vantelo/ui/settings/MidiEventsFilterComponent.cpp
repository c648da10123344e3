/*
 * Lays out check boxes in a table without a visible header and lets each one read and write the
 * events filter directly. The constructor packs the requested groups into consecutive columns, and
 * eventIdOf goes through that packed list to turn a cell into an event id. refreshComponentForCell
 * uses the id for the caption, the tick and the click handler, which ends in toggle.
 */
#include "vantelo/ui/settings/MidiEventsFilterComponent.h"

#include "vantelo/ui/settings/SettingsLayout.h"
#include "kormi/midi/Events.h"
#include "kormi/ui/CellComponents.h"
#include "vantelo/ui/settings/SettingsCells.h"

namespace vantelo::ui
{
using namespace settings_layout;

namespace
{
constexpr int kColumnWidth = 150;
constexpr int kColumnMinWidth = 30;
constexpr int kRowsNotesOnly = 4;
constexpr int kRowsFull = 12;
constexpr int kFirstController = 131;
constexpr int kFirstMeta = 143;
constexpr int kFirstPedal = 128;
} // namespace

MidiEventsFilterComponent::MidiEventsFilterComponent(kormi::midi::EventsFilter* filter, unsigned int kinds)
    : m_filter(filter), m_kinds(kinds)
{
    setOutlineThickness(1);
    for (unsigned bit : { (unsigned) NOTES, (unsigned) CONTROLLERS, (unsigned) META })
        if ((kinds & bit) != 0)
            m_columnKinds[(size_t) m_numColumns++] = (int) bit;
    // Bits outside ALL are masked off, so an unknown extra bit cannot turn a notes-only table into
    // one of 12 rows.
    m_numRows = (kinds & ALL) == NOTES ? kRowsNotesOnly : kRowsFull;
    for (int c = 1; c <= m_numColumns; ++c)
        getHeader().addColumn({}, c, kColumnWidth, kColumnMinWidth, -1, juce::TableHeaderComponent::notSortable);
    setHeaderHeight(1);
    getHeader().setVisible(false);
    setModel(this);
    updateContent();
}

int MidiEventsFilterComponent::eventIdOf(int row, int columnId) const noexcept
{
    if (columnId < 1 || columnId > m_numColumns || row < 0)
        return -1;
    switch (m_columnKinds[(size_t) columnId - 1])
    {
        case NOTES:
            if (row >= kRowsNotesOnly)
                return -1;
            // Row 0 is the shared note box; row 2, for example, gives 128 + 2 - 1 = 129.
            return row == 0 ? 0 : kFirstPedal + row - 1;
        case CONTROLLERS: return row < kRowsFull ? kFirstController + row : -1;
        case META: return row < kRowsFull ? kFirstMeta + row : -1;
        default: return -1;
    }
}

void MidiEventsFilterComponent::paintRowBackground(juce::Graphics& g, int row, int, int, bool)
{
    settings_cells::paintOddRow(*this, g, row);
}

juce::Component* MidiEventsFilterComponent::refreshComponentForCell(int row, int columnId, bool,
                                                                    juce::Component* existing)
{
    int const id = eventIdOf(row, columnId);
    if (id < 0)
    {
        // The table gives up ownership of the old cell component here, so it has to be deleted
        // before null is returned.
        delete existing;
        return nullptr;
    }
    auto* cell = settings_cells::reuse<kormi::ui::CellToggleComponent>(existing);
    cell->m_toggle.setButtonText(kormi::midi::eventIdToString(id));
    cell->m_toggle.onClick = [this, id] { toggle(id); };
    // Silent, or filling the cell would run onClick and flip the filter.
    cell->m_toggle.setToggleState(m_filter->is((unsigned) id), juce::dontSendNotification);
    return cell;
}

void MidiEventsFilterComponent::toggle(int id)
{
    if (id == 0)
        m_filter->setNotes(!m_filter->is(0));
    else
        m_filter->set((unsigned) id, !m_filter->is((unsigned) id));
}
} // namespace vantelo::ui
