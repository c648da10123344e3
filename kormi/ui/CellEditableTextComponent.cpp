#include "kormi/ui/CellEditableTextComponent.h"

namespace kormi::ui
{
CellEditableTextComponent::CellEditableTextComponent(Handler& handler) : juce::Label({}, {}), m_handler(handler)
{
    setEditable(false, true, false);
}

CellEditableTextComponent* CellEditableTextComponent::reuseOrCreate(juce::Component* existing, Handler& handler,
                                                                    int row, int columnId)
{
    auto* cell = dynamic_cast<CellEditableTextComponent*>(existing);
    if (cell == nullptr || &cell->m_handler != &handler)
    {
        delete existing;
        cell = new CellEditableTextComponent(handler);
    }
    cell->setCell(row, columnId);
    return cell;
}

void CellEditableTextComponent::setCell(int row, int columnId)
{
    // The table refreshes its cells on many occasions (selection, focus, layout); a
    // refresh of the cell being edited would close its editor and lose the typing.
    if (isBeingEdited() && row == m_row && columnId == m_column)
        return;
    m_row = row;
    m_column = columnId;
    bool invalid = false;
    auto const text = m_handler.getCellText(row, columnId, invalid);
    setColour(juce::Label::textColourId, invalid ? juce::Colours::indianred : juce::Colours::white);
    setText(text, juce::dontSendNotification);
}

void CellEditableTextComponent::mouseDown(juce::MouseEvent const& e)
{
    // A cell without a list box selects nothing.
    if (auto* list = m_handler.getListBox())
        list->selectRowsBasedOnModifierKeys(m_row, e.mods, false);
}

void CellEditableTextComponent::paint(juce::Graphics& g)
{
    auto& lnf = getLookAndFeel();
    if (dynamic_cast<juce::LookAndFeel_V4*>(&lnf) == nullptr)
        lnf.setColour(juce::Label::textColourId, juce::Colours::black);
    juce::Label::paint(g);
}

void CellEditableTextComponent::textWasEdited()
{
    m_handler.setCellText(m_row, m_column, getText());
}
} // namespace kormi::ui
