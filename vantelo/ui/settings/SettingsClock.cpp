/*
 * Edits the clock in place: the mode box, the SPP toggle and the device ticks write straight into
 * m_clock, and apply() just stores the result as XML. The device list keeps no data of its own.
 * getNumRows() and deviceOf() work out its rows from the open devices followed by chosen ones that
 * are not open, so the two must agree on number and order. After a change, updateContent() makes
 * the list ask again, and refreshComponentForRow() sets the ticks anew.
 */
#include "vantelo/ui/settings/SettingsClock.h"

#include "vantelo/ui/settings/SettingsLayout.h"
#include "kormi/ui/CellComponents.h"
#include "vantelo/ui/settings/SettingsCells.h"
#include "vantelo/midi/MidiClock.h"
#include "vantelo/midi/MidiEngine.h"
#include "vantelo/midi/MidiInputDevices.h"
#include "vantelo/settings/Manager.h"

namespace vantelo::ui
{
using namespace settings_layout;

namespace
{
using ClockPage = SettingsComponent::Modules::Clock;

constexpr int kLabelColumn = 160;
constexpr int kListHeight = 104;
constexpr char const* kTag = "lib::midi_clock";
constexpr uint32_t kMasterMask = MidiClock::MASTER | MidiClock::SILENT;

// True for a master without the SILENT bit and for a slave. "Midi Clock" sets MASTER and SILENT
// together, so comparing under the mask keeps its list hidden.
bool showsDevices(uint32_t mode)
{
    return (mode & kMasterMask) == MidiClock::MASTER || (mode & MidiClock::SLAVE) != 0;
}

juce::String labelFor(uint32_t mode)
{
    return (mode & MidiClock::MASTER) != 0 ? "Midi Output Devices: " : "Midi Input Devices: ";
}
} // namespace

ClockPage::Clock(MidiClock& clock, MidiInputDevices& inputs, MidiEngine& outputs)
    : m_clock(clock), m_inputs(inputs), m_outputs(outputs)
{
    m_header.m_title = "Clock";
    addAndMakeVisible(m_header);
    addAndMakeVisible(m_modeLabel);
    addAndMakeVisible(m_mode);
    m_modeLabel.setText("Mode:", juce::dontSendNotification);
    m_modeLabel.setJustificationType(juce::Justification::centredRight);
    m_modeLabel.attachToComponent(&m_mode, true);

    // Ids are the mode word plus one, because a ComboBox reserves id 0 for "nothing selected";
    // comboBoxChanged() subtracts the one again.
    m_mode.addItem("Audio Clock", MidiClock::AUDIO_CLOCK + 1);
    m_mode.addItem("Midi Clock", MidiClock::MASTER + MidiClock::SILENT + 1);
    m_mode.addItem("Midi Clock (Master)", MidiClock::MASTER + 1);
    m_mode.addItem("Midi Clock (Slave)", MidiClock::SLAVE + 1);
    uint32_t const mode = m_clock.mode();
    // No item carries the SPP bit, so it is masked out here or nothing would match; the toggle
    // below shows it instead.
    m_mode.setSelectedId((int) (mode & ~(uint32_t) MidiClock::SPP) + 1, juce::dontSendNotification);
    m_mode.addListener(this);

    addAndMakeVisible(m_devicesLabel);
    addChildComponent(m_devices);
    m_devices.setOutlineThickness(1);
    m_devices.setModel(this);
    m_devicesLabel.setText(labelFor(mode), juce::dontSendNotification);
    m_devicesLabel.setJustificationType(juce::Justification::centredRight);
    m_devicesLabel.attachToComponent(&m_devices, true);

    addAndMakeVisible(m_spp);
    m_spp.setToggleState((mode & MidiClock::SPP) != 0, juce::dontSendNotification);
    m_spp.addListener(this);
    showDevices();
}

// The three singletons are dereferenced at once, so they must exist before the page is made.
ClockPage::Clock()
    : Clock(*Highlander<MidiClock>::instance(), *Highlander<MidiInputDevices>::instance(),
            *Highlander<MidiEngine>::instance())
{
}

// The page is the list's model, and the list is destroyed after this body has run; detaching it
// keeps it from calling a page that is half gone.
ClockPage::~Clock()
{
    m_devices.setModel(nullptr);
}

// Reads the mode from the clock, not from the box, so a new mode must be stored before this is
// called.
void ClockPage::showDevices()
{
    bool const shown = showsDevices(m_clock.mode());
    m_devices.setVisible(shown);
    m_spp.setVisible(shown);
}

void ClockPage::resized()
{
    int const w = std::max(0, getWidth() - 2 * kInset);
    int const h = std::max(0, getHeight() - 2 * kInset);
    // The column left free on the left is where the attached labels sit; on a page narrower than
    // 160 it shrinks to the page's width.
    int const l = std::min(w, kLabelColumn);
    auto area = juce::Rectangle<int>(kInset, kInset, w, h);
    m_header.setBounds(area.removeFromTop(20));
    auto row = [&](int height) {
        auto r = area.removeFromTop(height);
        return r.withTrimmedLeft(l);
    };
    m_mode.setBounds(row(kRowHeight));
    area.removeFromTop(kInset);
    m_devices.setBounds(row(kListHeight));
    area.removeFromTop(kInset);
    m_spp.setBounds(row(kRowHeight));
}

void ClockPage::update()
{
    m_devices.updateContent();
}

// The input and the outputs are both written whatever the mode is, so the devices chosen for the
// other role are kept too. The mode includes the SPP bit.
std::unique_ptr<juce::XmlElement> ClockPage::toXml() const
{
    auto root = std::make_unique<juce::XmlElement>(kTag);
    root->setAttribute("mode", (int) m_clock.mode());
    if (m_clock.m_inputInfo.has_value())
    {
        auto* input = root->createNewChildElement("input_device");
        input->setAttribute("id", m_clock.m_inputInfo->identifier);
        input->setAttribute("name", m_clock.m_inputInfo->name);
    }
    for (auto const& output : m_clock.m_outputsInfo)
    {
        auto* child = root->createNewChildElement("output_device");
        child->setAttribute("id", output.identifier);
        child->setAttribute("name", output.name);
    }
    return root;
}

void ClockPage::apply(bool)
{
    if (auto* settings = Highlander<Settings::Manager>::instance())
    {
        auto xml = toXml();
        settings->setValue(MidiClock::OPTION_ID, xml.get());
    }
}

// Finds the device behind a row: open devices first, then chosen ones that are not open, with
// enabled set to false. Returns false and leaves info and enabled alone for a row without a
// device, such as the two hint rows.
bool ClockPage::deviceOf(int row, juce::MidiDeviceInfo& info, bool& enabled) const
{
    uint32_t const mode = m_clock.mode();
    if (row < 0)
        return false;
    if ((mode & MidiClock::SLAVE) != 0)
    {
        auto const open = m_inputs.inputs();
        if (row < (int) open.size())
        {
            info = open[(size_t) row]->getDeviceInfo();
            enabled = true;
            return true;
        }
        // A slave has a single input, so there can be at most one extra row, directly after the
        // open ones.
        if (row == (int) open.size() && m_clock.m_inputInfo.has_value()
            && m_inputs.findInput(m_clock.m_inputInfo->identifier) == nullptr)
        {
            info = *m_clock.m_inputInfo;
            enabled = false;
            return true;
        }
        return false;
    }
    if ((mode & MidiClock::MASTER) != 0)
    {
        auto const open = m_outputs.devices();
        if (row < (int) open.size())
        {
            info = open[(size_t) row]->info();
            enabled = true;
            return true;
        }
        // k counts down over the chosen outputs that are not open. With 2 open devices and B and C
        // chosen but closed, row 3 gives k = 1: B lowers it to 0 and C is returned. Open ones are
        // skipped before k is touched.
        int k = row - (int) open.size();
        for (auto const& chosen : m_clock.m_outputsInfo)
            if (m_outputs.findDevice(chosen.identifier) == nullptr && k-- == 0)
            {
                info = chosen;
                enabled = false;
                return true;
            }
    }
    return false;
}

int ClockPage::getNumRows()
{
    uint32_t const mode = m_clock.mode();
    int count = 0;
    if ((mode & MidiClock::SLAVE) != 0)
    {
        count = (int) m_inputs.inputs().size();
        if (m_clock.m_inputInfo.has_value() && m_inputs.findInput(m_clock.m_inputInfo->identifier) == nullptr)
            ++count;
    }
    else if ((mode & MidiClock::MASTER) != 0)
    {
        count = (int) m_outputs.devices().size();
        for (auto const& chosen : m_clock.m_outputsInfo)
            if (m_outputs.findDevice(chosen.identifier) == nullptr)
                ++count;
    }
    else
        return 0;
    // An empty list still reports two rows, which paintListBoxItem() uses for its two lines of
    // advice.
    return count == 0 ? 2 : count;
}

void ClockPage::paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool)
{
    if (row > 1)
        return;
    juce::MidiDeviceInfo info;
    bool enabled = false;
    // A device in row 0 means the rows are covered by toggles, so the advice is drawn just for a
    // list without devices.
    if (deviceOf(0, info, enabled))
        return;
    g.setColour(juce::Colours::lightgrey);
    g.drawText(row == 0 ? "No Enabled Midi Devices Found" : "Midi Devices can be enabled from Sound Devices->Midi", 5,
               0, width - 10, height, juce::Justification::centredLeft, true);
}

// Follows the ListBox contract: the component handed in is either returned or deleted, the latter
// inside reuse().
juce::Component* ClockPage::refreshComponentForRow(int row, bool, juce::Component* existing)
{
    juce::MidiDeviceInfo info;
    bool enabled = false;
    if (!deviceOf(row, info, enabled))
    {
        // A cell left over from a device row would cover the advice painted underneath.
        if (existing != nullptr)
            existing->setVisible(false);
        return existing; // the list keeps it hidden for a later row
    }
    auto* cell = settings_cells::reuse<kormi::ui::CellToggleComponent>(existing);
    auto const text = enabled ? info.name : info.name + " (Not Enabled)";
    if (cell->m_toggle.getButtonText() != text)
        cell->m_toggle.setButtonText(text);
    cell->setVisible(true);
    // Set again on each refresh because a reused cell may now stand for another device. The device
    // info is captured by value, as the local one ends with this call.
    cell->m_toggle.onClick = [this, cell, info] { rowClicked(info, cell->m_toggle.getToggleState()); };
    bool ticked = false;
    // Devices are compared by identifier, so two with the same name keep separate ticks.
    if ((m_clock.mode() & MidiClock::SLAVE) != 0)
        ticked = m_clock.m_inputInfo.has_value() && m_clock.m_inputInfo->identifier == info.identifier;
    else
        for (auto const& chosen : m_clock.m_outputsInfo)
            ticked = ticked || chosen.identifier == info.identifier;
    cell->m_toggle.setToggleState(ticked, juce::dontSendNotification);
    return cell;
}

// A slave follows one input, so a tick replaces the former choice; a master may drive several
// outputs, which are added or removed one by one.
void ClockPage::rowClicked(juce::MidiDeviceInfo const& info, bool ticked)
{
    if ((m_clock.mode() & MidiClock::SLAVE) != 0)
    {
        if (ticked)
            m_clock.m_inputInfo = info;
        else
            m_clock.m_inputInfo.reset();
    }
    else
    {
        auto& list = m_clock.m_outputsInfo;
        auto const same = [&info](juce::MidiDeviceInfo const& d) { return d.identifier == info.identifier; };
        bool const listed = std::any_of(list.begin(), list.end(), same);
        // The check for a listed device keeps duplicates out, which would otherwise show as two
        // rows once the device is closed.
        if (ticked && !listed)
            list.push_back(info);
        else if (!ticked)
            list.erase(std::remove_if(list.begin(), list.end(), same), list.end());
    }
    // Unticking a device that is not open removes its row, and ticking another input has to clear
    // the old tick, so the rows are refreshed as well as repainted.
    m_devices.updateContent();
    m_devices.repaint();
}

void ClockPage::comboBoxChanged(juce::ComboBox* box)
{
    if (box != &m_mode)
        return;
    // One whole word: the clock's threads read it while they run.
    m_clock.m_mode.store((uint32_t) (m_mode.getSelectedId() - 1));
    // The word just stored comes from an item id and so has no SPP bit; the toggle is cleared to
    // match.
    m_spp.setToggleState(false, juce::dontSendNotification);
    showDevices();
    if (m_devices.isVisible())
    {
        // Switching between slave and master swaps inputs for outputs, so the caption and the rows
        // change together. A hidden list is left as it is.
        m_devicesLabel.setText(labelFor(m_clock.mode()), juce::dontSendNotification);
        m_devices.updateContent();
        m_devices.repaint();
    }
}

void ClockPage::buttonClicked(juce::Button* button)
{
    if (button != &m_spp)
        return;
    uint32_t const mode = m_clock.mode();
    // Changes the SPP bit alone and keeps the rest of the mode, so the mode box needs no update.
    m_clock.m_mode.store(m_spp.getToggleState() ? (mode | MidiClock::SPP) : (mode & ~(uint32_t) MidiClock::SPP));
}
} // namespace vantelo::ui
