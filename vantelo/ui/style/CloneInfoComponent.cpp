/*
 * Shows a two-column table in which each row pairs an item of a source style with an item of a
 * destination style, and writes the pairing straight into the caller's map. getNumRows fixes the
 * rows, paintCell draws the source names and refreshComponentForCell puts a combo into the second
 * column. A combo change goes through choose, which edits the map, and idOf reads the map back to
 * decide what the combo shows. The component keeps no copy of the pairing, so the CloneInfo
 * objects must outlive it.
 */
#include "vantelo/ui/style/CloneInfoComponent.h"

#include "kormi/ui/CellComponents.h"
#include "vantelo/style/Track.h"

namespace vantelo::ui
{
namespace
{
constexpr int CLONE_EVENTS_BASE = 99999;
constexpr int CLONE_COLUMN_WIDTH = 300;
constexpr int CLONE_MARGIN = 7;
// Height kept free below the table: a gap of CLONE_MARGIN, then the label, so 59 leaves 52 pixels
// for the text.
constexpr int CLONE_LABEL_ROOM = 59;

int cloneIndexOf(std::vector<Track*> const& list, Track const* item)
{
    auto const it = std::find(list.begin(), list.end(), item);
    return it == list.end() ? -1 : (int) (it - list.begin());
}
} // namespace

// Track mode wins if both pointers are set; with neither, the table has no rows. A missing style
// only leaves its file name blank in the label and the column header.
CloneInfoComponent::CloneInfoComponent(Style::CloneInfo<Track>* tracks, Style::CloneInfo<Style::Section>* sections)
    : m_pTracks(tracks), m_pSections(sections)
{
    setName("Clone Definition");
    Style* source = tracks != nullptr ? tracks->m_pSource : sections != nullptr ? sections->m_pSource : nullptr;
    Style* destination = tracks != nullptr     ? tracks->m_pDestination
                         : sections != nullptr ? sections->m_pDestination
                                               : nullptr;
    auto const src = source != nullptr ? source->m_file.getFileName() : juce::String();
    auto const dst = destination != nullptr ? destination->m_file.getFileName() : juce::String();
    juce::String const item = tracks != nullptr ? "track" : "section";
    juce::String const other = tracks != nullptr ? "section" : "track";
    m_label.setText("Please correspond each " + item + " of the source style (" + src + ") with the " + item
                        + " of the destination style (" + dst + ") in order for the midi events of the " + other
                        + " to be cloned properly in the timeline. You may choose to omit or create new " + item + "s.",
                    juce::dontSendNotification);
    m_label.setFont(m_label.getFont().italicised().withHeight(13.0f));
    m_label.setJustificationType(juce::Justification::centred);
    addAndMakeVisible(m_label);

    auto& header = m_table.getHeader();
    // paintCell and refreshComponentForCell test for these column ids 1 and 2, so the ids must
    // change in all three places together.
    header.addColumn("Src: " + src, 1, CLONE_COLUMN_WIDTH, 30);
    header.addColumn("Dst: " + dst, 2, CLONE_COLUMN_WIDTH, 30);
    addAndMakeVisible(m_table);
    // Comes last because setSize calls resized(), which lays out the label and table set up above.
    setSize(WIDTH, HEIGHT);
}

CloneInfoComponent::~CloneInfoComponent() = default;

// At 640 x 480 the inner area is 626 x 466: the table gets 466 - 59 = 407 pixels, and the label
// starts at 7 + 407 + 7 = 421 and is 52 high. When the inner height is below 59 the table shrinks
// to nothing and the label takes what is left; the clamps keep both sizes from going negative.
void CloneInfoComponent::resized()
{
    int const w = std::max(0, getWidth() - 2 * CLONE_MARGIN);
    int const h = getHeight() - 2 * CLONE_MARGIN;
    int const tableHeight = std::max(h, CLONE_LABEL_ROOM) - CLONE_LABEL_ROOM;
    m_table.setBounds(CLONE_MARGIN, CLONE_MARGIN, w, tableHeight);
    int const y = CLONE_MARGIN + std::min(std::max(h, 0), tableHeight + CLONE_MARGIN);
    m_label.setBounds(CLONE_MARGIN, y, w, std::max(0, CLONE_MARGIN + h - y));
}

// In track mode this also fills m_sourceTracks, which the other methods index by row. Until it has
// run once, a track row counts as out of range: it paints no name, idOf gives OMIT and choose does
// nothing. Tracks added to the source afterwards do not appear, since the list is collected a
// single time.
int CloneInfoComponent::getNumRows()
{
    if (m_pTracks != nullptr)
    {
        if (!m_counted && m_pTracks->m_pSource != nullptr)
            for (auto* t : m_pTracks->m_pSource->m_tracks)
                if (t->m_pParentTrack == nullptr)
                    m_sourceTracks.push_back(t);
        m_counted = true;
        return (int) m_sourceTracks.size();
    }
    if (m_pSections != nullptr && m_pSections->m_pSource != nullptr)
        return (int) m_pSections->m_pSource->m_sections.size();
    return 0;
}

void CloneInfoComponent::paintCell(juce::Graphics& g, int row, int column, int width, int height, bool)
{
    if (column != 1)
        return;
    // A row out of range keeps the empty name, yet the separator line at the right edge is still
    // drawn.
    juce::String name;
    if (m_pTracks != nullptr && row >= 0 && row < (int) m_sourceTracks.size())
        name = m_sourceTracks[(size_t) row]->getName();
    else if (m_pSections != nullptr && m_pSections->m_pSource != nullptr && row >= 0
             && row < (int) m_pSections->m_pSource->m_sections.size())
        name = m_pSections->m_pSource->m_sections[(size_t) row]->m_name;
    g.setColour(getLookAndFeel().findColour(juce::ListBox::textColourId));
    g.setFont(14.0f);
    g.drawText(name, 2, 0, width - 4, height, juce::Justification::centredLeft, true);
    g.setColour(getLookAndFeel().findColour(juce::ListBox::backgroundColourId));
    g.fillRect(width - 1, 0, 1, height);
}

// Inverse of choose: a key absent from the map means OMIT, a key with a null value means
// CLONE_NEW, and a destination item gives its list index plus one. A source section mapped to the
// third destination section shows id 3.
int CloneInfoComponent::idOf(int row)
{
    if (m_pTracks != nullptr && row >= 0 && row < (int) m_sourceTracks.size())
    {
        auto const it = m_pTracks->m_map.find(m_sourceTracks[(size_t) row]);
        if (it == m_pTracks->m_map.end())
            return OMIT;
        if (it->second == nullptr)
            return CLONE_NEW;
        return cloneIndexOf(m_pTracks->m_pDestination->m_tracks, it->second) + 1;
    }
    if (m_pSections != nullptr && m_pSections->m_pSource != nullptr && row >= 0
        && row < (int) m_pSections->m_pSource->m_sections.size())
    {
        auto* section = m_pSections->m_pSource->m_sections[(size_t) row];
        auto const it = m_pSections->m_map.find(section);
        if (it == m_pSections->m_map.end())
            return OMIT;
        if (it->second == nullptr)
            return CLONE_NEW;
        auto const& list = m_pSections->m_pDestination->m_sections;
        auto const at = std::find(list.begin(), list.end(), it->second);
        // A section mapped to something no longer in the destination list is shown as omitted; the
        // map entry itself stays.
        return at == list.end() ? OMIT : (int) (at - list.begin()) + 1;
    }
    return OMIT;
}

// Leaves the map alone for ids it doesn't know, including 0, which a JUCE combo reports when
// nothing is selected. Doesn't update the combo, so a caller other than the combo must refresh the
// cell itself.
void CloneInfoComponent::choose(int row, int id)
{
    if (m_pTracks != nullptr && row >= 0 && row < (int) m_sourceTracks.size())
    {
        auto* source = m_sourceTracks[(size_t) row];
        auto const& list = m_pTracks->m_pDestination->m_tracks;
        if (id == OMIT)
            m_pTracks->m_map.erase(source);
        else if (id == CLONE_NEW)
            m_pTracks->m_map[source] = nullptr;
        else if (id >= 1 && id <= (int) list.size())
            m_pTracks->m_map[source] = list[(size_t) id - 1];
        return;
    }
    if (m_pSections != nullptr && m_pSections->m_pSource != nullptr && row >= 0
        && row < (int) m_pSections->m_pSource->m_sections.size())
    {
        auto* source = m_pSections->m_pSource->m_sections[(size_t) row];
        auto const& list = m_pSections->m_pDestination->m_sections;
        // The kind is tested before the other ids, so no choice can ever map the events base.
        if (id == OMIT || source->m_kind == CLONE_EVENTS_BASE)
            m_pSections->m_map.erase(source);
        else if (id == CLONE_NEW)
            m_pSections->m_map[source] = nullptr;
        else if (id >= 1 && id <= (int) list.size())
            m_pSections->m_map[source] = list[(size_t) id - 1];
    }
}

// The table hands over ownership of the existing component, so it must be either returned or
// deleted here.
juce::Component* CloneInfoComponent::refreshComponentForCell(int row, int column, bool, juce::Component* existing)
{
    if (column != 2)
    {
        delete existing;
        return nullptr;
    }
    // A cell that is already a combo is reused with its items, which are the same for every row;
    // only the row-dependent parts below are set again.
    auto* cell = dynamic_cast<kormi::ui::CellComboComponent*>(existing);
    if (cell == nullptr)
    {
        delete existing;
        cell = new kormi::ui::CellComboComponent();
        auto& combo = cell->m_combo;
        bool const tracks = m_pTracks != nullptr;
        combo.addItem(tracks ? "Clone New Track" : "Clone New Section", CLONE_NEW);
        combo.addItem(tracks ? "Omit Source Track" : "Omit Source Section", OMIT);
        combo.addSeparator();
        if (tracks && m_pTracks->m_pDestination != nullptr)
        {
            auto const& list = m_pTracks->m_pDestination->m_tracks;
            // Variations are left out but still count in the index, so ids can have gaps: for main
            // track A, a variation of A, then main track B, the ids are 1 and 3, and choose turns
            // 3 into list[2], which is B.
            for (size_t i = 0; i < list.size(); ++i)
                if (list[i]->m_pParentTrack == nullptr)
                    combo.addItem(list[i]->getName(), (int) i + 1);
        }
        else if (!tracks && m_pSections != nullptr && m_pSections->m_pDestination != nullptr)
        {
            auto const& list = m_pSections->m_pDestination->m_sections;
            for (size_t i = 0; i < list.size(); ++i)
                combo.addItem(list[i]->m_name, (int) i + 1);
        }
    }
    auto& combo = cell->m_combo;
    // Set on every refresh because a reused cell may now serve another row, and the old lambda
    // would edit the wrong source item. Capturing the combo by reference is fine, as the combo
    // owns the lambda.
    combo.onChange = [this, row, &combo] { choose(row, combo.getSelectedId()); };
    bool const base = m_pSections != nullptr && m_pSections->m_pSource != nullptr && row >= 0
                      && row < (int) m_pSections->m_pSource->m_sections.size()
                      && m_pSections->m_pSource->m_sections[(size_t) row]->m_kind == CLONE_EVENTS_BASE;
    // The events base is never cloned: shown omitted and taken out of the map at once (not
    // through the combo's change notice, which a table refresh might never deliver).
    if (base)
        choose(row, OMIT);
    combo.setEnabled(!base);
    // Read after the events base has been taken out of the map, so that row shows OMIT. No
    // notification is sent, since otherwise merely showing a row would call choose.
    combo.setSelectedId(idOf(row), juce::dontSendNotification);
    return cell;
}
} // namespace vantelo::ui
