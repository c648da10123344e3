/*
 * Lets the user open and close MIDI devices in two tables and give the open inputs a role. The
 * table models read their rows through the page, and the cells they hand out call back into
 * enableInput, setRole or enableOutput. Those act on the running devices at once and then refresh
 * the table, so the cells show the state really reached. apply writes the settings and keeps the
 * stored records of devices that are not there. Input rows are the shared m_devicesInfo vector,
 * while output rows are a list taken when the page is built.
 */
#include "vantelo/ui/settings/SettingsSoundDevices.h"

#include "vantelo/ui/settings/SettingsLayout.h"
#include "kormi/ui/CellComponents.h"
#include "vantelo/ui/settings/SettingsCells.h"
#include "vantelo/midi/MidiEngine.h"
#include "vantelo/settings/Manager.h"
#include "vantelo/settings/Options.h"
#include "vantelo/ui/settings/MidiSignalComponent.h"

namespace vantelo::ui
{
using namespace settings_layout;

namespace
{
using Inputs = MidiInputDevices;
using MidiPage = SettingsComponent::SoundDevices::Midi;

constexpr int kTableTop = 27;
constexpr char const* kInputsTag = "lib::midi_input_devices";
constexpr char const* kOutputsTag = "lib::midi_engine_state";

// Column ids start at 1 because a JUCE table header does not accept 0 as an id. SIGNAL has to stay
// last: the input model uses it as the upper bound for cells with a component.
enum InputColumn
{
    NAME = 1,
    ENABLED = 2,
    ROLE = 3,
    SIGNAL = 4,
};

void addColumns(juce::TableListBox& table, bool inputs)
{
    // There is no sortable flag: a row number is used directly as an index into the device list,
    // so the table has to show that list's order.
    int const flags = juce::TableHeaderComponent::visible | juce::TableHeaderComponent::resizable;
    auto& h = table.getHeader();
    h.addColumn("Name", NAME, 200, 30, -1, flags);
    h.addColumn("Enabled", ENABLED, 78, 30, -1, flags);
    if (inputs)
    {
        h.addColumn("Role", ROLE, 120, 30, -1, flags);
        h.addColumn("Signal", SIGNAL, 180, 30, -1, flags);
    }
}

using settings_cells::reuse;

/** The stored "device" children of an option whose "id" is not among present. */
void keepAbsent(unsigned option, juce::StringArray const& present, juce::XmlElement& into)
{
    // Records are compared by id alone. With A, B and C stored and A and B present, just C is
    // copied, so whatever the caller wrote or left out for A and B stands.
    auto stored = Settings::getXml(option);
    if (stored == nullptr)
        return;
    for (auto* child : stored->getChildIterator())
        if (!present.contains(child->getStringAttribute("id")))
            into.addChildElement(new juce::XmlElement(*child));
}
} // namespace

MidiPage::Midi(MidiInputDevices& inputs, MidiEngine& outputs) : m_inputs(inputs), m_outputs(outputs)
{
    m_inputsHeader.m_title = "Midi Input Devices";
    m_outputsHeader.m_title = "Midi Output Devices";
    for (auto* c :
         std::initializer_list<juce::Component*> { &m_inputsHeader, &m_inputsTable, &m_outputsHeader, &m_outputsTable })
        addAndMakeVisible(c);
    addColumns(m_inputsTable, true);
    addColumns(m_outputsTable, false);
    m_pInputModel = std::make_unique<InputDevicesModel>(*this);
    m_pOutputModel = std::make_unique<OutputDevicesModel>(*this, outputs.ports().getAvailableOutputs());
    m_inputsTable.setModel(m_pInputModel.get());
    m_outputsTable.setModel(m_pOutputModel.get());
}

MidiPage::Midi() : Midi(*Highlander<MidiInputDevices>::instance(), *Highlander<MidiEngine>::instance()) {}

MidiPage::~Midi()
{
    // The tables hold plain pointers to the models, so they are detached before the members are
    // destroyed.
    m_inputsTable.setModel(nullptr);
    m_outputsTable.setModel(nullptr);
}

// Null stands for two cases: the row is outside the list, or its device is not open at the moment.
std::shared_ptr<MidiInputPort> MidiPage::openInput(int row) const
{
    if (row < 0 || row >= (int) m_inputs.m_devicesInfo.size())
        return nullptr;
    return m_inputs.findInput(m_inputs.m_devicesInfo[(size_t) row].identifier);
}

bool MidiPage::isLive(int row) const
{
    // openInput goes first because it also checks the range; the index after && is reached only
    // for a row that exists.
    return openInput(row) != nullptr && m_inputs.m_devicesInfo[(size_t) row].enabled;
}

// A failed open leaves the record as it was, and the refresh at the end puts the toggle back to
// off.
void MidiPage::enableInput(int row, bool enabled)
{
    if (row < 0 || row >= (int) m_inputs.m_devicesInfo.size())
        return;
    auto& info = m_inputs.m_devicesInfo[(size_t) row];
    if (!enabled)
    {
        m_inputs.close(info.identifier);
        info.enabled = false;
        info.role = Inputs::ROLE_UNUSED;
        // When closing leaves the main role empty, the first input in list order that is both
        // enabled and open takes it. If A was main and B and C are aux, turning A off promotes B.
        // The closed input is already marked disabled, so it cannot be picked again.
        if (m_inputs.roleInput(Inputs::ROLE_MAIN) == nullptr)
            for (auto& other : m_inputs.m_devicesInfo)
                if (other.enabled)
                    if (auto input = m_inputs.findInput(other.identifier))
                    {
                        m_inputs.setRoleInput(Inputs::ROLE_MAIN, input);
                        other.role = Inputs::ROLE_MAIN;
                        break;
                    }
    }
    else if (auto input = m_inputs.open(info.identifier, info.name))
    {
        info.enabled = true;
        if (m_inputs.roleInput(Inputs::ROLE_MAIN) == nullptr)
        {
            m_inputs.setRoleInput(Inputs::ROLE_MAIN, input);
            info.role = Inputs::ROLE_MAIN;
        }
        else
            info.role = Inputs::ROLE_AUX;
    }
    m_inputsTable.updateContent();
}

// Refuses role 0 and below; 0 is what a combo box reports when nothing is selected.
void MidiPage::setRole(int row, int role)
{
    if (row < 0 || row >= (int) m_inputs.m_devicesInfo.size() || role <= 0)
        return;
    auto& info = m_inputs.m_devicesInfo[(size_t) row];
    int const old = info.role;
    if (role == old)
        return;
    auto input = openInput(row);
    // These roles belong to one input at a time: a new holder pushes the old one to aux, and
    // giving a role up empties its slot. With A main and B aux, choosing main for B turns A's
    // record to aux and puts B in the main slot.
    for (int exclusive : { Inputs::ROLE_MAIN, Inputs::ROLE_CHORDS, Inputs::ROLE_KEEP_KEYS })
    {
        if (role == exclusive)
        {
            if (m_inputs.roleInput(exclusive) != nullptr)
                for (auto& other : m_inputs.m_devicesInfo)
                    if (other.role == exclusive)
                        other.role = Inputs::ROLE_AUX;
            m_inputs.setRoleInput(exclusive, input);
        }
        else if (old == exclusive)
            m_inputs.setRoleInput(exclusive, nullptr);
    }
    // This has to follow the loop. info lies in the same vector that the loop searches, so if it
    // already carried the new role, the loop would turn this row to aux as well.
    info.role = role;
    m_inputsTable.updateContent();
}

void MidiPage::enableOutput(int row, bool enabled)
{
    auto const& devices = m_pOutputModel->m_devices;
    if (row < 0 || row >= devices.size())
        return;
    auto const& info = devices.getReference(row);
    if (enabled)
        m_outputs.openDevice(info.identifier);
    else
        m_outputs.closeDevice(info.identifier); // logs and reports to the engine's listeners
    // The toggle is set again from findDevice, so a device that did not open shows as off.
    m_outputsTable.updateContent();
}

void MidiPage::apply(bool)
{
    auto* settings = Highlander<Settings::Manager>::instance();
    if (settings == nullptr)
        return;
    // Inputs: the enabled records, then the stored records of inputs that are not present now.
    juce::XmlElement inputs(kInputsTag);
    juce::StringArray present;
    for (auto const& info : m_inputs.m_devicesInfo)
    {
        // Disabled inputs are added too, before the skip below. Otherwise keepAbsent would take
        // them for unplugged and bring back the record of an input the user has turned off.
        present.add(info.identifier);
        if (!info.enabled)
            continue;
        auto* device = inputs.createNewChildElement("device");
        device->setAttribute("id", info.identifier);
        device->setAttribute("name", info.name);
        device->setAttribute("role", info.role);
    }
    keepAbsent(Inputs::OPTION_ID, present, inputs);
    settings->setValue(Inputs::OPTION_ID, &inputs);

    // Outputs: the open ones, then the stored ones that were not present when the page was built.
    juce::XmlElement outputs(kOutputsTag);
    for (auto* device : m_outputs.devices())
    {
        auto* child = outputs.createNewChildElement("device");
        child->setAttribute("id", device->info().identifier);
        child->setAttribute("name", device->info().name);
    }
    juce::StringArray listed;
    // A listed output that is closed is written by neither step, so its stored record is dropped.
    for (auto const& info : m_pOutputModel->m_devices)
        listed.add(info.identifier);
    keepAbsent(MidiEngine::OPTION_ID, listed, outputs);
    settings->setValue(MidiEngine::OPTION_ID, &outputs);
}

void MidiPage::resized()
{
    int const w = std::max(0, getWidth() - 2 * kInset);
    // With a height of 434, h2 is 400: the input table runs from 27 to 200 and the output header
    // starts at 27 + 187 = 214. The max calls keep the sizes from going negative in a very small
    // window.
    int const h2 = std::max(0, getHeight() - 34);
    m_inputsHeader.setBounds(kInset, kInset, w, kHeaderHeight);
    m_inputsTable.setBounds(kInset, kTableTop, w, std::max(h2 / 2, kTableTop) - kTableTop);
    int const outputsY = kTableTop + std::min(h2, h2 / 2 - 13);
    m_outputsHeader.setBounds(kInset, outputsY, w, kHeaderHeight);
    int const tableY = outputsY + kHeaderHeight;
    m_outputsTable.setBounds(kInset, tableY, w, std::max(0, getHeight() - kInset - tableY));
}

void MidiPage::paintRowBackground(juce::ListBox& list, juce::Graphics& g, int row, int, int)
{
    settings_cells::paintOddRow(list, g, row);
}

void MidiPage::paintName(juce::ListBox& list, juce::Font const& font, juce::Graphics& g, juce::String const& name,
                         int width, int height)
{
    g.setColour(list.findColour(juce::ListBox::textColourId));
    g.setFont(font);
    g.drawText(name, 4, 0, width - 8, height, juce::Justification::centredLeft, true);
    g.setColour(list.findColour(juce::ListBox::backgroundColourId));
    g.fillRect(width - 1, 0, 1, height);
}

// ---------------------------------------------------------------------------------------------
// Inputs

int MidiPage::InputDevicesModel::getNumRows()
{
    return (int) m_page.m_inputs.m_devicesInfo.size();
}

void MidiPage::InputDevicesModel::paintRowBackground(juce::Graphics& g, int row, int width, int height, bool)
{
    Midi::paintRowBackground(m_page.m_inputsTable, g, row, width, height);
}

void MidiPage::InputDevicesModel::paintCell(juce::Graphics& g, int row, int column, int width, int height, bool)
{
    auto const& list = m_page.m_inputs.m_devicesInfo;
    juce::String const name =
        column == NAME && row >= 0 && row < (int) list.size() ? list[(size_t) row].name : juce::String();
    Midi::paintName(m_page.m_inputsTable, m_page.m_font, g, name, width, height);
}

// JUCE hands over existing with this call, so it must be either returned or deleted. The cell may
// have served another row before, which is why its callback and state are set again each time.
juce::Component* MidiPage::InputDevicesModel::refreshComponentForCell(int row, int column, bool,
                                                                      juce::Component* existing)
{
    auto& list = m_page.m_inputs.m_devicesInfo;
    if (row < 0 || row >= (int) list.size() || column == NAME || column > SIGNAL)
    {
        delete existing;
        return nullptr;
    }
    auto const input = m_page.openInput(row);
    bool const live = m_page.isLive(row);
    auto& page = m_page;
    switch (column)
    {
        case SIGNAL:
        {
            auto* light = reuse<MidiSignalComponent>(existing);
            light->setInput(live ? input.get() : nullptr);
            return light;
        }
        case ENABLED:
        {
            auto* cell = reuse<kormi::ui::CellToggleComponent>(existing);
            cell->m_toggle.onClick = [&page, row, cell] { page.enableInput(row, cell->m_toggle.getToggleState()); };
            // Set without notification, since a click callback here would open or close the device
            // while the table is refreshing.
            cell->m_toggle.setToggleState(live, juce::dontSendNotification);
            return cell;
        }
        default:
        {
            auto* cell = reuse<kormi::ui::CellComboComponent>(existing);
            auto& box = cell->m_combo;
            // The first item tells which of the two lists the box holds, so it is refilled just
            // when the row turns live or stops being live.
            if (live && box.getItemId(0) != Inputs::ROLE_MAIN)
            {
                box.clear(juce::dontSendNotification);
                box.addItem("Default", Inputs::ROLE_MAIN);
                box.addItem("Aux", Inputs::ROLE_AUX);
                box.addItem("Chords", Inputs::ROLE_CHORDS);
            }
            else if (!live && box.getItemId(0) != Inputs::ROLE_UNUSED)
            {
                box.clear(juce::dontSendNotification);
                box.addItem("Unused", Inputs::ROLE_UNUSED);
            }
            box.setSelectedId(live ? list[(size_t) row].role : Inputs::ROLE_UNUSED, juce::dontSendNotification);
            // A row that is not live offers nothing to choose: its record keeps its role, so an
            // enabled input that failed to open keeps it for the next opening.
            box.onChange =
                live ? std::function<void()>([&page, row, cell] { page.setRole(row, cell->m_combo.getSelectedId()); })
                     : std::function<void()>();
            return cell;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Outputs

void MidiPage::OutputDevicesModel::paintRowBackground(juce::Graphics& g, int row, int width, int height, bool)
{
    Midi::paintRowBackground(m_page.m_outputsTable, g, row, width, height);
}

void MidiPage::OutputDevicesModel::paintCell(juce::Graphics& g, int row, int column, int width, int height, bool)
{
    juce::String const name =
        column == NAME && row >= 0 && row < m_devices.size() ? m_devices.getReference(row).name : juce::String();
    Midi::paintName(m_page.m_outputsTable, m_page.m_font, g, name, width, height);
}

juce::Component* MidiPage::OutputDevicesModel::refreshComponentForCell(int row, int column, bool,
                                                                       juce::Component* existing)
{
    if (column != ENABLED || row < 0 || row >= m_devices.size())
    {
        delete existing;
        return nullptr;
    }
    auto* cell = reuse<kormi::ui::CellToggleComponent>(existing);
    auto& page = m_page;
    cell->m_toggle.onClick = [&page, row, cell] { page.enableOutput(row, cell->m_toggle.getToggleState()); };
    // The model stores no flag of its own; the engine is asked whether the device is open.
    cell->m_toggle.setToggleState(m_page.m_outputs.findDevice(m_devices.getReference(row).identifier) != nullptr,
                                  juce::dontSendNotification);
    return cell;
}
} // namespace vantelo::ui
