/*
 * Each cell makes its control a visible child on construction and, when resized, fits it to the
 * cell less CELL_INSET on every side: a 100 x 24 cell holds a 96 x 20 control.
 */
#include "kormi/ui/CellComponents.h"

namespace kormi::ui
{
namespace
{
constexpr int CELL_INSET = 2;
} // namespace

CellToggleComponent::CellToggleComponent()
{
    addAndMakeVisible(m_toggle);
}

CellToggleComponent* CellToggleComponent::reuseOrCreate(juce::Component* existing)
{
    // The cast gives null for a null pointer too, so a first refresh goes on to create a cell, and
    // deleting null does nothing.
    if (auto* cell = dynamic_cast<CellToggleComponent*>(existing))
        return cell;
    delete existing;
    return new CellToggleComponent();
}

void CellToggleComponent::resized()
{
    m_toggle.setBoundsInset(juce::BorderSize<int>(CELL_INSET));
}

CellComboComponent::CellComboComponent()
{
    m_combo.setWantsKeyboardFocus(false);
    addAndMakeVisible(m_combo);
}

void CellComboComponent::resized()
{
    m_combo.setBoundsInset(juce::BorderSize<int>(CELL_INSET));
}

CellLinkComponent::CellLinkComponent()
{
    addAndMakeVisible(m_link);
}

void CellLinkComponent::resized()
{
    m_link.setBoundsInset(juce::BorderSize<int>(CELL_INSET));
}

// Takes ownership of box: the caller must neither delete it nor give it to a second cell.
CellMenuComponent::CellMenuComponent(MenuBox* box) : m_pMenuBox(box)
{
    if (m_pMenuBox != nullptr)
        addAndMakeVisible(*m_pMenuBox);
}

CellMenuComponent::~CellMenuComponent()
{
    m_pMenuBox.reset();
}

void CellMenuComponent::resized()
{
    if (m_pMenuBox != nullptr)
        m_pMenuBox->setBoundsInset(juce::BorderSize<int>(CELL_INSET));
}
} // namespace kormi::ui
