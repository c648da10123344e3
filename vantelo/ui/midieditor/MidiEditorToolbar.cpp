/*
 * Fills the MIDI editor's toolbar with icon buttons and a grid combo, and turns clicks and menu
 * choices into calls on the editor. Items are recognised by name, and the state they show is read
 * from the editor whenever updateToolbarComponents runs. The zoom and snap menus are answered
 * later: their item ids carry the chosen value plus a base, which onSelectMenuItem takes apart
 * again.
 */
#include "vantelo/ui/midieditor/MidiEditorParts.h"

#include "kormi/ui/ModalWindow.h"
#include "kormi/ui/MsgBox.h"
#include "vantelo/ui/midieditor/MidiEditorCentral.h"
#include "vantelo/ui/midieditor/Quantize.h"

namespace vantelo::ui
{
using EditGroup = MidiEditorComponent::ToolbarEditGroup;

namespace
{
namespace midi_editor_toolbar
{
constexpr int SPACING = 9;
constexpr int GRID_LABEL = 60;
constexpr int GRID_COMBO = 70;
constexpr int ICON_SELECT = 15;
constexpr int ICON_EDIT = 16;
constexpr int ICON_TRIPLET = 29;
constexpr int ICON_ZOOM = 14;
constexpr int ICON_SSD = 75;
constexpr int ICON_SNAP = 17;
constexpr int ICON_QUANTIZE = 18;
// Percentages that become menu ids on top of a base. They must stay within 10 to 500, the range
// onSelectMenuItem accepts; 501 already belongs to the snap items.
constexpr std::array<int, 9> ZOOMS { 10, 25, 50, 75, 100, 125, 150, 200, 500 };

// Allows a small tolerance because the factor is a float. A zoom between the listed steps, such as
// 1.1, matches none, so no item is ticked.
bool same(float factor, int percent) noexcept
{
    return std::abs(factor * 100.0f - (float) percent) < 0.01f;
}
} // namespace midi_editor_toolbar
} // namespace

void EditGroup::addToToolbar(kormi::ui::Toolbar& toolbar)
{
    using namespace midi_editor_toolbar;
    auto button = [&](char const* name, char const* tooltip, int icon) {
        toolbar.addSVGButton(this, name, tooltip, icon, SPACING);
    };
    button(SELECT, "Select events", ICON_SELECT);
    button(EDIT, "Create new events", ICON_EDIT);
    auto* combo = new kormi::ui::Toolbar::Combo(GRID, GRID_LABEL, GRID_COMBO, this);
    combo->m_label.setText("Grid:", juce::dontSendNotification);
    // comboBoxChanged checks the name of this inner combo, updateToolbarComponents that of the
    // outer item.
    combo->m_combo.setName(GRID);
    // The item id is the denominator and serves as the grid size without conversion: "1/16" has id
    // 16.
    for (int d : { 128, 64, 32, 16, 8, 4, 2, 1 })
        combo->m_combo.addItem(d == 1 ? juce::String("1") : "1/" + juce::String(d), d);
    toolbar.add(combo, GRID_LABEL + GRID_COMBO, SPACING);
    button(TRIPLET, "Triple events", ICON_TRIPLET);
    button(ZOOM, "Zoom", ICON_ZOOM);
    button(SSD, "Single Section Display", ICON_SSD);
    button(SNAP, "Snap", ICON_SNAP);
    button(QUANTIZE, "Quantize", ICON_QUANTIZE);
}

juce::Component* EditGroup::item(juce::String const& name) const
{
    if (m_pToolbar == nullptr)
        return nullptr;
    for (auto* child : m_pToolbar->getChildren())
        if (child != nullptr && child->getName() == name)
            return child;
    return nullptr;
}

void EditGroup::updateToolbarComponents()
{
    if (m_pToolbar == nullptr)
        return;
    auto const& zoom = m_editor.getZoom();
    for (auto* child : m_pToolbar->getChildren())
    {
        auto const name = child->getName();
        if (auto* combo = dynamic_cast<kormi::ui::Toolbar::Combo*>(child))
        {
            // The notification arrives after this pass and leads to comboBoxChanged, which passes
            // the selected id to setGridSize.
            if (name == GRID)
                combo->m_combo.setSelectedId(m_editor.getGridSize(), juce::sendNotificationAsync);
            continue;
        }
        auto* button = dynamic_cast<juce::Button*>(child);
        if (button == nullptr)
            continue;
        // Zoom and Quantize match no branch below, so they are never shown as switched on.
        bool on = false;
        if (name == SELECT)
            on = m_editor.getTool() == TOOL_SELECT;
        else if (name == EDIT)
            on = m_editor.getTool() == TOOL_EDIT;
        else if (name == TRIPLET)
            on = m_editor.getTriplet();
        else if (name == SSD)
            on = zoom.isSingleSection();
        else if (name == SNAP)
            on = m_editor.getSnapMode() != SNAP_NONE;
        button->setToggleState(on, juce::dontSendNotification);
        button->setState(juce::Button::buttonNormal);
    }
}

void EditGroup::comboBoxChanged(juce::ComboBox* combo)
{
    // An id of 0 means that no item is selected, so there is no grid size to pass on.
    if (combo == nullptr || combo->getName() != GRID || combo->getSelectedId() <= 0)
        return;
    m_editor.setGridSize(combo->getSelectedId());
}

juce::PopupMenu EditGroup::zoomMenu() const
{
    using namespace midi_editor_toolbar;
    auto const& zoom = m_editor.getZoom();
    juce::PopupMenu menu, horizontal, vertical;
    // Q is only a placeholder key: getTextDescription supplies the modifier names and the wheel
    // takes the place of the letter, as in "(ctrl + shift + Mouse Wheel)" on Windows.
    auto header = [](juce::String const& keys) { return "(" + keys.replace("Q", "Mouse Wheel") + ")"; };
    horizontal.addItem(
        -1,
        header(juce::KeyPress('Q', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0)
                   .getTextDescription()),
        false);
    horizontal.addSeparator();
    vertical.addItem(-1, header(juce::KeyPress('Q', juce::ModifierKeys::commandModifier, 0).getTextDescription()),
                     false);
    vertical.addSeparator();
    for (int z : ZOOMS)
    {
        auto const caption = juce::String(z) + "%";
        // Ticked only when both axes have this step, while the submenus test one axis each. 150%
        // has id 150 here, 1150 in the horizontal menu and 3150 in the vertical one.
        menu.addItem(ZOOM_BOTH + z, caption, true, same(zoom.m_x, z) && same(zoom.m_y, z));
        horizontal.addItem(ZOOM_HORIZONTAL + z, caption, true, same(zoom.m_x, z));
        vertical.addItem(ZOOM_VERTICAL + z, caption, true, same(zoom.m_y, z));
    }
    menu.addSubMenu("Horizontal", horizontal);
    menu.addSubMenu("Vertical", vertical);
    return menu;
}

juce::PopupMenu EditGroup::snapMenu() const
{
    int const mode = m_editor.getSnapMode();
    juce::PopupMenu menu;
    menu.addItem(SNAP_BASE + SNAP_ON_OFF, "Snap notes on/off", true, mode == SNAP_ON_OFF);
    menu.addItem(SNAP_BASE + SNAP_ON, "Snap notes on only", true, mode == SNAP_ON);
    menu.addItem(SNAP_BASE + SNAP_OFF, "Snap notes off only", true, mode == SNAP_OFF);
    menu.addSeparator();
    menu.addItem(SNAP_BASE + SNAP_NONE, "No snap", true, mode == SNAP_NONE);
    return menu;
}

// Id 1150 sets m_x to 1.5 and leaves m_y alone. The second argument of setZoom follows the change:
// 1 for m_x, -1 for m_y, 0 for both. Ids outside the ranges, such as 0 for a dismissed menu, do
// nothing.
void EditGroup::onSelectMenuItem(int id)
{
    auto zoom = m_editor.getZoom();
    if (id >= 10 && id <= 500)
    {
        zoom.m_x = zoom.m_y = (float) id / 100.0f;
        m_editor.setZoom(zoom, 0, nullptr);
    }
    else if (id >= ZOOM_HORIZONTAL + 10 && id <= ZOOM_HORIZONTAL + 500)
    {
        zoom.m_x = (float) (id - ZOOM_HORIZONTAL) / 100.0f;
        m_editor.setZoom(zoom, 1, nullptr);
    }
    else if (id >= ZOOM_VERTICAL + 10 && id <= ZOOM_VERTICAL + 500)
    {
        zoom.m_y = (float) (id - ZOOM_VERTICAL) / 100.0f;
        m_editor.setZoom(zoom, -1, nullptr);
    }
    else if (id >= SNAP_BASE && id <= SNAP_BASE + SNAP_OFF)
        m_editor.setSnapMode(id - SNAP_BASE);
}

void EditGroup::buttonClicked(juce::Button* button)
{
    if (button == nullptr)
        return;
    auto const name = button->getName();
    // A menu is answered after this method has returned, when the editor may be gone. The safe
    // pointer is then null, and the group is looked up afresh instead of being captured.
    juce::Component::SafePointer<juce::Component> editor(&m_editor);
    auto menuResult = [editor](int id) {
        if (editor != nullptr)
            if (auto* group = EditGroup::instance())
                group->onSelectMenuItem(id);
    };
    if (name == SELECT)
        m_editor.setTool(TOOL_SELECT);
    else if (name == EDIT)
    {
        m_editor.setTool(TOOL_EDIT);
        m_editor.deselectAllEvents();
    }
    else if (name == TRIPLET)
        m_editor.setTriplet(!m_editor.getTriplet());
    else if (name == SSD)
    {
        auto zoom = m_editor.getZoom();
        // Flips the display flag alone; both zoom factors stay as they are.
        zoom.m_flags ^= kormi::ui::Zoom::FLAG_SINGLE_SECTION;
        m_editor.setZoom(zoom, 0, nullptr);
        m_editor.resized();
        m_editor.repaint();
    }
    else if (name == ZOOM)
        zoomMenu().showMenuAsync(juce::PopupMenu::Options(), menuResult);
    else if (name == SNAP)
        snapMenu().showMenuAsync(juce::PopupMenu::Options(), menuResult);
    else if (name == QUANTIZE)
    {
        // A callback in m_onQuantize takes the place of the window below. Otherwise a style is
        // required, and Quantize::run starts only on a nonzero result and while the editor still
        // exists.
        if (m_editor.m_onQuantize)
            m_editor.m_onQuantize();
        else if (m_editor.style() == nullptr)
            kormi::ui::MsgBox::show("Midi Editor", "No midi to quantize", kormi::ui::MsgBox::Options {}, nullptr);
        else
        {
            juce::Component::SafePointer<MidiEditorComponent> self(&m_editor);
            kormi::ui::ModalWindow::show(
                new Quantize::Window(m_editor.style()),
                [self](int result) {
                    if (result != 0 && self != nullptr)
                        Quantize::run(*self);
                },
                false);
        }
    }
    // showMenuAsync does not wait, so after opening a menu this refresh runs before the choice is
    // made; it shows what the click itself changed.
    updateToolbarComponents();
    m_editor.central().repaint();
    m_editor.lower().repaint();
}
} // namespace vantelo::ui
