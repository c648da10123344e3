/*
 * Shows the logger categories in a table with a tick box each and converts between the ticks and
 * the bit mask stored in the option. The constructor splits the stored mask into m_categories, the
 * cells read and flip those entries, and apply() joins them again through mask(). Ticking a box
 * therefore changes nothing outside this page until apply() runs.
 */
#include "vantelo/ui/settings/DebuggingLogger.h"

#include "vantelo/ui/settings/SettingsLayout.h"
#include "kormi/ui/CellComponents.h"
#include "vantelo/ui/settings/SettingsCells.h"
#include "vantelo/settings/Manager.h"
#include "vantelo/settings/Options.h"

namespace vantelo::ui
{
using namespace settings_layout;

namespace
{
constexpr int kLabelHeight = 26;
} // namespace

SettingsComponent::DebuggingLogger::DebuggingLogger()
{
    addAndMakeVisible(m_label);
    addAndMakeVisible(m_table);
    auto& header = m_table.getHeader();
    int const columnFlags = juce::TableHeaderComponent::visible | juce::TableHeaderComponent::resizable;
    // Column ids 1 and 2 are what paintCell() and refreshComponentForCell() test, so they must
    // change together.
    header.addColumn("Name", 1, 300, 30, -1, columnFlags);
    header.addColumn("Enable", 2, 50, 30, -1, columnFlags);
    auto const value = (uint32_t) Settings::getInt(OPTION_ID);
    m_categories = {
        { 1, "Arranger Instructions", false },  { 2, "Arranger Engine", false },        { 4, "Style Read", false },
        { 8, "Midi Controller Events", false }, { 16, "Midi Controller Notes", false }, { 32, "Midi Clock", false },
    };
    // A stored 5 (1 + 4) ticks "Arranger Instructions" and "Style Read".
    for (auto& c : m_categories)
        c.enabled = (value & c.bit) != 0;
    // Attached once the categories are filled, since the row count comes from them.
    m_table.setModel(this);
    m_table.updateContent();
}

SettingsComponent::DebuggingLogger::~DebuggingLogger()
{
    // m_categories is destroyed before m_table, so the table must stop using this model first.
    m_table.setModel(nullptr);
}

uint32_t SettingsComponent::DebuggingLogger::mask() const
{
    uint32_t m = 0;
    for (auto const& c : m_categories)
        if (c.enabled)
            m |= c.bit;
    return m;
}

void SettingsComponent::DebuggingLogger::apply(bool)
{
    // Without a settings manager the ticks are simply not stored.
    if (auto* s = Highlander<Settings::Manager>::instance())
        s->setValue(OPTION_ID, (int) mask());
}

void SettingsComponent::DebuggingLogger::resized()
{
    int const w = std::max(0, getWidth() - 2 * kInset);
    int const h = std::max(0, getHeight() - 2 * kInset);
    // The table starts below the label, and its height reaches 0 but never goes negative in a very
    // low window.
    int const l = std::min(h, kLabelHeight);
    m_label.setBounds(kInset, kInset, w, kLabelHeight);
    m_table.setBounds(kInset, kInset + l, w, h - l);
}

void SettingsComponent::DebuggingLogger::paintRowBackground(juce::Graphics& g, int row, int, int, bool)
{
    settings_cells::paintOddRow(m_table, g, row);
}

void SettingsComponent::DebuggingLogger::paintCell(juce::Graphics& g, int row, int columnId, int width, int height,
                                                   bool)
{
    // Column 2 is drawn by its toggle component.
    if (columnId != 1 || row < 0 || row >= (int) m_categories.size())
        return;
    g.setColour(m_table.findColour(juce::ListBox::textColourId));
    g.setFont(m_font);
    g.drawText(m_categories[(size_t) row].name, 2, 0, width - 4, height, juce::Justification::centredLeft, true);
    g.setColour(m_table.findColour(juce::ListBox::backgroundColourId));
    // A one-pixel line at the right edge separates the columns.
    g.fillRect(width - 1, 0, 1, height);
}

juce::Component* SettingsComponent::DebuggingLogger::refreshComponentForCell(int row, int columnId, bool,
                                                                             juce::Component* existing)
{
    if (columnId != 2 || row < 0 || row >= (int) m_categories.size())
    {
        // The table hands over ownership of the old component here: it must be returned or
        // deleted.
        delete existing;
        return nullptr;
    }
    auto* cell = settings_cells::reuse<kormi::ui::CellToggleComponent>(existing);
    // A reused cell may have served another row, so the handler is replaced on each refresh to
    // capture the current one.
    cell->m_toggle.onClick = [this, row] { m_categories[(size_t) row].enabled = !m_categories[(size_t) row].enabled; };
    cell->m_toggle.setToggleState(m_categories[(size_t) row].enabled, juce::dontSendNotification);
    return cell;
}
} // namespace vantelo::ui
