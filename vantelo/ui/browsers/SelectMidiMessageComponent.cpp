/*
 * Lets the user pick a MIDI message, or a single value from 0 to 127, through popup menus. The
 * message selector holds an optional message: picking a kind stores a default one, and update then
 * matches the text and the click action to it, so that a click opens the definition dialog. The
 * dialog spreads the message over its controls, and getMessage builds a new one from them, which
 * replaces the selector's message when the window closes with a nonzero result. The two value
 * selectors share chooseValue and number their items value + 1, since a popup menu returns 0 when
 * dismissed.
 */
#include "vantelo/ui/browsers/SelectMidiMessageComponent.h"

#include "kormi/ui/ModalWindow.h"
#include "kormi/ui/MsgBox.h"
#include "vantelo/midi/MidiEngine.h"
#include "vantelo/music/Note.h"

namespace vantelo::ui
{
namespace
{
namespace select_message
{
constexpr int kDefInset = 7;
constexpr int kDefLabelColumn = 120;
constexpr int kDefRowHeight = 26;
constexpr int kDefRowStep = 33;
constexpr int kDefRawHeight = 78;

juce::MidiMessage messageBytes(std::initializer_list<juce::uint8> data)
{
    std::vector<juce::uint8> const v(data);
    return juce::MidiMessage(v.data(), (int) v.size());
}

/** A value selector's choice: item id = value + 1, 0 when the menu was dismissed. */
template <class Selector>
void chooseValue(Selector& selector, int id)
{
    if (id <= 0)
        return;
    // Undoes the + 1 in the item ids: id 1 is value 0 and id 128 is value 127. The text is renewed
    // before the callback, so a listener finds both value and text up to date.
    selector.m_value = id - 1;
    selector.updateText();
    if (selector.m_onChange)
        selector.m_onChange(selector.m_value);
}

/** The placeholder system-exclusive message F0 00 00 00 00 F7. */
juce::MidiMessage definitionPlaceholder()
{
    return messageBytes({ 0xF0, 0x00, 0x00, 0x00, 0x00, 0xF7 });
}
} // namespace select_message
} // namespace

using namespace select_message;

//==============================================================================
SelectMidiMessageComponent::SelectMidiMessageComponent()
{
    m_menuProvider = [this] { return getMidiMessageMenu(); };
    m_onResult = [this](int id) { onSelectMidiMessage(id); };
    update();
}

SelectMidiMessageComponent::~SelectMidiMessageComponent() = default;

// Gives the starting message for a menu kind: channel messages start on channel 1 with a first
// data byte of 0, and Note On with velocity 127. Ids without a message, "None" among them, give
// nullopt, which clears the selection.
std::optional<juce::MidiMessage> SelectMidiMessageComponent::messageOfKind(int id)
{
    switch (id)
    {
        case NOTE_ON: return messageBytes({ 0x90, 0x00, 0x7F });
        case NOTE_OFF: return messageBytes({ 0x80, 0x00, 0x00 });
        case CC: return messageBytes({ 0xB0, 0x00, 0x00 });
        case PROGRAM_CHANGE: return messageBytes({ 0xC0, 0x00 });
        case SYSEX: return definitionPlaceholder();
        case RAW: return messageBytes({ 0x00, 0x00, 0x00, 0x00 });
        default: return std::nullopt;
    }
}

// Sorts a message by its status byte. The high four bits are enough for the four channel kinds, so
// 93 is a Note On whatever its channel; F0 has to match in full, and the rest, such as a pitch
// wheel E0 or a meta event FF, counts as Raw. 0 means no message or no bytes.
int SelectMidiMessageComponent::kindOf(std::optional<juce::MidiMessage> const& message)
{
    if (!message.has_value() || message->getRawDataSize() < 1)
        return 0;
    auto const first = message->getRawData()[0];
    switch (first & 0xF0)
    {
        case 0x90: return NOTE_ON;
        case 0x80: return NOTE_OFF;
        case 0xB0: return CC;
        case 0xC0: return PROGRAM_CHANGE;
        default: break;
    }
    return first == 0xF0 ? SYSEX : RAW;
}

std::shared_ptr<juce::PopupMenu> SelectMidiMessageComponent::getMidiMessageMenu()
{
    auto menu = std::make_shared<juce::PopupMenu>();
    int const kind = kindOf(m_message);
    menu->addItem(NONE, "None", true, !m_message.has_value());
    char const* const captions[] = { "Note On", "Note Off", "CC", "Program Change", "SysEx", "Raw" };
    // The ids from NOTE_ON to RAW have to be consecutive and in the order of captions, since the
    // id gives the index.
    for (int id = NOTE_ON; id <= RAW; ++id)
        menu->addItem(id, captions[id - NOTE_ON], true, kind == id);
    for (size_t i = 0; i < m_copySources.size(); ++i)
        menu->addItem(FIRST_COPY_SOURCE + (int) i, m_copySources[i].first);
    return menu;
}

void SelectMidiMessageComponent::onSelectMidiMessage(int id)
{
    if (id <= 0)
        return;
    if (id < FIRST_COPY_SOURCE)
    {
        m_message = messageOfKind(id);
        // update sets or clears m_onClick, so it runs before the call: a new kind opens its
        // definition at once, and "None" opens nothing.
        update();
        if (m_onClick)
            m_onClick();
        return;
    }
    auto const index = (size_t) (id - FIRST_COPY_SOURCE);
    if (index >= m_copySources.size())
        return;
    auto const* source = m_copySources[index].second;
    // Copies the message as it is now; later changes in the source do not follow. A null source,
    // or one without a message, clears this one.
    if (source != nullptr && source->m_message.has_value())
        m_message = *source->m_message;
    else
        m_message.reset();
    update();
}

void SelectMidiMessageComponent::update()
{
    if (m_message.has_value())
    {
        setText(m_message->getDescription(), false);
        m_onClick = [this] { openDefinition(); };
    }
    else
    {
        setText("None", false);
        m_onClick = nullptr;
    }
}

void SelectMidiMessageComponent::openDefinition()
{
    if (!m_message.has_value())
        return;
    auto* definition = new Definition(*m_message, m_device.has_value() ? &*m_device : nullptr);
    auto* window = new kormi::ui::ModalWindowOfComponent(definition, WINDOW_WIDTH, WINDOW_HEIGHT);
    // The window may close after this component is gone: the SafePointer is then null and the
    // result is dropped. definition is a plain pointer, so it has to exist until the callback has
    // run.
    juce::Component::SafePointer<SelectMidiMessageComponent> self(this);
    kormi::ui::ModalWindow::show(
        window,
        [self, definition](int result) {
            if (result == 0 || self == nullptr)
                return;
            self->m_message = definition->getMessage();
            self->update();
        },
        true);
}

//==============================================================================
SelectMidiMessageComponent::Definition::Definition(juce::MidiMessage const& message, juce::MidiDeviceInfo const* device)
    : m_pDevice(device != nullptr ? new juce::MidiDeviceInfo(*device) : nullptr)
{
    setName("Midi Event Definition");
    // An attached label follows its control's position and visibility, so resized places no labels
    // and updateUI hides none.
    auto label = [this](juce::Label& l, juce::String const& text, juce::Component& control) {
        addAndMakeVisible(control);
        l.setText(text, juce::dontSendNotification);
        l.setJustificationType(juce::Justification::centredRight);
        l.attachToComponent(&control, true);
    };
    m_event.addItem("Note On", NOTE_ON);
    m_event.addItem("Note Off", NOTE_OFF);
    m_event.addItem("CC", CC);
    m_event.addItem("Program Change", PROGRAM_CHANGE);
    m_event.addItem("SysEx", SYSEX);
    m_event.addItem("Raw", RAW);
    label(m_eventLabel, "Event:", m_event);
    m_event.onChange = [this] { updateUI(); };
    // Ids equal the channel numbers 1 to 16, because id 0 means no selection in a combo box.
    for (int c = 1; c <= 16; ++c)
        m_channel.addItem(juce::String(c), c);
    label(m_channelLabel, "Channel:", m_channel);
    for (auto* slider : { &m_data1, &m_data2 })
    {
        slider->setRange(0.0, 127.0, 1.0);
        slider->setTextBoxIsEditable(true);
    }
    m_data2.setTextBoxStyle(juce::Slider::TextBoxRight, false, m_data1.getTextBoxWidth(), m_data1.getTextBoxHeight());
    label(m_data1Label, "", m_data1);
    label(m_data2Label, "", m_data2);
    m_raw.setMultiLine(true, true);
    label(m_rawLabel, "", m_raw);
    // Added without being shown, so the button appears only when a device was given.
    addChildComponent(m_send);
    if (m_pDevice != nullptr)
    {
        m_send.setButtonText("Send Event to " + m_pDevice->name);
        m_send.onClick = [this] { sendEvent(); };
        m_send.setVisible(true);
    }

    auto const* data = message.getRawData();
    int const size = message.getRawDataSize();
    int const status = size > 0 ? data[0] : 0;
    int const kind = kindOf(message);
    auto d = [&](int i) { return i < size ? (double) data[i] : 0.0; };
    // Relies on the four channel kinds having consecutive ids. The bytes 93 3C 64 select Note On,
    // channel 4, note 60 and velocity 100.
    if (kind >= NOTE_ON && kind <= PROGRAM_CHANGE)
    {
        m_event.setSelectedId(kind, juce::dontSendNotification);
        m_channel.setSelectedId((status & 0x0F) + 1, juce::dontSendNotification);
        m_data1.setValue(d(1), juce::dontSendNotification);
        m_data2.setValue(kind == NOTE_OFF ? 0.0 : d(2), juce::dontSendNotification);
    }
    else
    {
        m_channel.setSelectedId(1, juce::dontSendNotification);
        m_data1.setValue(0.0, juce::dontSendNotification);
        m_data2.setValue(127.0, juce::dontSendNotification);
        m_event.setSelectedId(kind, juce::dontSendNotification);
        // Written as spaced hex pairs, such as "f0 00 f7", which getMessage can read back.
        m_raw.setText(juce::String::toHexString(data, size, 1), false);
    }
    // The selections above were made without notification, so the controls are shown or hidden
    // here, once.
    updateUI();
}

SelectMidiMessageComponent::Definition::~Definition()
{
    // This is the dialog's own copy from the constructor, so it does not depend on the selector's
    // device.
    delete m_pDevice;
}

void SelectMidiMessageComponent::Definition::updateUI()
{
    struct Row
    {
        int event;
        bool channel;
        char const* first;
        char const* second;
        bool raw;
    };
    // A null caption hides that slider. channel and raw are never both true in a row, which lets
    // resized give the two controls the same place.
    static Row const rows[] = {
        { NOTE_ON, true, "Note Number:", "Velocity:", false },
        { NOTE_OFF, true, "Note Number:", nullptr, false },
        { CC, true, "CC Number:", "CC Value:", false },
        { PROGRAM_CHANGE, true, "Program Number:", nullptr, false },
        { SYSEX, false, nullptr, nullptr, true },
        { RAW, false, nullptr, nullptr, true },
    };
    int const event = m_event.getSelectedId();
    for (auto const& row : rows)
    {
        if (row.event != event)
            continue;
        m_channel.setVisible(row.channel);
        m_data1.setVisible(row.first != nullptr);
        m_data1Label.setText(row.first != nullptr ? row.first : "", juce::dontSendNotification);
        m_data2.setVisible(row.second != nullptr);
        m_data2Label.setText(row.second != nullptr ? row.second : "", juce::dontSendNotification);
        m_raw.setVisible(row.raw);
        return;
    }
}

juce::MidiMessage SelectMidiMessageComponent::Definition::getMessage() const
{
    int const c = m_channel.getSelectedId();
    int const channel = (c > 0 ? std::min(c, 16) - 1 : 0) + 1;
    int const first = (int) m_data1.getValue();
    int const second = (int) m_data2.getValue();
    switch (m_event.getSelectedId())
    {
        case NOTE_ON: return juce::MidiMessage::noteOn(channel, first & 0x7F, (juce::uint8) std::min(second, 127));
        case NOTE_OFF: return juce::MidiMessage::noteOff(channel, first & 0x7F, (juce::uint8) 0);
        case CC: return juce::MidiMessage::controllerEvent(channel, first & 0x7F, second & 0x7F);
        case PROGRAM_CHANGE: return juce::MidiMessage::programChange(channel, first & 0x7F);
        case SYSEX:
        case RAW:
        {
            juce::MemoryBlock block;
            block.loadFromHexString(m_raw.getText());
            // One byte or none, which includes text without hex digits, gives the placeholder, so
            // data[0] can be read below.
            if (block.getSize() <= 1)
                return definitionPlaceholder();
            auto const* data = static_cast<juce::uint8 const*>(block.getData());
            // SysEx text may leave out the frame: 41 10 42 becomes F0 41 10 42 F7. Text that
            // starts with F0 is used as typed, and Raw is never wrapped.
            if (m_event.getSelectedId() == SYSEX && data[0] != 0xF0)
            {
                juce::MemoryBlock wrapped;
                wrapped.append("\xF0", 1);
                wrapped.append(block.getData(), block.getSize());
                wrapped.append("\xF7", 1);
                return juce::MidiMessage(wrapped.getData(), (int) wrapped.getSize());
            }
            return juce::MidiMessage(block.getData(), (int) block.getSize());
        }
        // With no event selected the result is JUCE's default message, an empty system exclusive.
        default: return juce::MidiMessage();
    }
}

void SelectMidiMessageComponent::Definition::resized()
{
    int const w = std::max(0, getWidth() - 2 * kDefInset);
    int const h = std::max(0, getHeight() - 2 * kDefInset);
    int const label = std::min(w, kDefLabelColumn);
    int const x = kDefInset + label;
    int const width = w - label;
    int const bottom = kDefInset + h;
    int y = kDefInset;
    m_event.setBounds(x, y, width, kDefRowHeight);
    // Moves down by one row but never past the bottom: with enough height the rows stand at 7, 40,
    // 73, 106 and 139. In a low window the later rows pile up at the bottom edge.
    auto next = [&] { y += std::min(std::max(0, bottom - y), kDefRowStep); };
    next();
    m_channel.setBounds(x, y, width, kDefRowHeight);
    // Shares the channel's row: its 78 pixels reach from 40 to 118, over the sliders that are
    // hidden while it shows, and end above the button at 139.
    m_raw.setBounds(x, y, width, kDefRawHeight);
    next();
    m_data1.setBounds(x, y, width, kDefRowHeight);
    next();
    m_data2.setBounds(x, y, width, kDefRowHeight);
    next();
    m_send.setBounds(x, y, width, kDefRowHeight);
}

void SelectMidiMessageComponent::Definition::sendEvent()
{
    if (m_pDevice == nullptr)
        return;
    auto* engine = MidiEngine::m_pInstance.load();
    // The message is sent as the controls stand now, before the dialog is confirmed. With no
    // engine or no matching device, the box below is shown instead.
    auto* device = engine != nullptr ? engine->findDeviceByInputInfo(*m_pDevice) : nullptr;
    if (device != nullptr)
    {
        engine->send(device, getMessage(), 0);
        return;
    }
    kormi::ui::MsgBox::Options options;
    options.flags = kormi::ui::MsgBox::Options::OK | kormi::ui::MsgBox::Options::MEDIUM;
    kormi::ui::MsgBox::show(
        "Devive Not Available",
        "Midi Output Device relative to \"" + m_pDevice->name
            + "\" is not opened or it maybe that you manually need to set it in Midi Output Devices. ",
        options, nullptr);
}

//==============================================================================
Select0to127Component::Select0to127Component()
{
    m_menuProvider = [this] { return getValueMenu(); };
    m_onResult = [this](int id) { onSelecValue(id); };
    updateText();
}

std::shared_ptr<juce::PopupMenu> Select0to127Component::getValueMenu()
{
    auto menu = std::make_shared<juce::PopupMenu>();
    for (int group = 0; group < 4; ++group)
    {
        juce::PopupMenu sub;
        // Each submenu holds 32 values: group 2 covers 64 to 95 with ids 65 to 96.
        for (int v = group * 32; v < group * 32 + 32; ++v)
            sub.addItem(v + 1, juce::String(v), true, v == m_value);
        menu->addSubMenu(juce::String(group * 32) + "-" + juce::String(group * 32 + 31), sub);
    }
    return menu;
}

void Select0to127Component::onSelecValue(int id)
{
    chooseValue(*this, id);
}

void Select0to127Component::updateText()
{
    // The prefix is optional; one assigned after construction shows up at the next updateText.
    setText((m_prefix ? m_prefix(m_value) : juce::String()) + juce::String(m_value), false);
}

//==============================================================================
SelectKeyNoteNumberComponent::SelectKeyNoteNumberComponent()
{
    m_menuProvider = [this] { return getKeyNoteNumberMenu(); };
    m_onResult = [this](int id) { onSelectKeyNoteNumber(id); };
    updateText();
}

juce::String SelectKeyNoteNumberComponent::keyText(int key)
{
    return Note(key).toStringWithOctave() + " (" + juce::String(key) + ")";
}

std::shared_ptr<juce::PopupMenu> SelectKeyNoteNumberComponent::getKeyNoteNumberMenu()
{
    auto menu = std::make_shared<juce::PopupMenu>();
    // This makes eleven submenus: octave 10 starts at 120, and std::min ends it at 127, leaving
    // eight keys.
    for (int octave = 0; octave * 12 < 128; ++octave)
    {
        juce::PopupMenu sub;
        for (int key = octave * 12; key < std::min(128, octave * 12 + 12); ++key)
            sub.addItem(key + 1, keyText(key), true, key == m_value);
        menu->addSubMenu(Note(octave * 12).toStringWithOctave(), sub);
    }
    return menu;
}

void SelectKeyNoteNumberComponent::onSelectKeyNoteNumber(int id)
{
    chooseValue(*this, id);
}

void SelectKeyNoteNumberComponent::updateText()
{
    // A value of 128 or more is no key and leaves the previous text in place.
    if (m_value < 128)
        setText(keyText(m_value), false);
}
} // namespace vantelo::ui
