#pragma once

#include "kormi/ui/LinkButton.h"
#include "kormi/ui/MenuBox.h"

#include <memory>

namespace kormi::ui
{
/*  Table cells that host one control inset by 2 px in the cell: a toggle, a combo box,
    a link and a menu box. The model that returns them from refreshComponentForCell
    wires the control (click handling, state, text). Message thread only.
*/
class CellToggleComponent : public juce::Component
{
public:
    CellToggleComponent();
    void resized() override;

    /** The cell a table refresh returns: existing when it is a toggle cell, else a new one
        (existing, of another kind, is deleted). */
    static CellToggleComponent* reuseOrCreate(juce::Component* existing);

    juce::ToggleButton m_toggle;
};

class CellComboComponent : public juce::Component
{
public:
    CellComboComponent();
    void resized() override;

    juce::ComboBox m_combo;
};

class CellLinkComponent : public juce::Component
{
public:
    CellLinkComponent();
    void resized() override;

    LinkButton m_link { "Link" };
};

/** Owns its menu box; built with null it shows and lays out nothing. */
class CellMenuComponent : public juce::Component
{
public:
    explicit CellMenuComponent(MenuBox* box);
    ~CellMenuComponent() override;
    void resized() override;

    std::unique_ptr<MenuBox> m_pMenuBox;
};
} // namespace kormi::ui
