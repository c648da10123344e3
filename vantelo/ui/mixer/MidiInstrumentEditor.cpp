/*
 * Builds a small editor whose controls start from a MIDI instrument's current settings and write
 * each later choice straight back to it. The constructor fills the boxes and the bank and program
 * control first and attaches the box listeners afterwards. From then on comboBoxChanged() handles
 * device and channel, while onChange() handles bank and program. The list of device infos, filled
 * in step with the device box, turns a chosen item id back into a device.
 */
#include "vantelo/ui/mixer/MidiInstrumentEditor.h"

#include "kormi/ui/uidef.h"

#include <algorithm>
#include <tuple>

namespace vantelo
{
void MidiInstrument::Editor::install()
{
    MidiInstrument::m_createEditor_S = [](MidiInstrument& instrument) -> juce::AudioProcessorEditor* {
        return new Editor(instrument);
    };
}

MidiInstrument::Editor::Editor(MidiInstrument& instrument)
    : juce::AudioProcessorEditor(instrument), m_instrument(instrument)
{
    for (auto [label, text, box] : { std::tuple { &m_deviceLabel, "Device:", &m_device },
                                     std::tuple { &m_channelLabel, "Channel:", &m_channel } })
    {
        label->setText(text, juce::dontSendNotification);
        label->setJustificationType(juce::Justification::centredRight);
        // An attached label joins the box's parent and follows its bounds, so resized() places
        // only the box.
        label->attachToComponent(box, true);
        addAndMakeVisible(*box);
    }

    m_device.addItem("All", ALL_DEVICES_ID);
    // With no engine the box lists just "All", and a stored device ends up as the not-opened item.
    if (auto* engine = instrument.m_pEngine)
        for (auto* device : engine->devices())
        {
            auto const info = device->info();
            m_devices.add(info);
            // The add comes first, so size() gives ids from 1; ComboBox reserves 0 for no
            // selection.
            m_device.addItem(info.name, m_devices.size());
        }
    auto const& identifier = instrument.getDeviceIdentifier();
    // Zero here means a device is stored but not yet found; a match at index 1 gives id 2.
    int selected = identifier.isEmpty() ? ALL_DEVICES_ID : 0;
    for (int i = 0; identifier.isNotEmpty() && i < m_devices.size(); ++i)
        if (m_devices.getReference(i).identifier == identifier)
        {
            selected = i + 1;
            break;
        }
    if (selected != 0)
        m_device.setSelectedId(selected, juce::dontSendNotification);
    else
    {
        m_device.addItem(instrument.getDeviceName() + NOT_OPENED_SUFFIX, NOT_OPENED_ID);
        m_device.setSelectedId(NOT_OPENED_ID, juce::sendNotificationAsync);
    }

    for (int channel = 1; channel <= 16; ++channel)
        m_channel.addItem(juce::String(channel), channel);
    m_channel.setSelectedId(instrument.getMidiOutputChannel(), juce::dontSendNotification);
    m_device.addListener(this);
    m_channel.addListener(this);

    kormi::ui::InstrumentChangeComponent::Prms prms;
    prms.m_margin = 0;
    prms.m_labelWidth = LABEL_WIDTH;
    prms.m_noBackground = true;
    kormi::midi::InstrumentChange change;
    change.m_msb = instrument.getBankMsb();
    change.m_lsb = instrument.getBankLsb();
    change.m_program = instrument.getProgram();
    m_pChange = std::make_unique<kormi::ui::InstrumentChangeComponent>(change, prms);
    m_pChange->m_callback = [this](kormi::midi::InstrumentChange const& c) { onChange(c); };
    addAndMakeVisible(*m_pChange);

    // This calls resized(), which dereferences m_pChange, so it must follow the creation of that
    // control.
    setSize(WIDTH, HEIGHT);
}

MidiInstrument::Editor::~Editor()
{
    m_device.removeListener(this);
    m_channel.removeListener(this);
}

void MidiInstrument::Editor::paint(juce::Graphics& g)
{
    g.fillAll(kormi::ui::Constants::Color::BACKGROUND_WINDOW);
}

void MidiInstrument::Editor::resized()
{
    int const w = std::max(0, getWidth() - 2 * MARGIN);
    int const h = std::max(0, getHeight() - 2 * MARGIN);
    int const label = std::min(w, LABEL_WIDTH);
    int const y2 = std::min(h, ROW_STEP) + MARGIN;
    int const rest = h - std::min(h, ROW_STEP);
    // At 480 x 210, w is 466, h 196, y2 40, rest 163 and gap 40, so the lower control gets x 7, y
    // 80, width 466 and height 123.
    int const gap = std::min(rest, CHANGE_GAP);
    m_device.setBounds(label + MARGIN, MARGIN, w - label, ROW_HEIGHT);
    m_channel.setBounds(label + MARGIN, y2, w - label, ROW_HEIGHT);
    m_pChange->setBounds(label - (LABEL_WIDTH - MARGIN), y2 + gap, w - label + LABEL_WIDTH, rest - gap);
}

void MidiInstrument::Editor::comboBoxChanged(juce::ComboBox* box)
{
    if (box == &m_channel)
    {
        if (m_channel.getSelectedId() > 0)
            m_instrument.setMidiOutputChannel(m_channel.getSelectedId());
        return;
    }
    if (box != &m_device)
        return;
    int const id = m_device.getSelectedId();
    // An empty info stands for every output, matching the empty identifier the constructor reads
    // as "All".
    if (id == ALL_DEVICES_ID)
        m_instrument.setDeviceInfo({});
    else if (id >= 1 && id <= m_devices.size())
        m_instrument.setDeviceInfo(m_devices.getReference(id - 1));
    // The "(Not Opened)" item keeps the chosen device: its messages wait for it to open.
}

void MidiInstrument::Editor::onChange(kormi::midi::InstrumentChange const& change)
{
    int const bank[] = { change.m_msb, change.m_lsb };
    // Bank 0/0 selects KIND_GM; 0/1, for example, selects KIND_BANK.
    int const kind = change.m_msb == 0 && change.m_lsb == 0 ? KIND_GM : KIND_BANK;
    m_instrument.setInstrument(kind, bank, change.m_program);
    // Null while the editor sits in no DocumentWindow; the name is read after setInstrument().
    if (auto* window = findParentComponentOfClass<juce::DocumentWindow>())
        window->setName(m_instrument.getName());
}
} // namespace vantelo
