/*
 * Edits which MIDI inputs a track listens to, in a table with one row per device. The constructor
 * merges the track's stored inputs with the open devices into m_rows, the cells read and write
 * only those rows, and onOK() builds a new list from them for the track. Until then the track is
 * unchanged. The cell callbacks address their row by index, so m_rows must keep its order and size
 * once the table is in use.
 */
#include "vantelo/ui/style/pages/DevicesAdvanced.h"
#include "vantelo/ui/main/ViewServices.h"

#include "kormi/ui/CellComponents.h"
#include "kormi/ui/MsgBox.h"

namespace vantelo::ui
{
namespace
{
namespace midi_devices_dialog
{
using Device = TrackComponent::PageMidiInput::DevicesAdvanced::Device;

Device rowOf(Track::MidiInput const& input, bool available)
{
    // The main input shows a general label in place of its stored name; the id stays, and lookups
    // go by id.
    Device row { input.name, input.id, input.flags, input.channel, available };
    if ((input.flags & Track::MidiInput::FLAG_MAIN) != 0)
        row.name = TrackComponent::PageMidiInput::mainDeviceToString();
    return row;
}

constexpr int NOTES_COLUMN = 3;
constexpr int CC_COLUMN = 4;
} // namespace midi_devices_dialog
} // namespace

TrackComponent::PageMidiInput::DevicesAdvanced::DevicesAdvanced(Track* track) : m_pTrack(track)
{
    using namespace midi_devices_dialog;
    setName("Input Midi Devices (" + (track != nullptr ? track->getName() : juce::String()) + ")");
    // Held for the whole constructor because findById() returns pointers into this list. Without a
    // track an empty list stands in, so the merge below needs no special case.
    auto const inputs =
        track != nullptr ? track->m_midiInputs.load() : std::make_shared<Track::MidiInputList::List const>();
    auto* all = inputDevices();
    auto const open = all != nullptr ? all->inputs() : std::vector<std::shared_ptr<MidiInputPort>>();

    auto findById = [&inputs](juce::String const& id) -> Track::MidiInput const* {
        for (auto const& e : *inputs)
            if (e.id == id)
                return &e;
        return nullptr;
    };
    // The main input takes the first row whether or not it is stored. If it is not, the row starts
    // with notes and CC off and channel 0, and its availability depends on a device holding the
    // main role.
    if (auto const* main = findById(Track::MidiInput::ID_MAIN))
        m_rows.push_back(rowOf(*main, true));
    else
        m_rows.push_back({ mainDeviceToString(), Track::MidiInput::ID_MAIN, Track::MidiInput::FLAG_MAIN, 0,
                           all != nullptr && all->roleInput(MidiInputDevices::ROLE_MAIN) != nullptr });
    for (auto const& device : open)
    {
        if (device == nullptr)
            continue;
        // An open device keeps its stored settings; one the track does not use yet starts with no
        // flags, which buildInputs() leaves out unless the user ticks something.
        if (auto const* stored = findById(device->getIdentifier()))
            m_rows.push_back(rowOf(*stored, true));
        else
            m_rows.push_back({ device->getName(), device->getIdentifier(), 0, 0, true });
    }
    // Adds stored inputs whose device is not open now. Without these rows, OK would silently drop
    // their settings, since the new list is built from the rows alone. The main input is skipped
    // because it already has its row.
    for (auto const& e : *inputs)
    {
        bool shown = (e.flags & Track::MidiInput::FLAG_MAIN) != 0;
        for (auto const& device : open)
            shown = shown || (device != nullptr && device->getIdentifier() == e.id);
        if (!shown)
            m_rows.push_back(rowOf(e, false));
    }

    auto& header = m_table.getHeader();
    int const columnProperties = juce::TableHeaderComponent::visible | juce::TableHeaderComponent::resizable;
    header.addColumn("Device", 1, 170, 30, -1, columnProperties);
    header.addColumn("Channel", 2, 100, 30, -1, columnProperties);
    header.addColumn("Notes", NOTES_COLUMN, 70, 30, -1, columnProperties);
    header.addColumn("CC", CC_COLUMN, 70, 30, -1, columnProperties);
    m_table.setModel(this);
    m_table.updateContent();
    addAndMakeVisible(m_table);
    setSize(640, 480);
    finaliseWindow();
}

TrackComponent::PageMidiInput::DevicesAdvanced::~DevicesAdvanced()
{
    // The table keeps a plain pointer to its model, and the model is this object, so the link is
    // cut before destruction goes on.
    m_table.setModel(nullptr);
}

void TrackComponent::PageMidiInput::DevicesAdvanced::resized()
{
    ModalWindow::resized();
    int const h = std::max(getHeight() - 14, 0);
    // Leaves 40 pixels free below the table: at a height of 480, h is 466 and the table is 426
    // high, ending at 433.
    m_table.setBounds(7, 7, std::max(getWidth() - 14, 0), h - std::min(h, 40));
}

int TrackComponent::PageMidiInput::DevicesAdvanced::getNumRows()
{
    return (int) m_rows.size();
}

void TrackComponent::PageMidiInput::DevicesAdvanced::paintRowBackground(juce::Graphics& g, int row, int, int, bool)
{
    // A table may ask for rows past the last one to fill its empty area, hence the range check.
    // Even rows keep the plain background and odd ones get a 3 percent tint of the text colour.
    if (row < 0 || row >= getNumRows() || (row % 2) == 0)
        return;
    auto const& lf = getLookAndFeel();
    g.fillAll(lf.findColour(juce::ListBox::backgroundColourId)
                  .interpolatedWith(lf.findColour(juce::ListBox::textColourId), 0.03f));
}

void TrackComponent::PageMidiInput::DevicesAdvanced::paintCell(juce::Graphics& g, int row, int column, int width,
                                                               int height, bool)
{
    // Only the device name is drawn; columns 2 to 4 hold components from
    // refreshComponentForCell(). A name in red marks a device that is not available.
    if (row < 0 || row >= getNumRows() || column != 1)
        return;
    auto const& device = m_rows[(size_t) row];
    g.setColour(device.available ? getLookAndFeel().findColour(juce::ListBox::textColourId) : juce::Colours::indianred);
    g.setFont(14.0f);
    g.drawText(device.name, 4, 0, std::max(width - 8, 0), height, juce::Justification::centredLeft, true);
}

juce::Component* TrackComponent::PageMidiInput::DevicesAdvanced::refreshComponentForCell(int row, int column, bool,
                                                                                         juce::Component* existing)
{
    using namespace midi_devices_dialog;
    // The table hands over ownership of the existing component, so it has to be either returned or
    // deleted here.
    if (row < 0 || row >= getNumRows() || column < 2 || column > CC_COLUMN)
    {
        delete existing;
        return nullptr;
    }
    if (column == NOTES_COLUMN || column == CC_COLUMN)
    {
        auto* cell = kormi::ui::CellToggleComponent::reuseOrCreate(existing);
        uint32_t const bit = column == NOTES_COLUMN ? Track::MidiInput::FLAG_NOTES : Track::MidiInput::FLAG_OTHERS;
        // Set again on each refresh, because a reused cell may have served another row or column.
        // The lambda belongs to the cell's own toggle, so the cell pointer is valid whenever it
        // runs.
        cell->m_toggle.onClick = [this, row, bit, cell] {
            auto& rowFlags = m_rows[(size_t) row].flags;
            // Changes just this column's bit, so the main flag and the other column's choice
            // survive.
            rowFlags = cell->m_toggle.getToggleState() ? (rowFlags | bit) : (rowFlags & ~bit);
        };
        cell->m_toggle.setToggleState((m_rows[(size_t) row].flags & bit) != 0, juce::dontSendNotification);
        return cell;
    }
    // The cast gives null both for no component and for one of another kind; deleting null is
    // harmless, so one branch covers both.
    auto* cell = dynamic_cast<kormi::ui::CellComboComponent*>(existing);
    if (cell == nullptr)
    {
        delete existing;
        cell = new kormi::ui::CellComboComponent();
        // Item ids are the channel plus 1, because a combo box reserves id 0 for no selection: All
        // is channel 0 with id 1, and channel 16 has id 17.
        cell->m_combo.addItem("All", 1);
        for (int c = 1; c <= 16; ++c)
            cell->m_combo.addItem(juce::String(c), c + 1);
    }
    // Cleared first, so a notification for the previous row cannot land on this one.
    cell->m_combo.onChange = nullptr;
    cell->m_combo.setSelectedId(m_rows[(size_t) row].channel + 1, juce::dontSendNotification);
    cell->m_combo.onChange = [this, row, cell] { m_rows[(size_t) row].channel = cell->m_combo.getSelectedId() - 1; };
    return cell;
}

Track::MidiInputList::List TrackComponent::PageMidiInput::DevicesAdvanced::buildInputs() const
{
    Track::MidiInputList::List list;
    auto* all = inputDevices();
    bool haveNotes = false;
    for (auto const& row : m_rows)
    {
        // A row with both boxes off is left out, which removes that input from the track. The main
        // flag alone does not keep a row.
        if ((row.flags & (Track::MidiInput::FLAG_NOTES | Track::MidiInput::FLAG_OTHERS)) == 0)
            continue;
        Track::MidiInput input;
        input.id = row.id;
        input.name = row.name;
        input.flags = row.flags;
        input.channel = row.channel;
        // The device pointer is looked up afresh by id; the main input gets none here, as it
        // stands for a role and not for a fixed port.
        if ((row.flags & Track::MidiInput::FLAG_MAIN) == 0 && all != nullptr)
            input.device = all->findInput(row.id).get();
        // The first row with notes moves to the front and the rest keep their order: A with CC
        // only, B with notes and C with notes become B, A, C.
        if (!haveNotes && (row.flags & Track::MidiInput::FLAG_NOTES) != 0)
        {
            list.insert(list.begin(), input);
            haveNotes = true;
        }
        else
            list.push_back(input);
    }
    return list;
}

bool TrackComponent::PageMidiInput::DevicesAdvanced::onOK()
{
    auto list = buildInputs();
    // With no input left, the user is told so and false refuses the OK; the track's list is
    // untouched.
    if (list.empty())
    {
        kormi::ui::MsgBox::Options options;
        options.flags = kormi::ui::MsgBox::Options::OK | kormi::ui::MsgBox::Options::MEDIUM;
        ViewServices::of(this).tell(INVALID_TITLE, INVALID_TEXT, options);
        return false;
    }
    // The finished list replaces the old one in a single assignment, so the track is not given a
    // half-built one.
    if (m_pTrack != nullptr)
        m_pTrack->m_midiInputs = std::move(list);
    return true;
}
} // namespace vantelo::ui
