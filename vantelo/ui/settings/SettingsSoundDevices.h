#pragma once

#include "kormi/ui/NetGroupComponent.h"
#include "vantelo/midi/MidiInputDevices.h"
#include "vantelo/ui/settings/SettingsComponent.h"

#include <juce_audio_devices/juce_audio_devices.h>

namespace vantelo
{
class MidiEngine;
} // namespace vantelo

namespace vantelo::ui
{
struct SettingsComponent::SoundDevices
{
    class Audio;
    class Midi;

    /** A message box (OK, 400 x 250) through the services of the page from. */
    static void showMessage(juce::Component const& from, juce::String const& title, juce::String const& text);
};

/*  "Audio" under "Sound Devices": the device manager's type, devices, rate, buffer and
    channels, plus the engine options 39 (threads), 40 (layers) and 41 (protection).
    Type and device choices act on the manager at once; apply() stores the rest and the
    manager's state (option 35: its state XML, or "null" for the type "None"; without a
    state to store, option 35 keeps its value).
*/
class SettingsComponent::SoundDevices::Audio final : public SettingsComponent::Base,
                                                     public juce::Button::Listener,
                                                     public juce::ComboBox::Listener,
                                                     public juce::ChangeListener
{
public:
    static constexpr int NONE_ID = -2;
    static constexpr unsigned OPTION_STATE = 35;
    static constexpr unsigned OPTION_THREADS = 39;
    static constexpr unsigned OPTION_LAYERS = 40;
    static constexpr unsigned OPTION_LIMITER = 41;

    /*  manager: the device manager edited (not owned); maxThreads: the most processing
        threads offered (the workgroup's or the machine's parallel threads).
    */
    Audio(juce::AudioDeviceManager& manager, int maxThreads, bool noDevice);
    /** On the audio engine, initialising it first when it is not. */
    Audio();
    ~Audio() override;

    int id() const override { return AUDIO; }
    bool validate() const override;
    void apply(bool fromApply) override;
    void resized() override;

    void updateUI(bool full);
    void buttonClicked(juce::Button* button) override;
    void comboBoxChanged(juce::ComboBox* box) override;
    void changeListenerCallback(juce::ChangeBroadcaster*) override { updateUI(false); }

    /** "512 samples (11.6 ms)" at 44100 Hz. */
    static juce::String bufferCaption(int samples, double rate);

    juce::AudioDeviceManager& m_manager;
    int const m_maxThreads;
    bool const m_noDevice;
    juce::Label m_typeLabel, m_inLabel, m_outLabel, m_rateLabel, m_bufferLabel, m_inChannelsLabel, m_leftLabel,
        m_rightLabel, m_threadsLabel, m_layersLabel;
    juce::ComboBox m_type, m_in, m_out, m_rate, m_buffer, m_inChannels, m_left, m_right, m_threads, m_layers;
    juce::ToggleButton m_protection { "Master Audio Output Protection" };
    juce::TextButton m_controlPanel { "Control Panel" };
    /** Shown while the manager has no device open: nothing sounds and Play waits. */
    juce::Label m_noDeviceNotice;
    static constexpr char const* NO_DEVICE_TEXT = "No audio device is open: choose a device to hear the instruments";
    bool m_separateInOut = true;

private:
    juce::AudioIODeviceType* currentType() const;
    void applyDevices(juce::AudioDeviceManager::AudioDeviceSetup& setup) const;
};

/*  "Midi" under "Sound Devices": the inputs (enabled, role, signal light) and the
    outputs (enabled). Switches and roles act at once on the input devices and the MIDI
    engine; apply() stores option 20 (the enabled inputs, merged with the stored records
    of inputs absent now) and option 36 (the open outputs, merged likewise).
*/
class SettingsComponent::SoundDevices::Midi final : public SettingsComponent::Base, public juce::Button::Listener
{
public:
    class InputDevicesModel;
    class OutputDevicesModel;

    Midi(MidiInputDevices& inputs, MidiEngine& outputs);
    /** On the single input devices and MIDI engine. */
    Midi();
    ~Midi() override;

    int id() const override { return MIDI; }
    void apply(bool fromApply) override;
    void resized() override;
    void buttonClicked(juce::Button*) override {}

    /** The row's open input, or null. */
    std::shared_ptr<MidiInputPort> openInput(int row) const;
    /** Whether a row is enabled and its input open. */
    bool isLive(int row) const;

    // The cell actions, bound to a row.
    void enableInput(int row, bool enabled);
    void setRole(int row, int role);
    void enableOutput(int row, bool enabled);

    /** Odd rows 3 % towards the text colour. */
    static void paintRowBackground(juce::ListBox& list, juce::Graphics& g, int row, int width, int height);
    static void paintName(juce::ListBox& list, juce::Font const& font, juce::Graphics& g, juce::String const& name,
                          int width, int height);

    MidiInputDevices& m_inputs;
    MidiEngine& m_outputs;
    kormi::ui::NetGroupComponent m_inputsHeader, m_outputsHeader;
    juce::TableListBox m_inputsTable, m_outputsTable;
    juce::Font m_font { 14.0f };
    std::unique_ptr<InputDevicesModel> m_pInputModel;
    std::unique_ptr<OutputDevicesModel> m_pOutputModel;
};

class SettingsComponent::SoundDevices::Midi::InputDevicesModel final : public juce::TableListBoxModel
{
public:
    explicit InputDevicesModel(Midi& page) : m_page(page) {}
    int getNumRows() override;
    void paintRowBackground(juce::Graphics& g, int row, int width, int height, bool) override;
    void paintCell(juce::Graphics& g, int row, int column, int width, int height, bool) override;
    juce::Component* refreshComponentForCell(int row, int column, bool, juce::Component* existing) override;

    Midi& m_page;
};

class SettingsComponent::SoundDevices::Midi::OutputDevicesModel final : public juce::TableListBoxModel
{
public:
    OutputDevicesModel(Midi& page, juce::Array<juce::MidiDeviceInfo> devices)
        : m_page(page), m_devices(std::move(devices))
    {
    }
    int getNumRows() override { return m_devices.size(); }
    void paintRowBackground(juce::Graphics& g, int row, int width, int height, bool) override;
    void paintCell(juce::Graphics& g, int row, int column, int width, int height, bool) override;
    juce::Component* refreshComponentForCell(int row, int column, bool, juce::Component* existing) override;

    Midi& m_page;
    juce::Array<juce::MidiDeviceInfo> m_devices;
};
} // namespace vantelo::ui
