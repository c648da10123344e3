#pragma once

#include "kormi/ui/NetGroupComponent.h"
#include "vantelo/ui/settings/SettingsComponent.h"

#include <juce_audio_devices/juce_audio_devices.h>

namespace vantelo
{
class MidiClock;
class MidiEngine;
class MidiInputDevices;
} // namespace vantelo

namespace vantelo::ui
{
struct SettingsComponent::Modules
{
    class Clock;
    class MidiControlsMap;
    class KeyboardControlsMap;
    class Arranger;
    class Remote;
};

/*  "Clock" under "Modules": edits the live MIDI clock's mode word and chosen devices in
    place (no copy); apply() writes them into option 38. The window's closing makes the
    clock re-read option 38, which drops edits that were not applied.
*/
class SettingsComponent::Modules::Clock final : public SettingsComponent::Base,
                                                public juce::ListBoxModel,
                                                public juce::Button::Listener,
                                                public juce::ComboBox::Listener
{
public:
    Clock(MidiClock& clock, MidiInputDevices& inputs, MidiEngine& outputs);
    /** On the single clock, input devices and MIDI engine. */
    Clock();
    ~Clock() override;

    void resized() override;
    int id() const override { return CLOCK; }
    void update() override;
    void apply(bool fromApply) override;

    /** The element apply() stores. */
    std::unique_ptr<juce::XmlElement> toXml() const;

    int getNumRows() override;
    void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected) override;
    juce::Component* refreshComponentForRow(int row, bool selected, juce::Component* existing) override;
    void comboBoxChanged(juce::ComboBox* box) override;
    void buttonClicked(juce::Button* button) override;

    /** A row's device: info and whether it is open now; false when the row has none. */
    bool deviceOf(int row, juce::MidiDeviceInfo& info, bool& enabled) const;
    /** A click on a row's toggle. */
    void rowClicked(juce::MidiDeviceInfo const& info, bool ticked);

    MidiClock& m_clock;
    MidiInputDevices& m_inputs;
    MidiEngine& m_outputs;
    kormi::ui::NetGroupComponent m_header;
    juce::Label m_modeLabel, m_devicesLabel;
    juce::ComboBox m_mode;
    juce::ListBox m_devices;
    juce::ToggleButton m_spp { "Enable SPP (Song Position Pointer)" };

private:
    void showDevices();
};
} // namespace vantelo::ui
