#include "vantelo/ui/midieditor/MidiEditorParts.h"

#include "kormi/ui/uidef.h"
#include "vantelo/ui/midieditor/MidiEditorCentral.h"

#include <algorithm>
#include <cmath>

namespace vantelo::ui
{
namespace Color = kormi::ui::Constants::Color;
using kormi::midi::EventHolder;

namespace
{
namespace midi_editor_parts
{
constexpr int EVENTS_BASE_KIND = 99999;
juce::Colour const BASE_SECTION { 0xff343434 };
juce::Colour const BASE_MEASURE { 0xffd2d2d2 };
juce::Colour const ORANGE { 0xFFFB9039 };
constexpr int BUTTON_WIDTH = 60;
} // namespace midi_editor_parts
} // namespace

// ---------------------------------------------------------------------------------------------
// Tool group

void MidiEditorComponent::ToolbarEditGroup::addToToolbar(kormi::ui::Toolbar& toolbar)
{
    using namespace midi_editor_parts;
    for (auto const* name : { SELECT, EDIT, SNAP, TRIPLET, QUANTIZE })
    {
        auto* button = new juce::TextButton(name);
        button->setName(name);
        button->setClickingTogglesState(false);
        button->addListener(this);
        toolbar.add(button, BUTTON_WIDTH);
    }
}

void MidiEditorComponent::ToolbarEditGroup::updateToolbarComponents()
{
    if (m_pToolbar == nullptr)
        return;
    for (auto* item : m_pToolbar->getChildren())
    {
        auto* button = dynamic_cast<juce::Button*>(item);
        if (button == nullptr)
            continue;
        auto const name = button->getName();
        if (name == SELECT)
            button->setToggleState(m_editor.getTool() == TOOL_SELECT, juce::dontSendNotification);
        else if (name == EDIT)
            button->setToggleState(m_editor.getTool() == TOOL_EDIT, juce::dontSendNotification);
        else if (name == SNAP)
            button->setToggleState(m_editor.getSnapMode() != SNAP_NONE, juce::dontSendNotification);
        else if (name == TRIPLET)
            button->setToggleState(m_editor.getTriplet(), juce::dontSendNotification);
    }
}

void MidiEditorComponent::ToolbarEditGroup::buttonClicked(juce::Button* button)
{
    auto const name = button->getName();
    if (name == SELECT)
        m_editor.setTool(TOOL_SELECT);
    else if (name == EDIT)
        m_editor.setTool(TOOL_EDIT);
    else if (name == SNAP)
        m_editor.processKeyPress(FN_TOGGLE_SNAP, 1);
    else if (name == TRIPLET)
        m_editor.setTriplet(! m_editor.getTriplet());
    else if (name == QUANTIZE && m_editor.m_onQuantize)
        m_editor.m_onQuantize();
}
} // namespace vantelo::ui
